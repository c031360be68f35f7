/*
 * Runs the command-line tool as a child process and compares its exit status, its two output
 * streams and the files it leaves. The Cli fixture gives each test a temporary folder; Cmd starts
 * the tool there through RunCli and Spawn, and Load or Pictures read the document back in the test
 * process. Two tests call the code directly instead: the one for AbsolutePath and the one that
 * injects a fault. Many tests are tables whose cases share one folder and run in order, so a case
 * can depend on what the earlier ones left behind.
 */
#include "cli/CliApp.h"
#include "cli/CliArgs.h"
#include "framework/Paths.h"
#include "doc/LumigroveDoc.h"
#include "doc/StarterSite.h"
#include "FaultHookScope.h"
#include "HostileMetadata.h"
#include "PhotoFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <vips/vips8>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Handed to the programs started below, so a variable a test sets with setenv reaches the tool.
extern char** environ;

namespace {

// The tool keeps its publishing records in the user's cache folder; the
// runs here keep theirs in a folder of their own, never the user's.
[[maybe_unused]] const bool g_ownCacheFolder = [] {
    // Static, so the folder outlives the lambda and stays until the test process ends. The
    // variable is set while globals are initialised, before a test can start the tool, and the
    // children inherit it.
    static TempDir cache;
    return ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1) == 0;
}();

// What a finished run left. The code stays -1 when the program could not be started or was ended
// by a signal, a value no test expects.
struct CliRun
{
    int code = -1;
    std::string out;
    std::string err;
};

// The arguments of a program to start, as exec takes them: the program's
// name first, a null pointer last.
class ArgVector
{
public:
    // The pointers are taken in a second pass, once the strings are all in place. Taken while
    // m_strings was still growing they would dangle, since growth moves the strings and a short
    // string keeps its characters inside itself.
    ArgVector(const char* program, const std::vector<std::string>& args) : m_strings { program }
    {
        m_strings.insert(m_strings.end(), args.begin(), args.end());
        for (std::string& a : m_strings)
            m_pointers.push_back(a.data());
        m_pointers.push_back(nullptr);
    }
    // The pointers lead into m_strings, so the object must live until the program has been
    // started.
    char** Get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

// Runs a program in a given folder, as a script would.
CliRun Spawn(const char* program, const std::vector<std::string>& args, const std::string& cwd)
{
    // Output goes to files and not to pipes, so a talkative program cannot block on a full pipe
    // while this process sits in waitpid. The files have a folder of their own, because several
    // tests list the whole test folder and would find them there.
    TempDir io;
    const std::string outPath = io / "out", errPath = io / "err";
    ArgVector argv(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions are carried out in the child in the order they were added: both streams are
    // opened first, then the folder is changed.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    CliRun run;
    // The p variant searches PATH for a bare name, which the completion test needs to start bash;
    // a path with a slash is used as it stands.
    if (posix_spawnp(&pid, program, &actions, nullptr, argv.Get(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by a signal has no exit status, so a crash is reported as -1 and cannot
        // pass for a real code.
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

// Starts the real tool in a given folder without waiting for it; -1 when
// it could not be started.
pid_t StartCli(const std::vector<std::string>& args, const std::string& cwd)
{
    // Unlike Spawn this leaves the output streams as they are and returns at once. The caller has
    // to reap the child with waitpid, which is also how it learns the exit status.
    ArgVector argv(LUMIGROVE_CLI, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, LUMIGROVE_CLI, &actions, nullptr, argv.Get(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// Runs the real tool in a given folder.
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd)
{
    // This one starts a separate process. The global function of the same name, called as ::RunCli
    // by the test of unexpected failures, runs a command inside the test process.
    return Spawn(LUMIGROVE_CLI, args, cwd);
}

// The test framework makes a new fixture object for each test, so each starts with an empty folder
// and no document loaded.
class Cli : public ::testing::Test
{
protected:
    // The tool runs with dir as its current folder, so a relative name in the arguments means a
    // file there, while its messages and the saved document are compared with the absolute form
    // that Path gives.
    CliRun Cmd(std::vector<std::string> args) { return RunCli(args, dir.path().string()); }
    std::string Path(const std::string& name) { return dir / name; }
    // One byte that is no image: enough where a file only has to exist, and a picture that cannot
    // be read where the tool looks inside.
    void Touch(const std::string& name) { WriteFileBytes(Path(name), "x"); }

    // Reads a document back through the same code the tool uses.
    CLumigroveDoc& Load(const std::string& name)
    {
        // Each call replaces the document, so a reference returned by an earlier call is dead
        // afterwards; take a new one after every Load or Pictures.
        loaded = std::make_unique<CLumigroveDoc>();
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this function
        // has one to return.
        EXPECT_TRUE(loaded->OnOpenDocument(Path(name)));
        return *loaded;
    }
    std::vector<std::string> Pictures(const std::string& name)
    {
        // Gives each picture as its path below the test folder, a bar and its caption. With the
        // folder /tmp/t, the picture /tmp/t/b.jpg captioned upper becomes b.jpg|upper; the 1 added
        // to the length takes the slash away too. It is meant for pictures stored below dir only.
        CLumigroveDoc& doc = Load(name);
        std::vector<std::string> names;
        for (int i = 0; i < doc.GetPictureCount(); ++i)
            names.push_back(doc.GetPictureFileName(i).substr(dir.path().string().size() + 1) + "|" +
                            doc.GetPictureCaption(i));
        return names;
    }

    TempDir dir;
    std::unique_ptr<CLumigroveDoc> loaded;
};

TEST_F(Cli, ShowPrintsTheDocumentAsJson)
{
    // The document is built and saved in the test process, so it can hold fixed paths under /g and
    // /p that need not exist. That keeps the expected text below free of the temporary folder's
    // name.
    CLumigroveDoc doc;
    doc.SetHtmlFile("/g/index.html");
    doc.SetStyleSheet("/g/s.css");
    doc.SetPageTitle("Trip \"2002\"");
    doc.SetBigHtmlFile("/g/big.html");
    doc.SetIntroduction("line one\nline two");
    doc.AddPicture("/p/1.jpg");
    doc.SetPictureCaption(0, "Sea <b>&</b> sky");
    doc.AddPicture("/p/2.jpg");
    ASSERT_TRUE(doc.OnSaveDocument(Path("trip.lgf")));

    const CliRun run = Cmd({ "show", "trip.lgf" });
    EXPECT_EQ(run.code, 0) << run.err;
    // The output is compared whole, so the order of the fields, the indentation and the empty icon
    // fields are part of what scripts may rely on. Quotes and line breaks are escaped, while the
    // markup in a caption stays as typed.
    EXPECT_EQ(run.out, "{\n"
                       "  \"htmlFile\": \"/g/index.html\",\n"
                       "  \"bigHtmlFile\": \"/g/big.html\",\n"
                       "  \"styleSheet\": \"/g/s.css\",\n"
                       "  \"title\": \"Trip \\\"2002\\\"\",\n"
                       "  \"introduction\": \"line one\\nline two\",\n"
                       "  \"leftIcon\": \"\",\n"
                       "  \"rightIcon\": \"\",\n"
                       "  \"homeIcon\": \"\",\n"
                       "  \"pictures\": [\n"
                       "    {\"fileName\": \"/p/1.jpg\", \"caption\": \"Sea <b>&</b> sky\"},\n"
                       "    {\"fileName\": \"/p/2.jpg\", \"caption\": \"\"}\n"
                       "  ]\n"
                       "}\n");
}

TEST_F(Cli, DocumentsThatCannotBeOpenedExitWithThree)
{
    // The length is given because the two bytes are zeros: taken as a plain C string the text
    // would end before the first and the file would be empty.
    WriteFileBytes(Path("bad.lgf"), std::string("\x00\x00", 2));
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    // Reading, publishing and editing commands are all tried, since each has to open the document
    // before its own work. For a missing file the message holds the absolute path, though the name
    // was typed relative.
    const Case cases[] = {
        { { "show", "missing.lgf" }, Path("missing.lgf") + " was not found.\n" },
        { { "show", "bad.lgf" }, "Unexpected file format.\n" },
        { { "publish", "missing.lgf" }, Path("missing.lgf") + " was not found.\n" },
        { { "caption", "bad.lgf", "0", "x" }, "Unexpected file format.\n" },
    };
    for (const Case& c : cases) {
        const CliRun run = Cmd(c.args);
        EXPECT_EQ(run.code, 3) << c.args[0];
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Cli, NewAndSetMakePathsAbsoluteAndKeepTextsVerbatim)
{
    // Covers both ways to give a value, as the next word and after an equals sign. A relative path
    // is joined to the current folder, an absolute one is kept, and the title is text and so gets
    // no path treatment.
    CliRun run = Cmd({ "new", "g.lgf", "--html-file", "site/index.html", "--style-sheet=/abs/s.css",
                    "--title", "A <i>trip</i>", "--left-icon", "l.png" });
    ASSERT_EQ(run.code, 0) << run.err;
    CLumigroveDoc& doc = Load("g.lgf");
    EXPECT_EQ(doc.GetHtmlFile(), Path("site/index.html"));
    EXPECT_EQ(doc.GetStyleSheet(), "/abs/s.css");
    EXPECT_EQ(doc.GetPageTitle(), "A <i>trip</i>");
    EXPECT_EQ(doc.GetLeftIcon(), Path("l.png"));

    // A second new does not replace the document by accident.
    const std::string before = ReadFileBytes(Path("g.lgf"));
    // Without --force an existing file is a usage error, and the bytes are compared to show that
    // the refusal came before any writing.
    run = Cmd({ "new", "g.lgf" });
    EXPECT_EQ(run.code, 64);
    EXPECT_EQ(ReadFileBytes(Path("g.lgf")), before);

    // set changes one icon and keeps the others; an empty value clears.
    ASSERT_EQ(Cmd({ "set", "g.lgf", "--home-icon", "h.png", "--title", "" }).code, 0);
    // This replaces the document that doc refers to, so doc must not be used from here on.
    CLumigroveDoc& changed = Load("g.lgf");
    EXPECT_EQ(changed.GetLeftIcon(), Path("l.png"));
    EXPECT_EQ(changed.GetHomeIcon(), Path("h.png"));
    EXPECT_EQ(changed.GetPageTitle(), "");
}

TEST_F(Cli, EditsGoThroughTheDocumentOperations)
{
    // Two of the names differ only in case, so the test needs a file system that tells A.jpg from
    // a.jpg.
    for (const char* name : { "b.jpg", "A.jpg", "a.jpg" })
        Touch(name);
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "b.jpg", "A.jpg", "a.jpg" }).code, 0);
    ASSERT_EQ(Cmd({ "caption", "g.lgf", "1", "upper" }).code, 0);
    // Pictures keep the order in which they were typed, and the caption landed on index 1, counted
    // from 0.
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "b.jpg|", "A.jpg|upper", "a.jpg|" }));

    // Moving index 1 down swaps it with index 2, so b, A, a becomes b, a, A. The caption upper
    // marks A.jpg, which shows through every step that a caption travels with its picture.
    ASSERT_EQ(Cmd({ "move", "g.lgf", "1", "down" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "b.jpg|", "a.jpg|", "A.jpg|upper" }));
    ASSERT_EQ(Cmd({ "move", "g.lgf", "1", "up" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "a.jpg|", "b.jpg|", "A.jpg|upper" }));

    ASSERT_EQ(Cmd({ "sort", "g.lgf" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "A.jpg|upper", "a.jpg|", "b.jpg|" }));
    ASSERT_EQ(Cmd({ "sort", "g.lgf", "--descending" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "b.jpg|", "a.jpg|", "A.jpg|upper" }));

    // Index 0 means the first picture of the current order, which after the descending sort is
    // b.jpg.
    ASSERT_EQ(Cmd({ "remove", "g.lgf", "0" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "a.jpg|", "A.jpg|upper" }));
}

// The other orders: as people count, and by the date each was taken (here
// the files' times, the pictures carrying none of their own).
TEST_F(Cli, SortByNaturalOrderAndByDate)
{
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    // The contents are no image and so carry no date, which leaves the file's modification time as
    // the only thing to sort by.
    for (const char* name : { "IMG_10.jpg", "img_2.jpg", "IMG_1.jpg" })
        WriteFileBytes(Path(name), "not a picture");
    // Taken in the order 2, 10, 1.
    const auto at = std::filesystem::file_time_type::clock::now();
    // The times are set by hand and an hour apart. Left to the moments of writing they could be
    // too close together to give a sure order.
    std::filesystem::last_write_time(Path("img_2.jpg"), at - std::chrono::hours(3));
    std::filesystem::last_write_time(Path("IMG_10.jpg"), at - std::chrono::hours(2));
    std::filesystem::last_write_time(Path("IMG_1.jpg"), at - std::chrono::hours(1));
    ASSERT_EQ(Cmd({ "add", "g.lgf", "IMG_10.jpg", "img_2.jpg", "IMG_1.jpg" }).code, 0);

    // Each sort below expects an order that differs from the one before it, so a sort that did
    // nothing would fail: 10, 2, 1 as added, then 1, 2, 10, then 10, 2, 1, then 2, 10, 1 and
    // finally 1, 10, 2.
    ASSERT_EQ(Cmd({ "sort", "g.lgf", "--by", "natural" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "IMG_1.jpg|", "img_2.jpg|", "IMG_10.jpg|" }));
    ASSERT_EQ(Cmd({ "sort", "g.lgf", "--by=natural", "--descending" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "IMG_10.jpg|", "img_2.jpg|", "IMG_1.jpg|" }));
    ASSERT_EQ(Cmd({ "sort", "g.lgf", "--by", "date" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "img_2.jpg|", "IMG_10.jpg|", "IMG_1.jpg|" }));
    ASSERT_EQ(Cmd({ "sort", "g.lgf", "--by", "name" }).code, 0);
    // Sorting by name compares character by character, so the 1 of IMG_10 puts it before img_2,
    // where natural order reads the digits as the numbers 10 and 2.
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "IMG_1.jpg|", "IMG_10.jpg|", "img_2.jpg|" }));

