/*
 * Turns the words of a command line into one command's run and an exit status. RunCli first
 * answers what concerns the tool itself, such as help and the version, then finds the named
 * command in the list from Commands(), parses the remaining words against its declarations and
 * calls its function. Exceptions from the parsing or the command end here, each kind with its
 * message and status. The command list in the help comes from the same declarations as the
 * parsing, so a newly declared command shows up in both.
 */
#include "cli/CliApp.h"

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "cli/Completion.h"
#include "framework/Exceptions.h"
#include "framework/FileLock.h"
#include "framework/WorkThreads.h"
#include "LumigroveVersion.h"

#include <iostream>

namespace {

// Asked for by the build, which installs what it prints as the bash
// completion; not for people, so no help names it.
constexpr std::string_view kBashCompletionOption = "--bash-completion";
constexpr std::string_view kVersionOption = "--version";

void PrintToolHelp(std::ostream& out)
{
    out << "Usage: " << kProgram << " COMMAND FILE.lgf [ARGS...]\n"
        << "       " << kProgram;
    for (std::size_t i = 0; i < ToolOptions().size(); ++i)
        out << (i ? " | " : " ") << ToolOptions()[i].name;
    out << "\nEdits and publishes Lumigrove gallery documents without the desktop program.\n\n"
        << "Commands:\n";
    for (const Command& command : Commands())
        out << "  " << Synopsis(command) << "\n";
    out << "\n";
    PrintGroup({ .heading = "Options", .synopsis = {}, .options = ToolOptions() }, out);
    out << "\n";
    PrintGroup(FieldOptionGroup(), out);
    out << "\nPaths are made absolute against the current folder and tidied (\".\",\n"
           "\"..\" and doubled slashes go; links are kept). \"--\" ends the options:\n"
           "what follows is taken as it stands. A command that changes a document\n"
           "waits while another one changes it, so no edit is lost: up to\n"
           "LUMIGROVE_LOCK_TIMEOUT_MS milliseconds (10000 by default, at most 30\n"
           "days); a value that is not a whole number is a usage error.\n"
        << "\nRun '" << kProgram << " COMMAND --help' for one command.\n"
        << "Exit status: 0 success, 1 information incomplete, 2 a file could not be\n"
           "written, 3 the document could not be opened, 4 published with warnings,\n"
           "5 publishing refused (nothing written), 64 usage error, 70 an\n"
           "unexpected failure (a fault of the program, told on standard error).\n";
}

// Looks before ParseArgs runs, so help is given even where the other words would not parse. Words
// after "--" are text: "caption a.lgf 2 -- -h" keeps its -h, while without the "--" it asks for
// help.
bool WantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == kHelpOption || arg == kHelpAlias)
            return true;
    }
    return false;
}

} // namespace

const std::vector<OptionDecl>& ToolOptions()
{
    static const std::vector<OptionDecl> options = {
        { std::string(kHelpOption), "", "prints this help, or after a command that command's", Completion::nothing,
          std::string(kHelpAlias) },
        { std::string(kVersionOption), "", "prints the version" },
    };
    return options;
}

const std::vector<Command>& Commands()
{
    // Built on the first call and kept until exit. FindCommand hands out pointers into this list,
    // so it must not change afterwards.
    static const std::vector<Command> commands = [] {
        std::vector<Command> all = DocumentCommands();
        for (Command& command : PublishCommands())
            all.push_back(std::move(command));
        return all;
    }();
    return commands;
}

int RunCli(const std::vector<std::string>& args)
{
    if (args.empty()) {
        PrintToolHelp(std::cerr);
        return kExitUsage;
    }
    const std::string& name = args[0];
    if (name == kHelpOption || name == kHelpAlias || name == "help") {
        // "help publish" explains publish; an unknown name after help falls through to the tool's
        // own help, still with status 0.
        if (args.size() > 1) {
            if (const Command* command = FindCommand(args[1])) {
                PrintCommandHelp(*command, std::cout);
                return kExitOk;
            }
        }
        PrintToolHelp(std::cout);
        return kExitOk;
    }
    if (name == kVersionOption) {
        std::cout << kProgram << " " << kLumigroveVersion << "\n" << kLumigroveLicenseNotice;
        // A failed write may show in the stream only after the flush, so a full disk gives status
        // 2 here instead of 0.
        return std::cout.flush() ? kExitOk : kExitWriteFailed;
    }
    if (name == kBashCompletionOption) {
        PrintBashCompletion(std::cout);
        return std::cout.flush() ? kExitOk : kExitWriteFailed;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        std::cerr << kProgram << ": unknown command '" << name << "'\n";
        PrintToolHelp(std::cerr);
        return kExitUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Comes before the settings are read, so a malformed LUMIGROVE_LOCK_TIMEOUT_MS cannot keep
    // anyone from the help.
    if (WantsHelp(rest)) {
        PrintCommandHelp(*command, std::cout);
        return kExitOk;
    }
    int code;
    try {
        // A setting that cannot be read is told before anything is done,
        // whether or not this command would have used it.
        CFileLock::DefaultTimeout();
        CWorkThreads::Limit();
        // ParseArgs throws before run is entered, so a usage mistake it finds leaves the command
        // unstarted. run may throw UsageError too, as RequirePath does for an empty path.
        code = command->run(ParseArgs(*command, rest));
    } catch (const CSettingException& e) {
        std::cerr << kProgram << ": " << e.what() << "\n";
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << kProgram << " " << command->name << ": " << e.message << "\n"
                  << "Usage: " << kProgram << " " << Synopsis(*command) << "\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << DescribeFailure(std::current_exception()) << "\n";
        return kExitWriteFailed;
    } catch (...) {
        // A fault of ours, not of the user's files: told once, never a crash.
        std::cerr << kProgram << " " << command->name << ": " << DescribeFailure(std::current_exception()) << "\n";
        return kExitInternal;
    }
    // Output may still sit in the buffer, so the flush comes before the test. A failure here
    // replaces the command's own code: one that returned 0 or 4 ends with 2.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << kProgram << ": could not write to standard output\n";
        return kExitWriteFailed;
    }
    return code;
}