    // An unknown order is refused as a usage error that lists the accepted words and repeats the
    // wrong one.
    const CliRun wrong = Cmd({ "sort", "g.lgf", "--by", "size" });
    EXPECT_EQ(wrong.code, 64);
    EXPECT_NE(wrong.err.find("--by takes name, natural or date, not 'size'"), std::string::npos) << wrong.err;
}

TEST_F(Cli, ChangePathReplacesTheFolderInEveryPath)
{
    std::filesystem::create_directory(Path("old"));
    // The name begins with the letters of the other folder. Replacing old as mere text would turn
    // old-2019 into new-2019, so this picture shows that whole folder names are compared.
    std::filesystem::create_directory(Path("old-2019"));
    Touch("old/a.jpg");
    Touch("old-2019/b.jpg");
    // The title looks like a path in the old folder on purpose: it is text and has to come through
    // unchanged.
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--html-file", "old/index.html", "--title", "old/title" }).code, 0);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "old/a.jpg", "old-2019/b.jpg" }).code, 0);
    // A folder typed with its separator at the end is the same folder.
    ASSERT_EQ(Cmd({ "change-path", "g.lgf", "old/", "new" }).code, 0);
    // The folder new was never created, so the change is made in the document alone, without
    // asking the disk whether the new paths exist.
    CLumigroveDoc& doc = Load("g.lgf");
    EXPECT_EQ(doc.GetHtmlFile(), Path("new/index.html"));
    EXPECT_EQ(doc.GetPictureFileName(0), Path("new/a.jpg"));
    EXPECT_EQ(doc.GetPictureFileName(1), Path("old-2019/b.jpg")) << "a folder that did not move";
    EXPECT_EQ(doc.GetPageTitle(), "old/title");
}

TEST_F(Cli, UsageErrorsChangeNothing)
{
    // The file exists and is added, so that the wrong arguments below are the only reason for a
    // refusal.
    Touch("a.jpg");
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "a.jpg" }).code, 0);
    const std::string before = ReadFileBytes(Path("g.lgf"));

    // The document holds one picture, at index 0. Index 1 is therefore the first one out of range,
    // and moving picture 0 has nowhere to go in either direction. The empty list at the end starts
    // the tool with no arguments at all.
    const std::vector<std::vector<std::string>> cases = {
        { "add", "g.lgf", "a.jpg", "missing.jpg" }, // one missing file: none added
        { "add", "g.lgf", "." },                     // a folder is no image
        { "remove", "g.lgf", "1" },
        { "remove", "g.lgf", "-1" },
        { "remove", "g.lgf", "x" },
        { "caption", "g.lgf", "5", "text" },
        { "move", "g.lgf", "0", "up" },
        { "move", "g.lgf", "0", "down" },
        { "move", "g.lgf", "0", "sideways" },
        { "set", "g.lgf" },
        { "set", "g.lgf", "--colour", "red" },
        { "sort" },
        { "frobnicate", "g.lgf" },
        {},
    };
    for (const auto& args : cases) {
        const CliRun run = Cmd(args);
        EXPECT_EQ(run.code, 64) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(run.err, "");
        // Compared after each case and not once at the end, so a change is blamed on the command
        // that made it.
        EXPECT_EQ(ReadFileBytes(Path("g.lgf")), before);
    }
}

TEST_F(Cli, HelpForTheToolAndEveryCommand)
{
    const CliRun tool = Cmd({ "--help" });
    EXPECT_EQ(tool.code, 0);
    for (const char* status : { "4 published with warnings", "5 publishing refused" })
        EXPECT_NE(tool.out.find(status), std::string::npos) << status;
    // These names are written out by hand, so a command that vanished from the tool's own table
    // would be noticed; the loop over Commands() further down covers whatever the table holds.
    for (const char* command :
         { "new", "set", "add", "remove", "move", "caption", "sort", "change-path", "show", "publish", "check" }) {
        EXPECT_NE(tool.out.find(command), std::string::npos) << command;
        const CliRun run = Cmd({ command, "--help" });
        EXPECT_EQ(run.code, 0) << command;
        // rfind with position 0 can match only at the very start, so the usage line has to be the
        // first thing printed.
        EXPECT_EQ(run.out.rfind(std::string("Usage: lumigrove-cli ") + command, 0), 0u) << run.out;
    }
    // Each command is listed with its synopsis, and its help has a line for
    // every option it takes, with the option's value.
    for (const Command& command : Commands()) {
        // The synopsis must fill a line of its own, indented by two spaces, which a mention inside
        // a sentence would not satisfy.
        EXPECT_NE(tool.out.find("\n  " + Synopsis(command) + "\n"), std::string::npos) << command.name;
        const std::string help = Cmd({ command.name, "--help" }).out;
        for (const OptionDecl* option : command.Options()) {
            // The option with the name of its value, such as --site DIR, or the bare name for an
            // option that takes none.
            const std::string term = option->name + (option->TakesValue() ? " " + option->valueName : "");
            // A term too long for its column stands on a line of its own.
            EXPECT_TRUE(help.find("\n  " + term + "  ") != std::string::npos ||
                        help.find("\n  " + term + "\n") != std::string::npos)
                << command.name << ": " << term;
        }
    }
}

// Two commands that change one document at once: each waits for the other,
// so no edit is lost, and neither leaves a file behind.
TEST_F(Cli, ParallelEditsOfOneDocumentAreAllKept)
{
    // A lost edit needs the two processes to overlap at the wrong moment, so the race is run 200
    // times, which puts 400 pictures into one document.
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i) {
        Touch("a" + std::to_string(i) + ".jpg");
        Touch("b" + std::to_string(i) + ".jpg");
    }
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    int failed = 0;
    for (int i = 0; i < kRounds; ++i) {
        std::vector<pid_t> pids;
        for (const char* prefix : { "a", "b" }) {
            // Both are started before either is waited for, so that they compete for the document.
            // Without a lock both could read the same state, and the one that saved last would
            // drop the other's picture.
            const pid_t pid = StartCli({ "add", "g.lgf", prefix + std::to_string(i) + ".jpg" }, dir.path().string());
            ASSERT_GT(pid, 0);
            pids.push_back(pid);
        }
        // Both have ended before the next round begins, so no more than two processes compete at
        // once and none is left unreaped.
        for (const pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            // Adds 1 for a run that was ended by a signal or returned anything but 0.
            failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    EXPECT_EQ(failed, 0);
    const auto pictures = Pictures("g.lgf");
    EXPECT_EQ(pictures.size(), 2u * kRounds);
    // The total alone would not do: a picture added twice could make up for one that was lost. So
    // each name is looked for as well.
    for (int i = 0; i < kRounds; ++i)
        for (const char* prefix : { "a", "b" })
            EXPECT_NE(std::find(pictures.begin(), pictures.end(), prefix + std::to_string(i) + ".jpg|"), pictures.end())
                << prefix << i;
    // Nothing but the pictures and the document may be in the folder, which rules out a leftover
    // lock file or temporary beside the document.
    for (const auto& name : FolderEntries(dir.path()))
        EXPECT_TRUE(name.ends_with(".jpg") || name == "g.lgf") << name << " was left behind";
}

// A lock wait that cannot be read is a usage error naming the variable,
// for every command, before anything is done.
TEST_F(Cli, ABadSettingIsAUsageError)
{
    Touch("a.jpg");
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    const std::string before = ReadFileBytes(Path("g.lgf"));
    // Each row is a variable, a bad value and the exact message. A null message means that only
    // the variable's name is looked for in standard error.
    const struct
    {
        const char* variable;
        const char* value;
        const char* err;
    } cases[] = {
        { "LUMIGROVE_LOCK_TIMEOUT_MS", "-5",
          "lumigrove-cli: LUMIGROVE_LOCK_TIMEOUT_MS is '-5': it takes a whole number of milliseconds, such as "
          "10000.\n" },
        { "LUMIGROVE_THREADS", "0",
          "lumigrove-cli: LUMIGROVE_THREADS is '0': it takes a whole number of threads from 1, such as 1 to work "
          "on one.\n" },
        { "LUMIGROVE_THREADS", "two", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ::setenv(c.variable, c.value, 1);
        // One command that edits and one that only reads, since the setting is checked for both.
        // The variable is set in this process, inherited by the two children and removed before
        // the checks, so the next case starts without it.
        const CliRun add = Cmd({ "add", "g.lgf", "a.jpg" });
        const CliRun show = Cmd({ "show", "g.lgf" });
        ::unsetenv(c.variable);
        for (const CliRun& run : { add, show }) {
            EXPECT_EQ(run.code, 64);
            if (c.err) {
                EXPECT_EQ(run.err, c.err);
            } else {
                EXPECT_NE(run.err.find(c.variable), std::string::npos) << run.err;
            }
            // Even show prints nothing on standard output: the setting is checked before the
            // document is printed.
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(ReadFileBytes(Path("g.lgf")), before);
    }
}

// A command that cannot get the document's lock in time says so and
// changes nothing.
TEST_F(Cli, EditWaitsForTheLockThenGivesUpWithThree)
{
    Touch("a.jpg");
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    const std::string before = ReadFileBytes(Path("g.lgf"));
    // The test process plays the other program: it takes the lock with the same code the tool
    // uses, and holder is still in scope while the tool runs.
    CLumigroveDoc holder;
    ASSERT_EQ(holder.LockForEditing(Path("g.lgf")), CFileLock::Result::locked);

    ::setenv("LUMIGROVE_LOCK_TIMEOUT_MS", "200", 1);
    // The wait is cut to 200 milliseconds by the variable, so the test sees the tool give up
    // without sitting through the usual time.
    const CliRun run = Cmd({ "add", "g.lgf", "a.jpg" });
    ::unsetenv("LUMIGROVE_LOCK_TIMEOUT_MS");

    // The same status as for a document that cannot be opened, with a message that tells the user
    // to try again.
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.err, Path("g.lgf") + " is being changed by another program. Try again when it has finished.\n");
    EXPECT_EQ(ReadFileBytes(Path("g.lgf")), before);
}

// "--" ends the options of every command; an empty path is a usage error;
// a thumbnail named with its picture is skipped with a note.
TEST_F(Cli, ArgumentsAsAScriptGivesThem)
{
    std::filesystem::create_directories(Path("p"));
    // Names that look like options, -dash.jpg and --help, stand beside two thumbnails, of which
    // only tn_a.jpg has its picture next to it.
    for (const char* name : { "p/-dash.jpg", "p/a.jpg", "p/tn_a.jpg", "p/tn_lonely.jpg", "--help" })
        Touch(name);
    ASSERT_EQ(Cmd({ "new", "--", "g.lgf" }).code, 0);

    // tn_a.jpg is passed over because a.jpg lies beside it; tn_lonely.jpg has no such picture and
    // is added like a photo. Passing one over is a note and no failure, so the status stays 0.
    CliRun run = Cmd({ "add", "g.lgf", "p/a.jpg", "p/tn_a.jpg", "p/tn_lonely.jpg" });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "Skipped " + Path("p/tn_a.jpg") + ": it is the thumbnail of the picture beside it.\n");
    // After the two dashes --help is a file name, so the tool adds it and does not print its help.
    run = Cmd({ "add", "g.lgf", "--", "p/-dash.jpg", "--help" });
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(Cmd({ "caption", "g.lgf", "0", "--", "-- not an option" }).code, 0);
    ASSERT_EQ(Cmd({ "sort", "--descending", "--", "g.lgf" }).code, 0);
    // Descending by full path: below p the names begin with t, a and a dash, and p itself sorts
    // after the dash that begins --help, which therefore comes last. The caption given to index 0,
    // a.jpg, has moved with it.
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "p/tn_lonely.jpg|", "p/a.jpg|-- not an option",
                                                             "p/-dash.jpg|", "--help|" }));

    const std::string before = ReadFileBytes(Path("g.lgf"));
    // An empty word is not taken for the current folder: each of these commands answers with its
    // usage text and leaves the document alone.
    for (const auto& args : std::vector<std::vector<std::string>> {
             { "show", "" }, { "add", "g.lgf", "" }, { "remove", "g.lgf", "" }, { "change-path", "g.lgf", "", "/x" },
             { "new", "" } }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        run = Cmd(args);
        EXPECT_EQ(run.code, 64);
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFileBytes(Path("g.lgf")), before);
}

// A picture of width x height, made with libvips.
void MakePicture(const std::string& path, int width, int height)
{
    // The static is initialised once, so libvips is started by the first call and not again by
    // later ones.
    static const int started = VIPS_INIT("cli_tests");
    // An ASSERT in a helper leaves the helper only. The test that called it is marked as failed
    // but goes on without the picture.
    ASSERT_EQ(started, 0);
    // A black image of the wanted size with three bands serves as the model from which an image of
    // one flat colour is made; the file's suffix picks the format it is saved in.
    vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
        .new_from_image(std::vector<double> { 40, 120, 200 })
        .write_to_file(path.c_str());
}

// Captions from what the photos say, only where asked: empty captions
// alone unless --replace, a camera's own words passed over, a picture
// whose metadata cannot be read named with exit 4; show tells the date and
// title found.
TEST_F(Cli, CaptionsComeFromThePhotosMetadataOnlyWhereAsked)
{
    // No picture of this test goes through MakePicture, so libvips is started here.
    static const int started = VIPS_INIT("cli_tests");
    ASSERT_EQ(started, 0);
    using namespace photo_fixtures;
    // This photo carries a date, an offset from UTC and a description in XMP; the caption is
    // expected from the description and the date from the other two.
    WriteFileBytes(Path("a.jpg"),
                   Jpeg(Tiff({}, { Ascii(0x9003, "2024:05:01 10:00:00"), Ascii(0x9011, "+02:00") }),
                        Xmp(LangAlt("dc:description", { { "x-default", "Harbour at dawn" } })), ""));
    // SONY DSC stands for text a camera writes by itself. It has to be passed over, so that the
    // caption comes from the other block, Lighthouse.
    WriteFileBytes(Path("b.jpg"), Jpeg(Tiff({ Ascii(0x010E, "SONY DSC") }, {}), "",
                                       Photoshop(Iim({ { 2, 5, "Lighthouse" } }))));
    WriteFileBytes(Path("c.jpg"), Jpeg("", "", ""));
    // Written now but added to the document only further down, so that the first runs can end with
    // 0.
    WriteFileBytes(Path("d.jpg"), "not a picture");
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);

    // c.jpg has no metadata. That is no error: its caption stays empty and the status is 0.
    CliRun run = Cmd({ "add", "g.lgf", "--captions-from-metadata", "a.jpg", "b.jpg", "c.jpg" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "a.jpg|Harbour at dawn", "b.jpg|Lighthouse", "c.jpg|" }));

    // Sets up both sides of the rule: picture 1 gets a caption written by hand and picture 0 loses
    // its own, so a run without --replace may fill 0 and must leave 1.
    ASSERT_EQ(Cmd({ "caption", "g.lgf", "1", "mine" }).code, 0);
    ASSERT_EQ(Cmd({ "caption", "g.lgf", "0", "" }).code, 0);
    run = Cmd({ "caption", "g.lgf", "--from-metadata" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "a.jpg|Harbour at dawn", "b.jpg|mine", "c.jpg|" }));
    // One taken is a.jpg and one kept is b.jpg. c.jpg had nothing to offer and is in neither
    // count.
    EXPECT_NE(run.err.find("1 caption taken from the photos' metadata; 1 caption kept as written"), std::string::npos)
        << run.err;
    // With --replace the caption written by hand gives way, but only at the index that was named.
    ASSERT_EQ(Cmd({ "caption", "g.lgf", "--from-metadata", "--replace", "1" }).code, 0);
    EXPECT_EQ(Pictures("g.lgf"), (std::vector<std::string> { "a.jpg|Harbour at dawn", "b.jpg|Lighthouse", "c.jpg|" }));

    ASSERT_EQ(Cmd({ "add", "g.lgf", "d.jpg" }).code, 0);
    // Indices may come in any order. Picture 3 cannot be read and is named, which makes the status
    // 4; picture 2 can be read and merely has nothing to say.
    run = Cmd({ "caption", "g.lgf", "--from-metadata", "3", "2" });
    EXPECT_EQ(run.code, 4);
    EXPECT_NE(run.err.find(Path("d.jpg") + ": its metadata cannot be read"), std::string::npos) << run.err;
    // Four pictures have the indices 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(Cmd({ "caption", "g.lgf", "--from-metadata", "4" }).code, 64) << "an index out of range";

    run = Cmd({ "show", "g.lgf", "--metadata" });
    EXPECT_EQ(run.code, 0) << run.err;
    // The date 2024:05:01 10:00:00 and the offset +02:00 are joined into one ISO 8601 time. The
    // word taken says that the photo itself gave it, and the title is empty because a.jpg carries
    // a description only.
    EXPECT_NE(run.out.find("\"caption\": \"Harbour at dawn\", \"dateTaken\": \"2024-05-01T10:00:00+02:00\", "
                           "\"dateTakenFrom\": \"taken\", \"metadataTitle\": \"\"}"),
              std::string::npos)
        << run.out;
    // b.jpg has no date of its own, so the file's time is shown and marked as such. Its Lighthouse
    // counts as a title.
    EXPECT_NE(run.out.find("\"dateTakenFrom\": \"file\", \"metadataTitle\": \"Lighthouse\"}"), std::string::npos)
        << run.out;
    // Without --metadata the JSON keeps its plain form, so scripts that read it see no new fields.
    EXPECT_EQ(Cmd({ "show", "g.lgf" }).out.find("dateTaken"), std::string::npos);
}

// What a photo says of itself becomes a caption that shows it as text:
// markup and entities as references, control characters gone, a long text
// cut at a word. The same photos through caption --from-metadata give the
// same.
TEST_F(Cli, CaptionsFromHostileMetadataAreStoredAsText)
{
    static const int started = VIPS_INIT("cli_tests");
    ASSERT_EQ(started, 0);
    // The command line grows along with the photos, so that one run of add takes them all. Its
    // first three words are fixed, which the second half of the test relies on.
    std::vector<std::string> add { "add", "g.lgf", "--captions-from-metadata" };
    std::vector<std::string> expected, uncaptioned;
    for (const auto& hostile : hostile_metadata::Texts()) {
        // expected has one entry for each photo written so far, so its size numbers them
        // photo0.jpg, photo1.jpg and so on.
        const std::string name = "photo" + std::to_string(expected.size()) + ".jpg";
        WriteFileBytes(Path(name), hostile_metadata::PhotoSaying(hostile));
        add.push_back(name);
        expected.push_back(name + "|" + hostile.caption);
        // The same photo as it should look after an add that was not asked for captions.
        uncaptioned.push_back(name + "|");
    }
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    CliRun run = Cmd(add);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Pictures("g.lgf"), expected);

    // The same command for a second document: word 1 is the document's name and word 2 is
    // --captions-from-metadata, which is taken out.
    std::vector<std::string> plain = add;
    plain[1] = "h.lgf";
    plain.erase(plain.begin() + 2);
    ASSERT_EQ(Cmd({ "new", "h.lgf" }).code, 0);
    ASSERT_EQ(Cmd(plain).code, 0);
    // The photos do hold text, so the empty captions show that add leaves metadata alone unless
    // told otherwise.
    EXPECT_EQ(Pictures("h.lgf"), uncaptioned);
    run = Cmd({ "caption", "h.lgf", "--from-metadata" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Pictures("h.lgf"), expected);
}

// Runs the tool with its standard error on a terminal, as a person would.
CliRun RunOnTerminal(const std::vector<std::string>& args, const std::string& cwd)
{
    // Built before the fork, so that the child has nothing left to do but change its folder and
    // turn into the tool.
    ArgVector argv(LUMIGROVE_CLI, args);
    int terminal = -1;
    // forkpty makes the new terminal the child's standard input, output and error together. What
    // the tool prints on either stream therefore ends up in run.err, and run.out stays empty.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0)
            _exit(127);
        ::execv(LUMIGROVE_CLI, argv.Get());
        // Reached only when the tool could not be started. _exit ends the child without the exit
        // handlers and buffered output it shares with the test process.
        _exit(127);
    }
    CliRun run;
    // No child was made; the code stays -1 and the caller's check of it fails.
    if (pid < 0)
        return run;
    char buffer[4096];
    // The terminal is read to its end before the child is waited for, since a child that fills the
    // terminal's buffer would otherwise block while this process waits for it. The terminal also
    // turns line ends into carriage return and line feed, so callers search for pieces and do not
    // compare whole texts.
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the child has gone
        run.err.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(terminal);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// thumbnails makes the missing tn_ files, names each picture it could not
// read, and shows its progress only where a person watches.
TEST_F(Cli, ThumbnailsMakesTheMissingOnesAndShowsProgressOnATerminal)
{
    std::filesystem::create_directories(Path("p"));
    // Six real pictures are made, but only the first three are added now; the others join later,
    // so that a run finds some thumbnails made and others missing.
    for (int i = 0; i < 6; ++i)
        MakePicture(Path("p/" + std::to_string(i) + ".jpg"), 600, 400);
    WriteFileBytes(Path("p/broken.jpg"), "not a picture");
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "p/0.jpg", "p/1.jpg", "p/2.jpg" }).code, 0);

    // Into a pipe: the summary alone.
    CliRun run = Cmd({ "thumbnails", "g.lgf", "--size", "100" });
    EXPECT_EQ(run.code, 0) << run.err;
    // The result goes to standard output and nothing to standard error, because here neither
    // stream is a terminal.
    EXPECT_EQ(run.out, "Thumbnails: 3 made, 0 already there\n");
    EXPECT_EQ(run.err, "");
    for (const char* name : { "p/tn_0.jpg", "p/tn_1.jpg", "p/tn_2.jpg" })
        EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;

    // On a terminal: a progress line rewritten in place, then the summary.
    ASSERT_EQ(Cmd({ "add", "g.lgf", "p/3.jpg", "p/4.jpg", "p/5.jpg" }).code, 0);
    // All six pictures are counted in the progress, though three need no work, so it runs from 1/6
    // to 6/6 and the summary says 3 made and 3 already there.
    run = RunOnTerminal({ "thumbnails", "g.lgf" }, dir.path().string());
    EXPECT_EQ(run.code, 0) << run.err;
    // The carriage return in front of the text is what takes the cursor back, so that each count
    // overwrites the last.
    EXPECT_NE(run.err.find("\rThumbnails: 1/6"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\rThumbnails: 6/6"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Thumbnails: 3 made, 3 already there"), std::string::npos) << run.err;

    // A picture that cannot be read is named; the others are there: 4.
    ASSERT_EQ(Cmd({ "add", "g.lgf", "p/broken.jpg" }).code, 0);
    run = Cmd({ "thumbnails", "g.lgf" });
    EXPECT_EQ(run.code, 4);
    // The seven pictures divide into 0 made, 6 already there and 1 failed. A failure does not stop
    // the run; it only changes the status to 4.
    EXPECT_EQ(run.out, "Thumbnails: 0 made, 6 already there, 1 failed\n");
    EXPECT_EQ(run.err.rfind("Cannot make the thumbnail of " + Path("p/broken.jpg") + ": ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("p/tn_broken.jpg")));

    // Without its image module the tool still starts, and says why nothing
    // could be made.
    ::setenv("LUMIGROVE_IMAGE_MODULE", Path("no-such-module.so").c_str(), 1);
    // --force has the six existing thumbnails made again too, so each of the seven pictures needs
    // the module and fails. Without it those six would be counted as already there.
    run = Cmd({ "thumbnails", "g.lgf", "--force" });
    ::unsetenv("LUMIGROVE_IMAGE_MODULE");
    EXPECT_EQ(run.code, 4);
    EXPECT_EQ(run.out, "Thumbnails: 0 made, 0 already there, 7 failed\n");
    EXPECT_NE(run.err.find(": the image module could not be loaded: " + Path("no-such-module.so")), std::string::npos)
        << run.err;

    // One misuse a row: options that exclude each other, numbers that are zero, too large or
    // followed by a letter, a value left out, an option that needs another one, and an option that
    // does not exist.
    for (const auto& args : std::vector<std::vector<std::string>> {
             { "thumbnails", "g.lgf", "--refresh", "--force" },
             { "thumbnails", "g.lgf", "--size", "0" },
             { "thumbnails", "g.lgf", "--quality", "101" },
             { "thumbnails", "g.lgf", "--size" },
             { "thumbnails", "g.lgf", "--max-pixels", "0" },
             { "thumbnails", "g.lgf", "--max-pixels=200M" },
             { "thumbnails", "g.lgf", "--max-pixels", "200000000001" },
             { "publish", "g.lgf", "--max-pixels", "100" },
             { "thumbnails", "g.lgf", "--colour" } }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(Cmd(args).code, 64);
    }
}

// A picture larger than the pixel limit is named, with its size, and not
// read; the limit is the user's to raise.
TEST_F(Cli, ThumbnailsRefusePicturesLargerThanThePixelLimit)
{
    std::filesystem::create_directories(Path("p"));
    // 300 x 200 is 60000 pixels, below the limit of 100000 used next, and 600 x 400 is 240000,
    // above it.
    MakePicture(Path("p/small.jpg"), 300, 200);
    MakePicture(Path("p/large.jpg"), 600, 400);
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "p/small.jpg", "p/large.jpg" }).code, 0);

    CliRun run = Cmd({ "thumbnails", "g.lgf", "--max-pixels", "100000" });
    EXPECT_EQ(run.code, 4);
    // The picture within the limit is still made, so one that is too large does not cost the
    // others their thumbnails.
    EXPECT_EQ(run.out, "Thumbnails: 1 made, 0 already there, 1 failed\n");
    EXPECT_EQ(run.err, "Cannot make the thumbnail of " + Path("p/large.jpg") +
                           ": 600 x 400 pixels (240000 pixels) is more than the limit of 100000 pixels\n");
    EXPECT_FALSE(std::filesystem::exists(Path("p/tn_large.jpg")));

    // The limit equals the picture's 240000 pixels exactly and is enough: only more than the limit
    // is refused.
    run = Cmd({ "thumbnails", "g.lgf", "--max-pixels=240000" });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(Path("p/tn_large.jpg")));
}

// publish --thumbnails makes what is missing first, so the pages find it,
// within the pixel limit it is given.
TEST_F(Cli, PublishWithThumbnailsMakesThemFirst)
{
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--site", "site" }).code, 0);
    std::filesystem::create_directories(Path("site/photos"));
    MakePicture(Path("site/photos/a.jpg"), 300, 200);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "site/photos/a.jpg" }).code, 0);
    // The style and icons were filled in by --site, so the missing thumbnail is all that keeps the
    // status from being 0.
    ASSERT_EQ(Cmd({ "check", "g.lgf" }).code, 4) << "the thumbnail is missing";

    // The picture has 60000 pixels, more than the 50000 allowed, so its thumbnail is refused.
    // --max-pixels stands before the --thumbnails it depends on, which shows that their order does
    // not matter.
    CliRun run = Cmd({ "publish", "g.lgf", "--max-pixels", "50000", "--thumbnails" });
    EXPECT_EQ(run.code, 4);
    // Only the beginning is compared, because warnings from publishing itself may follow the
    // thumbnail's failure.
    EXPECT_EQ(run.err.rfind("Cannot make the thumbnail of " + Path("site/photos/a.jpg") +
                                ": 300 x 200 pixels (60000 pixels) is more than the limit of 50000 pixels\n",
                            0),
              0u)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("site/photos/tn_a.jpg")));

    run = Cmd({ "publish", "g.lgf", "--thumbnails" });

    EXPECT_EQ(run.code, 0) << run.err;
    // The two pages are the gallery page and the page of the one picture. Both are unchanged
    // because the run before had written them in spite of the refused thumbnail.
    EXPECT_EQ(run.out, "Thumbnails: 1 made, 0 already there\nPublished 2 pages (2 unchanged) to " +
                           Path("site/index.html") + "\n");
    EXPECT_TRUE(std::filesystem::exists(Path("site/photos/tn_a.jpg")));
}

// A thumbnail never replaces a picture of the gallery: with a photo
// tn_beach.jpg listed, and beach.jpg after it, no way of making thumbnails
// touches the photo; each names it and exits 4, and check and publish warn.
TEST_F(Cli, AThumbnailNeverReplacesAPictureOfTheGallery)
{
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--site", "." }).code, 0);
    // The order matters: the photo is added before beach.jpg exists. With beach.jpg beside it, add
    // would take tn_beach.jpg for a thumbnail and skip it.
    MakePicture(Path("tn_beach.jpg"), 300, 200);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "tn_beach.jpg" }).code, 0);
    MakePicture(Path("beach.jpg"), 600, 400);
    MakePicture(Path("boat.jpg"), 600, 400);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "beach.jpg", "boat.jpg" }).code, 0);
    ASSERT_EQ(Pictures("g.lgf").size(), 3u);
    // Kept to compare with after each run, since the photo's bytes must never change.
    const std::string photo = ReadFileBytes(Path("tn_beach.jpg"));
    const std::string named = "Cannot make the thumbnail of " + Path("beach.jpg") + ": " + Path("tn_beach.jpg") +
                              " is the picture " + Path("tn_beach.jpg");
    const std::string warned = "Warning: The thumbnail " + Path("tn_beach.jpg") + " of " + Path("beach.jpg") +
                               " is the picture " + Path("tn_beach.jpg");

    // The plain run, the two that make thumbnails again and the one that is part of publishing.
    for (const auto& args : std::vector<std::vector<std::string>> { { "thumbnails", "g.lgf" },
                                                                    { "thumbnails", "g.lgf", "--force" },
                                                                    { "thumbnails", "g.lgf", "--refresh" },
                                                                    { "publish", "g.lgf", "--thumbnails" } }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // The photo older than beach.jpg, as --refresh would remake it.
        const struct timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
        // Both times of the file, access and modification, are put far into the past, and again
        // before each run, so that the photo would count as an outdated thumbnail.
        ASSERT_EQ(::utimensat(AT_FDCWD, Path("tn_beach.jpg").c_str(), old, 0), 0);
        const CliRun run = Cmd(args);
        EXPECT_EQ(run.code, 4);
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        EXPECT_EQ(ReadFileBytes(Path("tn_beach.jpg")), photo);
        // boat.jpg still gets its thumbnail: a refusal for one picture does not hold up the
        // others.
        EXPECT_TRUE(std::filesystem::exists(Path("tn_boat.jpg")));
    }
    const CliRun check = Cmd({ "check", "g.lgf" });
    EXPECT_EQ(check.code, 4);
    EXPECT_NE(check.err.find(warned), std::string::npos) << check.err;
}

// Paths typed on the command line are made absolute and tidied without
// looking at the disk.
TEST(CliPathsTest, PathsAreMadeAbsoluteAndTidied)
{
    // Each path is resolved against /home/me by its text alone. Single dots and doubled or
    // trailing slashes drop out, and two dots remove the name before them: site/p/../../a.jpg
    // loses p and then site. At the root there is nothing left to remove, so four steps up still
    // end at /a.jpg. Spaces, the number sign and accented letters stay as they are.
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        { "site/index.html", "/home/me/site/index.html" },
        { "./site/index.html", "/home/me/site/index.html" },
        { "site//p/a.jpg", "/home/me/site/p/a.jpg" },
        { "site/./p/./a.jpg", "/home/me/site/p/a.jpg" },
        { "../shared/a.jpg", "/home/shared/a.jpg" },
        { "site/p/../../a.jpg", "/home/me/a.jpg" },
        { "../../../../a.jpg", "/a.jpg" },
        { "site/", "/home/me/site" },
        { ".", "/home/me" },
        { "/abs//x/../y.jpg", "/abs/y.jpg" },
        { "/", "/" },
        { "caf\xC3\xA9 #1/a b.jpg", "/home/me/caf\xC3\xA9 #1/a b.jpg" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsolutePath(c.typed, "/home/me"), c.stored) << c.typed;
}

// Each outcome of publishing has its exit status; problems go to standard
// error, the summary to standard output. check tells the same and writes
// nothing. A picture whose thumbnail is missing is told as unreadable when
// it cannot be read.
TEST_F(Cli, PublishAndCheckReportEachOutcomeWithItsExitStatus)
{
    // The setup leaves one thing undone, the home icon, which gives the first case its missing
    // field. a.jpg is no real image but has a thumbnail, and the early cases publish it without a
    // warning; b.jpg is a real picture.
    std::filesystem::create_directories(Path("site/photos"));
    for (const char* name : { "site/s.css", "site/l.png", "site/r.png", "site/h.png", "site/photos/a.jpg",
                              "site/photos/tn_a.jpg", "site/photos/tn_b.jpg" })
        Touch(name);
    MakePicture(Path("site/photos/b.jpg"), 8, 8);
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--html-file", "site/index.html", "--style-sheet", "site/s.css", "--left-icon",
                    "site/l.png", "--right-icon", "site/r.png" })
                  .code,
              0);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "site/photos/a.jpg", "site/photos/b.jpg" }).code, 0);
    const std::string gallery = Path("site/index.html");
    // Builds the lines expected for a slide page that leads home to another gallery. other is the
    // gallery that owns the page and ours is the one being published.
    const auto TakenOver = [&](const char* slide, const char* other, const char* ours) {
        return "  The slide page " + Path(slide) + " belongs to the gallery " + Path(other) + ", not to this one (" +
               Path(ours) + "): publishing would take it over. Export this gallery instead (an export is a folder "
               "of its own, which shares no page with another), keep each gallery's pictures in folders of their "
               "own, or remove " + Path(other) + " if it is no longer used.\n";
    };

    // The rows run in order on one document and one folder, so each starts from what the one
    // before it left. Published again, for example, finds 3 pages unchanged only because the row
    // above it wrote them, and a row that puts back a file does so to leave just one thing wrong
    // for its own check.
    const struct
    {
        const char* name;
        std::vector<std::string> set; // options of "set" before the run, if any
        std::function<void()> prepare;
        int code;
        std::string out; // of publish; check says "Would publish" instead
        std::string err;
    } cases[] = {
        { "a required path missing", {}, nullptr, 1, "", "Not All File Information Is Complete\n" },
        { "everything there", { "--home-icon", "site/h.png" }, nullptr, 0,
          "Published 3 pages (0 unchanged) to " + gallery + "\n", "" },
        { "published again", {}, nullptr, 0, "Published 3 pages (3 unchanged) to " + gallery + "\n", "" },
        { "a thumbnail missing", {}, [&] { std::filesystem::remove(Path("site/photos/tn_b.jpg")); }, 4,
          "Published 3 pages (3 unchanged) to " + gallery + "\n",
          "Warning: The thumbnail " + Path("site/photos/tn_b.jpg") + " of " + Path("site/photos/b.jpg") +
              " does not exist.\n" },
        { "a thumbnail missing, its picture unreadable", {},
          [&] {
              // With the thumbnail gone the picture itself is looked at. Since it cannot be read,
              // the warning is about the picture, whereas b.jpg, which can be read, is reported
              // for its thumbnail.
              WriteFileBytes(Path("site/photos/a.jpg"), "not a picture");
              std::filesystem::remove(Path("site/photos/tn_a.jpg"));
          },
          4, "Published 3 pages (3 unchanged) to " + gallery + "\n",
          "Warning: The picture " + Path("site/photos/a.jpg") +
              " cannot be read: it is not an image Lumigrove can read.\nWarning: The thumbnail " +
              Path("site/photos/tn_b.jpg") + " of " + Path("site/photos/b.jpg") + " does not exist.\n" },
        { "the document as the all-images page", { "--big-html-file", "g.lgf" },
          [&] {
              // Both thumbnails come back, so that the refused page is the only complaint left.
              Touch("site/photos/tn_a.jpg");
              Touch("site/photos/tn_b.jpg");
          },
          5, "",
          "Nothing was published: a page would take the place of another file.\n"
          "  The all-images page " + Path("g.lgf") + " would overwrite the document " + Path("g.lgf") + ".\n" },
        // The slide pages lead home to the first gallery, which is still there.
        { "a second gallery of the same pictures", { "--big-html-file", "", "--html-file", "site2/index.html" },
          [&] { std::filesystem::create_directories(Path("site2")); }, 5, "",
          "Nothing was published: a page would take the place of another file.\n" +
              TakenOver("site/photos/a.html", "site/index.html", "site2/index.html") +
              TakenOver("site/photos/b.html", "site/index.html", "site2/index.html") },
        { "the first gallery gone", {}, [&] { std::filesystem::remove(gallery); }, 0,
          "Published 3 pages (0 unchanged) to " + Path("site2/index.html") + "\n", "" },
        { "the gallery page's folder missing", { "--html-file", "nowhere/index.html" },
          [&] { std::filesystem::remove(Path("site2/index.html")); }, 2, "",
          "Failed to create all HTML files.\nCannot create " + Path("nowhere/index.html") +
              ": No such file or directory\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Options first, then prepare: the files are changed after the document has its new
        // settings and right before the two runs.
        if (!c.set.empty()) {
            std::vector<std::string> args = { "set", "g.lgf" };
            args.insert(args.end(), c.set.begin(), c.set.end());
            ASSERT_EQ(Cmd(args).code, 0);
        }
        if (c.prepare)
            c.prepare();
        // Read after the preparations, so the comparison covers the two runs alone.
        const std::string document = ReadFileBytes(Path("g.lgf"));
        const std::string page = ReadFileBytes(gallery);

        // check has to go first. After a publish the pages would all be there, and its count of
        // unchanged ones could no longer match.
        const CliRun check = Cmd({ "check", "g.lgf" });
        EXPECT_EQ(ReadFileBytes(gallery), page) << "check writes nothing";
        const CliRun run = Cmd({ "publish", "g.lgf" });

        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(check.code, c.code);
        EXPECT_EQ(check.err, c.err);
        // Turns Published 3 pages (0 unchanged) into Would publish 3 pages (0 unchanged), keeping
        // the rest of the line. An empty expectation stays empty, since substr past the end would
        // throw.
        const std::string checked =
            c.out.empty() ? "" : "Would publish" + c.out.substr(std::string("Published").size());
        EXPECT_EQ(check.out, checked);
        EXPECT_EQ(ReadFileBytes(Path("g.lgf")), document) << "publishing changes nothing in the document";
    }
}

// --site writes the starter style and fills the fields still empty; the
// field options of the same command win; each file is named on standard
// error, and a site made from scratch publishes without a warning.
TEST_F(Cli, SiteOptionWritesTheStarterStyleAndFillsTheEmptyFields)
{
    const std::string web = Path("web");
    // Finds a starter file's contents by name. For an unknown name it returns a text that no file
    // holds, so the comparison fails instead of passing on two empty strings.
    auto starterBytes = [](std::string_view name) {
        for (const StarterFile& file : StarterFiles())
            if (file.name == name)
                return std::string(file.bytes.begin(), file.bytes.end());
        return std::string("<not a starter file>");
    };
    // Expected standard error: a Wrote line for each of the four files that is not in kept, then a
    // Kept line for each one that is. With nothing kept there are four of the first kind, and with
    // all four names four of the second.
    auto written = [&](const std::vector<std::string>& kept) {
        std::string err;
        for (const char* name : { "style.css", "icons/left.svg", "icons/right.svg", "icons/home.svg" })
            if (std::find(kept.begin(), kept.end(), name) == kept.end())
                err += "Wrote " + web + "/" + name + "\n";
        for (const std::string& name : kept)
            err += "Kept " + web + "/" + name + ": something is already there.\n";
        return err;
    };

    // The folder is typed with a leading dot and doubled slashes but shows up tidied in every
    // message and path below.
    CliRun run = Cmd({ "new", "g.lgf", "--site", "./web//", "--title", "Coast", "--right-icon", "r.png" });
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, written({}));
    CLumigroveDoc& made = Load("g.lgf");
    EXPECT_EQ(made.GetHtmlFile(), web + "/index.html");
    EXPECT_EQ(made.GetStyleSheet(), web + "/style.css");
    EXPECT_EQ(made.GetLeftIcon(), web + "/icons/left.svg");
    // The icon named on the command line wins the field, yet icons/right.svg is written all the
    // same, as the list of written files above shows.
    EXPECT_EQ(made.GetRightIcon(), Path("r.png"));
    EXPECT_EQ(made.GetHomeIcon(), web + "/icons/home.svg");
    EXPECT_EQ(made.GetPageTitle(), "Coast");
    EXPECT_EQ(made.GetBigHtmlFile(), "");
    for (const char* name : { "style.css", "icons/left.svg", "icons/home.svg" })
        EXPECT_EQ(ReadFileBytes(web + "/" + name), starterBytes(name)) << name;

    // A second run keeps every file, and an empty value given on the
    // command wins over the starter.
    WriteFileBytes(web + "/style.css", "p {}\n");
    // The stylesheet now has other contents, so overwriting it would show. Both icon options are
    // given as empty, one before --site and one after, so their place on the line makes no
    // difference.
    run = Cmd({ "set", "g.lgf", "--right-icon", "", "--site", "web", "--home-icon", "" });
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, written({ "style.css", "icons/left.svg", "icons/right.svg", "icons/home.svg" }));
    // The two icon fields stay empty although --site would have filled them: an option given as
    // empty counts as given.
    CLumigroveDoc& changed = Load("g.lgf");
    EXPECT_EQ(changed.GetStyleSheet(), web + "/style.css");
    EXPECT_EQ(changed.GetRightIcon(), "");
    EXPECT_EQ(changed.GetHomeIcon(), "");
    EXPECT_EQ(ReadFileBytes(web + "/style.css"), "p {}\n");

    // Alone, it fills the empty fields and leaves the others.
    ASSERT_EQ(Cmd({ "set", "g.lgf", "--left-icon", "" }).code, 0);
    // By now all three icon fields are empty, the left one just cleared and the others by the
    // earlier command, while the title is set. Only the icons may change.
    ASSERT_EQ(Cmd({ "set", "g.lgf", "--site", "web" }).code, 0);
    CLumigroveDoc& filled = Load("g.lgf");
    EXPECT_EQ(filled.GetPageTitle(), "Coast");
    EXPECT_EQ(filled.GetLeftIcon(), web + "/icons/left.svg");
    EXPECT_EQ(filled.GetRightIcon(), web + "/icons/right.svg");
    EXPECT_EQ(filled.GetHomeIcon(), web + "/icons/home.svg");
    std::filesystem::create_directories(Path("web/photos"));
    // The picture is a single byte, but its thumbnail exists too, and that is enough for
    // publishing to have nothing to warn about.
    Touch("web/photos/a.jpg");
    Touch("web/photos/tn_a.jpg");
    ASSERT_EQ(Cmd({ "add", "g.lgf", "web/photos/a.jpg" }).code, 0);
    run = Cmd({ "publish", "g.lgf" });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");

    for (const char* command : { "new", "set" })
        EXPECT_NE(Cmd({ command, "--help" }).out.find("--site DIR"), std::string::npos) << command;
}

// Each failure names what is really there (or not): the missing folder of
// a new document, a folder where a file must go. None changes a document
// or leaves a starter file behind.
TEST_F(Cli, FailuresNameTheRealThingAndChangeNoDocument)
{
    // Puts something in the way at each place a case will write to: a plain file where a folder is
    // needed, and folders where the document, the stylesheet or an icon should go.
    Touch("file");
    std::filesystem::create_directories(Path("folder.lgf"));
    std::filesystem::create_directories(Path("css-taken/style.css"));
    std::filesystem::create_directories(Path("icon-taken/icons/home.svg"));
    std::filesystem::create_directories(Path("fifo-site"));
    // Opening a FIFO for writing waits until someone reads from it, so the tool has to look at
    // what is there first, or this test would hang.
    ASSERT_EQ(::mkfifo(Path("fifo-site/style.css").c_str(), 0644), 0);
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--title", "T" }).code, 0);
    const std::string before = ReadFileBytes(Path("g.lgf"));
    const std::string starter = "Could not write the starter style: ";
    // One failing command a row. Status 2 means that something could not be written, 3 that the
    // document itself is a folder, and 64 that the folder for --site was empty or left out.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err; // empty: any usage message
    } cases[] = {
        { { "new", "no/such/dir/h.lgf" }, 2,
          Path("no/such/dir/h.lgf") + " could not be written: the folder " + Path("no/such/dir") +
              " does not exist.\n" },
        { { "new", "folder.lgf", "--force" }, 3, Path("folder.lgf") + " is a folder, not a file.\n" },
        { { "set", "g.lgf", "--site", "css-taken" }, 2,
          starter + Path("css-taken/style.css") + " is a folder, not a file.\n" },
        { { "new", "h.lgf", "--site", "icon-taken" }, 2,
          starter + Path("icon-taken/icons/home.svg") + " is a folder, not a file.\n" },
        { { "set", "g.lgf", "--site", "fifo-site" }, 2,
          starter + Path("fifo-site/style.css") + " is not a file but a FIFO, device or socket.\n" },
        { { "set", "g.lgf", "--site", "file" }, 2, starter + Path("file") + ": Not a directory\n" },
        { { "new", "h.lgf", "--site", "file/sub" }, 2, starter + Path("file") + ": Not a directory\n" },
        { { "set", "g.lgf", "--site", "" }, 64, "" },
        { { "set", "g.lgf", "--site" }, 64, "" },
        { { "new", "h.lgf", "--site=" }, 64, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliRun run = Cmd(c.args);
        EXPECT_EQ(run.code, c.code);
        if (c.err.empty())
            EXPECT_NE(run.err.find("Usage:"), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, c.err);
        // Both are checked after each case: the existing document keeps its bytes, and a new one
        // does not appear when its starter files could not be written.
        EXPECT_EQ(ReadFileBytes(Path("g.lgf")), before);
        EXPECT_FALSE(std::filesystem::exists(Path("h.lgf")));
    }
    // A folder in the way is found before any starter file is written.
    EXPECT_EQ(FolderEntries(Path("css-taken")), std::vector<std::string> { "style.css" });
    EXPECT_EQ(FolderEntries(Path("icon-taken/icons")), std::vector<std::string> { "home.svg" });
    // The obstacle here is the home icon's place, yet the stylesheet is missing as well, so all
    // the places were looked at before the first file was written.
    EXPECT_FALSE(std::filesystem::exists(Path("icon-taken/style.css")));
    // A missing folder is reported and not created on the way.
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
}

} // namespace

// A failure no command expected is told once on standard error, naming the
// command, and ends the run with 70, never with a crash.
TEST_F(Cli, AFailureNoCommandExpectedIsToldAndExitsWithSeventy)
{
    // The document and the site are given by absolute path, because the command under test runs in
    // this process, whose current folder is not the test's.
    const std::string doc = Path("t.lgf");
    ASSERT_EQ(Cmd({ "new", doc, "--site", Path("site"), "--title", "T" }).code, 0);
    // Throws at the first write, with an exception type that stands for a mistake in the program
    // and not for a disk error. The hook works in this process only, which is why the command is
    // not started as a child.
    const FaultHookScope strike([](CFile::Op op, const std::string&) -> int {
        if (op == CFile::Op::write)
            throw std::logic_error("the fault of a test");
        return 0;
    });
    std::ostringstream err;
    // The command reports on std::cerr, so its buffer is swapped for one the test can read.
    std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
    const int code = ::RunCli({ "publish", doc });
    // Put back before the checks. Left in place, std::cerr would go on using the buffer of a local
    // object that is gone once the test returns.
    std::cerr.rdbuf(saved);
    EXPECT_EQ(code, 70);
    // Compared whole, so the failure is told once and nothing else is printed.
    EXPECT_EQ(err.str(), "lumigrove-cli publish: the fault of a test\n");
}

// Every command reads its arguments from what it declares: an option it
// does not take is named with the command, whatever the command, and
// options are read the same way everywhere.
TEST_F(Cli, ArgumentsAreReadAsEachCommandDeclaresThem)
{
    ASSERT_EQ(Cmd({ "new", "g.lgf" }).code, 0);
    // Messages written out by hand, so the wording is fixed here and does not merely agree with
    // the tables the tool is built from. The generated cases further down then cover the rest.
    const struct
    {
        std::vector<std::string> args;
        const char* err; // what standard error must hold
    } cases[] = {
        { { "publish", "g.lgf", "--bogus" }, "lumigrove-cli publish: unknown option --bogus for publish\n" },
        { { "check", "g.lgf", "--thumbnails" }, "unknown option --thumbnails for check\n" },
        { { "show", "--colour=red", "g.lgf" }, "unknown option --colour for show\n" },
        { { "caption", "g.lgf", "0", "--bold" }, "unknown option --bold for caption\n" },
        { { "new", "h.lgf", "--title" }, "option '--title' needs a value\n" },
        { { "thumbnails", "g.lgf", "--force=yes" }, "option '--force' takes no value\n" },
        { { "sort", "g.lgf", "other.lgf" }, "unexpected argument 'other.lgf'\n" },
        { { "set", "g.lgf", "--force" }, "unknown option --force for set\n" },
        { { "add", "g.lgf" }, "lumigrove-cli add: missing argument\nUsage: lumigrove-cli add FILE IMAGE... [--captions-from-metadata]\n" },
        // The second form of caption: its own arguments, its own options.
        { { "caption", "g.lgf", "0" }, "lumigrove-cli caption: missing argument\nUsage: lumigrove-cli caption FILE INDEX TEXT | FILE --from-metadata [--replace] [INDEX...]\n" },
        { { "caption", "g.lgf", "0", "words", "--replace" }, "--replace goes with --from-metadata\n" },
        { { "thumbnails", "g.lgf", "--force", "--size=9", "--refresh" }, "give --refresh or --force, not both\n" },
        { { "publish", "g.lgf", "--max-pixels", "5" }, "--max-pixels goes with --thumbnails\n" },
    };
    for (const auto& c : cases) {
        const CliRun run = Cmd(c.args);
        // Each of these is a usage error, and the message only has to be contained in the output,
        // since the usage text comes after it.
        EXPECT_EQ(run.code, 64) << c.args[0];
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }

    // Every command against every option and rule it declares, and every
    // option it does not: the message names the mistake, then the usage.
    std::set<std::string> everyOption;
    for (const Command& command : Commands())
        for (const OptionDecl* option : command.Options())
            everyOption.insert(option->name);
    // Help is left out because each command accepts it, so it could not serve as an unknown
    // option.
    for (const OptionDecl& option : ToolOptions())
        if (option.name != kHelpOption)
            everyOption.insert(option.name);
    for (const Command& command : Commands()) {
        const std::string prefix = "lumigrove-cli " + command.name + ": ";
        const std::string usage = "\nUsage: lumigrove-cli " + Synopsis(command) + "\n";
        // One word for each argument the command declares. With the right number of arguments in
        // place, the option that is added is the only mistake in the line.
        const std::vector<std::string> enough(command.arguments.size(), "g.lgf");
        // Each entry pairs the words to run, still without the command's name, with the message
        // expected for them.
        std::vector<std::pair<std::vector<std::string>, std::string>> misuses;
        // Puts the arguments in front of the given words, so an option without its value stands at
        // the very end, where no later word can be taken for the value.
        auto with = [&](std::vector<std::string> words) {
            words.insert(words.begin(), enough.begin(), enough.end());
            return words;
        };
        for (const std::string& name : everyOption)
            if (!command.FindOption(name))
                misuses.push_back({ with({ name }), "unknown option " + name + " for " + command.name });
        for (const OptionDecl* option : command.Options()) {
            // An option with a value is tried without one, and an option without a value is given
            // one: --force=x has to answer that '--force' takes no value.
            if (option->TakesValue())
                misuses.push_back({ with({ option->name }), "option '" + option->name + "' needs a value" });
            else
                misuses.push_back({ with({ option->name + "=x" }), "option '" + option->name + "' takes no value" });
        }
        auto given = [&](const std::string& name) {
            // The option in a correct form: --size=1 for one with a value and plain --force for
            // one without.
            return command.FindOption(name)->TakesValue() ? name + "=1" : name;
        };
        // A rule of the kind needs is broken by giving the option without its partner. The other
        // kind forbids a pair, so both are given, the partner first; the message names them in the
        // order of the rule and not as typed.
        for (const OptionRule& rule : command.rules) {
            if (rule.kind == OptionRule::Kind::needs)
                misuses.push_back({ with({ given(rule.option) }), rule.option + " goes with " + rule.other });
            else
                misuses.push_back({ with({ given(rule.other), given(rule.option) }),
                                    "give " + rule.option + " or " + rule.other + ", not both" });
        }
        // One argument fewer than declared. A command without arguments has none to leave out, and
        // taking one off an empty list would go past its beginning.
        if (!command.arguments.empty())
            misuses.push_back({ std::vector<std::string>(enough.begin(), enough.end() - 1), "missing argument" });
        // A surplus word is a mistake only where the last argument does not repeat. It is placed
        // after the two dashes to show that it is still counted there.
        if (command.arguments.empty() || !command.arguments.back().repeats)
            misuses.push_back({ with({ "--", "extra" }), "unexpected argument 'extra'" });

        for (auto& [words, message] : misuses) {
            words.insert(words.begin(), command.name);
            SCOPED_TRACE(::testing::PrintToString(words));
            const CliRun run = Cmd(words);
            EXPECT_EQ(run.code, 64);
            // The whole of standard error is compared: the command's name, the one mistake, then
            // the command's own usage line.
            EXPECT_EQ(run.err, prefix + message + usage);
            EXPECT_EQ(run.out, "");
        }
    }
    // None of these wrong command lines has created a file, not even the ones for commands that
    // write.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> { "g.lgf" });
    // After "--" an argument is taken as it stands, in every command.
    Touch("a.jpg");
    ASSERT_EQ(Cmd({ "add", "g.lgf", "a.jpg" }).code, 0);
    EXPECT_EQ(Cmd({ "caption", "g.lgf", "0", "--", "--bold--" }).code, 0);
    EXPECT_EQ(Load("g.lgf").GetPictureCaption(0), "--bold--");
}

// The completion the build installs, which the tool prints, offers what
// each command declares: its options, and at each place what the argument
// or option value there may be; after "--" every word is an argument.
TEST_F(Cli, CompletionOffersWhatEachCommandDeclares)
{
    // A folder apart from dir: the script must not turn up among the file names that completion
    // offers there.
    TempDir scripts;
    const CliRun printed = Cmd({ "--bash-completion" });
    ASSERT_EQ(printed.code, 0) << printed.err;
    WriteFileBytes(scripts / "completion", printed.out);
    // The words on offer when the last of words is being typed, in dir,
    // through the function the script registers for the tool.
    auto offered = [&](std::vector<std::string> words) {
        // The words for bash. Its -c script gets completion as its own name and the script's path
        // as $1. Sourcing it registers a function, whose name is cut from what complete -p prints
        // after -F. After the shift the remaining words become COMP_WORDS, and COMP_CWORD is the
        // index of the last. For show and an empty word that gives lumigrove-cli, show and an
        // empty string, with index 2.
        words.insert(words.begin(), { "-c",
                                      "source \"$1\" || exit 1; shift\n"
                                      "function=$(complete -p lumigrove-cli); function=${function#*-F }\n"
                                      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=()\n"
                                      "${function%% *}; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                      "completion", scripts / "completion", "lumigrove-cli" });
        const CliRun run = Spawn("bash", words, dir.path().string());
        EXPECT_EQ(run.code, 0) << run.err;
        std::set<std::string> offer;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                offer.insert(line);
        return offer;
    };
    // One folder, one document and one other file, so that the three kinds of path completion each
    // give a different answer.
    std::filesystem::create_directory(Path("sub"));
    Touch("a.lgf");
    Touch("b.jpg");
    // What each kind of word may be, here.
    auto expected = [](Completion kind, const std::string& name) -> std::set<std::string> {
        // A folder is offered for documents too, since the document may lie inside it.
        switch (kind) {
        case Completion::file:
            return { "a.lgf", "b.jpg", "sub" };
        case Completion::folder:
            return { "sub" };
        case Completion::document:
            return { "a.lgf", "sub" };
        // The words on offer are taken from the declared name, split at each bar: a name such as
        // up|down gives up and down.
        case Completion::choice: {
            std::set<std::string> words;
            std::istringstream parts(name);
            for (std::string word; std::getline(parts, word, '|');)
                words.insert(word);
            return words;
        }
        case Completion::nothing:
            break;
        }
        return {};
    };

    std::set<std::string> first;
    for (const Command& command : Commands())
        first.insert(command.name);
    for (const OptionDecl& option : ToolOptions())
        first.insert(option.name);
    // With nothing typed yet, the names of the commands and the tool's own options are offered
    // together.
    EXPECT_EQ(offered({ "" }), first);

    for (const Command& command : Commands()) {
        SCOPED_TRACE(command.name);
        // The argument at place i, with what is there when i is past the last.
        auto argumentAt = [&](std::size_t i) -> std::set<std::string> {
            // Past the last declared argument the answer depends on whether that one repeats: a
            // repeating one goes on being offered, otherwise there is nothing more to type.
            if (i < command.arguments.size())
                return expected(command.arguments[i].completes, command.arguments[i].name);
            if (!command.arguments.empty() && command.arguments.back().repeats)
                return expected(command.arguments.back().completes, command.arguments.back().name);
            return {};
        };
        // The help option is not among those a command declares but is offered for each of them.
        std::set<std::string> options { std::string(kHelpOption) };
        for (const OptionDecl* option : command.Options())
            options.insert(option->name);
        EXPECT_EQ(offered({ command.name, "-" }), options);

        std::vector<std::string> words { command.name };
        // Runs one place past the last argument. The word being typed is empty and is then filled
        // with x, so the next round asks about the place after it: first an empty word alone, then
        // x and an empty word, and so on.
        for (std::size_t i = 0; i <= command.arguments.size(); ++i) {
            words.push_back("");
            EXPECT_EQ(offered(words), argumentAt(i)) << "argument " << i;
            words.back() = "x";
        }
        for (const OptionDecl* option : command.Options()) {
            SCOPED_TRACE(option->name);
            // A value, or, after an option without one, the first argument.
            EXPECT_EQ(offered({ command.name, option->name, "" }),
                      option->TakesValue() ? expected(option->value, option->valueName) : argumentAt(0));
            // After the two dashes the option's name is itself argument 0, so the empty word
            // behind it is argument 1.
            EXPECT_EQ(offered({ command.name, "--", option->name, "" }), argumentAt(1));
        }
    }
}

namespace {

// Every file below root, with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Listed(const std::string& root)
{
    // The modification time is kept along with the size, so comparing two of these maps shows even
    // a file that was rewritten with the same bytes.
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> listed;
    // A site that does not exist yet gives an empty map, which lets the loop below compare before
    // the first export as well.
    if (!std::filesystem::exists(root))
        return listed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            listed[entry.path().string()] = { entry.file_size(), entry.last_write_time() };
    return listed;
}

} // namespace

// Each outcome of an export has its exit status, told as publishing tells
// its own; check --export tells the same and writes nothing.
TEST_F(Cli, ExportAndCheckExportReportEachOutcomeWithItsExitStatus)
{
    // The starter style goes into a folder named style, apart from the folder site that the
    // exports write.
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--site", "style", "--title", "Coast" }).code, 0);
    std::filesystem::create_directories(Path("p"));
    for (const char* name : { "p/a.jpg", "p/b.jpg" })
        MakePicture(Path(name), 300, 200);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "p/a.jpg", "p/b.jpg" }).code, 0);
    const std::string site = Path("site");
    // index.html, style.css, three icons, and three files a picture.
    const struct
    {
        const char* name;
        std::function<void()> prepare;
        int code;
        std::string out; // of export; check says "Would export" instead
        std::string err; // its first line
        // Used where check and export differ: check does not read the pictures, so it still counts
        // b.jpg in, plans 11 files and ends with 0, while the export leaves it out and ends with
        // 4.
        std::string checkOut = {}; // of check, when not export's own as "Would export"
        int checkCode = -1;         // of check, when not export's
    } cases[] = {
        { "a first export", nullptr, 0, "Exported 11 files (0 unchanged) to " + site + "\n", "" },
        { "again", nullptr, 0, "Exported 11 files (11 unchanged) to " + site + "\n", "" },
        // Found by reading the picture, which check does not: it leaves the
        // site, its files go, the pages link past it.
        { "a picture that cannot be read", [&] { WriteFileBytes(Path("p/b.jpg"), "not a picture"); }, 4,
          "Exported 8 files (6 unchanged, 3 removed) to " + site + "\n",
          "Warning: The picture " + Path("p/b.jpg") + " cannot be read (",
          "Would export 11 files (9 unchanged) to " + site + "\n", 0 },
        { "a picture deleted since the last export",
          [&] {
              // The case before took this picture out of the site. It is made and exported again,
              // so that its three files are there to be removed, and only then deleted.
              MakePicture(Path("p/b.jpg"), 300, 200);
              ASSERT_EQ(Cmd({ "export", "g.lgf", "site" }).code, 0);
              std::filesystem::remove(Path("p/b.jpg"));
          },
          4, "Exported 8 files (6 unchanged, 3 removed) to " + site + "\n",
          "Warning: The picture " + Path("p/b.jpg") +
              " cannot be read (No such file or directory): it is left out of the site.\n",
          "Would export 8 files (6 unchanged, 3 to remove) to " + site + "\n" },
        { "a photo folder gone",
          [&] {
              // The picture is put back first, so that the folder's absence is the only thing
              // wrong. The folder is renamed and not deleted, because the next case needs it
              // again.
              MakePicture(Path("p/b.jpg"), 300, 200);
              std::filesystem::rename(Path("p"), Path("p moved"));
          },
          5, "",
          "Nothing was exported.\n  The photo folder " + Path("p") +
              " is not there (No such file or directory), nor any of the 2 pictures listed in it: the site is left as "
              "it is." },
        { "a file of the user's where a picture goes",
          [&] {
              std::filesystem::rename(Path("p moved"), Path("p"));
              MakePicture(Path("p/c.jpg"), 300, 200);
              ASSERT_EQ(Cmd({ "add", "g.lgf", "p/c.jpg" }).code, 0);
              // A file that no export wrote, in the very place where the web copy of the new
              // picture would go.
              WriteFileBytes(site + "/photos/c.jpg", "mine");
          },
          5, "",
          "Nothing was exported.\n  " + site +
              "/photos/c.jpg was not written by an export, and the export would replace it with the web copy of the "
              "picture " + Path("p/c.jpg") + ". Move it away, or export to another folder.\n" },
        { "a required path missing", [&] { ASSERT_EQ(Cmd({ "set", "g.lgf", "--style-sheet", "" }).code, 0); }, 1, "",
          "Not All File Information Is Complete\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare();
        // Taken after prepare, since that step may itself export or put files into the site.
        const auto before = Listed(site);
        const std::string document = ReadFileBytes(Path("g.lgf"));
        // check goes before the export, so that both judge the same state of the site.
        const CliRun check = Cmd({ "check", "g.lgf", "--export", "site" });
        EXPECT_EQ(Listed(site), before) << "check writes nothing";
        const CliRun run = Cmd({ "export", "g.lgf", "site" });
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        // Only as much of standard error is compared as the row gives, because further lines may
        // follow the first.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
        EXPECT_EQ(ReadFileBytes(Path("g.lgf")), document) << "the document keeps every picture";
        EXPECT_EQ(check.code, c.checkCode < 0 ? c.code : c.checkCode) << check.err;
        if (c.checkCode < 0) {
            EXPECT_EQ(check.err.substr(0, c.err.size()), c.err) << check.err;
        }
        // The row's own text for check is used when there is one, or when the export prints
        // nothing. Otherwise Exported at the start of the line is replaced: Exported 11 files
        // becomes Would export 11 files.
        const std::string checked = !c.checkOut.empty() || c.out.empty()
                                        ? c.checkOut
                                        : "Would export" + c.out.substr(std::string("Exported").size());
        EXPECT_EQ(check.out, checked);
        // Both statuses mean that the run was refused before it began, so the site must look as it
        // did, times included.
        if (c.code == 5 || c.code == 1) {
            EXPECT_EQ(Listed(site), before) << "a refused run writes nothing";
        }
    }

    // A folder that cannot be made: 2, named.
    ASSERT_EQ(Cmd({ "set", "g.lgf", "--style-sheet", "style/style.css" }).code, 0);
    // A plain file where the path needs a folder, so file/site cannot be created.
    WriteFileBytes(Path("file"), "x");
    const CliRun run = Cmd({ "export", "g.lgf", "file/site" });
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("The site could not be exported.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Path("file")), std::string::npos) << run.err;

    // The folder is left out, the size is zero, two options exclude each other, and --web-size is
    // given to check without an export to apply it to.
    for (const auto& args : std::vector<std::vector<std::string>> {
             { "export", "g.lgf" },
             { "export", "g.lgf", "site", "--web-size", "0" },
             { "export", "g.lgf", "site", "--originals", "--keep-metadata" },
             { "check", "g.lgf", "--web-size", "100" } }) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(Cmd(args).code, 64);
    }
}

// A picture whose name is as long as a disk takes (so "tn_" and ".html"
// would not fit): check and export plan alike, and the export makes the
// whole site under shortened names.
TEST_F(Cli, AnExportOfTheLongestNameIsWhole)
{
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--site", "style" }).code, 0);
    std::filesystem::create_directories(Path("p"));
    // 251 letters and the suffix make 255 bytes, the longest name common file systems take. With
    // tn_ in front it would be 258, and with .html in place of .jpg 256.
    const std::string name = std::string(251, 'n') + ".jpg";
    MakePicture(Path("p/" + name), 300, 200);
    ASSERT_EQ(Cmd({ "add", "g.lgf", "p/" + name }).code, 0);
    // Run before the export, while there is no site yet, so both have to count 0 unchanged.
    const CliRun check = Cmd({ "check", "g.lgf", "--export", "site" });
    const CliRun run = Cmd({ "export", "g.lgf", "site" });
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(check.out, "Would export 8 files (0 unchanged) to " + Path("site") + "\n");
    EXPECT_EQ(run.out, "Exported 8 files (0 unchanged) to " + Path("site") + "\n");
    // The picture's three files are all there. Had two shortened names come out the same, one file
    // would have replaced the other and the count would be lower.
    EXPECT_EQ(Listed(Path("site/photos")).size(), 3u);
}

// Ctrl-C stops an export within moments with 130, leaving whole files and
// no temporary; the next export finishes the site.
TEST_F(Cli, CtrlCStopsAnExportLeavingWholeFiles)
{
    ASSERT_EQ(Cmd({ "new", "g.lgf", "--site", "style" }).code, 0);
    std::filesystem::create_directories(Path("p"));
    std::vector<std::string> add = { "add", "g.lgf" };
    // Forty pictures of six million pixels each keep the export busy long enough for the signal to
    // arrive in the middle of it.
    for (int i = 0; i < 40; ++i) {
        MakePicture(Path("p/" + std::to_string(i) + ".jpg"), 3000, 2000);
        add.push_back("p/" + std::to_string(i) + ".jpg");
    }
    ASSERT_EQ(Cmd(add).code, 0);
    const pid_t pid = StartCli({ "export", "g.lgf", "site" }, dir.path().string());
    ASSERT_GT(pid, 0);
    // Once the first pictures are there.
    const auto start = std::chrono::steady_clock::now();
    // Waits for the first thumbnail, so the interruption meets a site that is partly written. The
    // limit of 30 seconds keeps the test from waiting for ever if none appears.
    while (!std::filesystem::exists(Path("site/photos/tn_0.jpg")) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The tool has to end by itself and return a status. Being killed by the signal would be no
    // orderly end, and WIFEXITED tells the two apart.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is the shell's usual status for an interrupted program: 128 plus 2, the number of
    // SIGINT.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // A name that begins with a dot is taken for an unfinished temporary and fails the test,
    // unless the path contains .lumigrove-export.
    for (const auto& [path, stamp] : Listed(Path("site")))
        EXPECT_FALSE(std::filesystem::path(path).filename().string().starts_with(".")
                     && path.find(".lumigrove-export") == std::string::npos)
            << path;
    // On a terminal, with its progress.
    const CliRun finish = RunOnTerminal({ "export", "g.lgf", "site" }, dir.path().string());
    // The same command again, on top of the partial site, has to end with 0: what the interrupted
    // run left is no obstacle.
    EXPECT_EQ(finish.code, 0) << finish.err;
    EXPECT_NE(finish.err.find("\rExport: "), std::string::npos) << finish.err;
    // The page of the last of the forty pictures, numbered from 0, which shows that the second run
    // reached the end of the list.
    EXPECT_TRUE(std::filesystem::exists(Path("site/photos/39.html")));
}
