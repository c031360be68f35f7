/*
 * Runs the registration functions against temporary folders and reads back what lands on disk: a
 * MIME package, two icons and a desktop entry. The fixture swaps PATH for a folder of small shell
 * scripts that append each call to a log, so tests can compare the cache refreshes and their order
 * as well as the file contents. A test that wants the calls of one step alone deletes the log
 * first, because ToolCalls reports everything logged since the file was created. The last test
 * needs no fixture and checks how a program path is matched to a build tree.
 */
#include "app/desktop/ShellRegistration.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The two icons differ in content, so one written to the other's path fails the comparison.
const QByteArray kDocumentIcon = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\" height=\"4\"/></svg>\n";
const QByteArray kAppIcon = "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"2\"/></svg>\n";

// Relative to the data folder; Path() joins them to the one of the running test.
const char* const kPackage = "mime/packages/lumigrove-document.xml";
const char* const kDocumentIconFile = "icons/hicolor/scalable/mimetypes/application-x-lumigrove-document.svg";
const char* const kAppIconFile = "icons/hicolor/scalable/apps/org.lumigrove.Lumigrove.svg";
const char* const kEntry = "applications/org.lumigrove.Lumigrove.desktop";
// What versions before the reverse-DNS id wrote.
const char* const kOldAppIconFile = "icons/hicolor/scalable/apps/lumigrove.svg";
const char* const kOldEntry = "applications/lumigrove.desktop";
const std::vector<const char*> kAllFiles { kPackage, kDocumentIconFile, kAppIconFile, kEntry };

// A file that cannot be opened reads as empty, so a log that was deleted or not yet written counts
// as no calls.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces existing content. It returns void because
// ASSERT_TRUE needs that; a failed assertion leaves this helper but not its caller.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every test points the registration at a temporary data folder and puts
// stand-ins for the two cache tools first on PATH; they log their calls.
class ShellRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && tools.isValid());
        InstallTool("update-mime-database", "echo \"update-mime-database $*\" >> '" + LogPath() + "'");
        InstallTool("update-desktop-database", "echo \"update-desktop-database $*\" >> '" + LogPath() + "'");
        savedPath = qgetenv("PATH");
        // PATH becomes this folder alone, so the scripts depend on the shell's built-in echo or on
        // absolute paths such as /bin/sleep.
        qputenv("PATH", QFile::encodeName(tools.path()));
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // Installing a name again replaces its script, which is how a test swaps in a tool that hangs.
    // Without the execute permission the script could not be started.
    void InstallTool(const QString& name, const QString& body)
    {
        const QString path = tools.filePath(name);
        WriteBytes(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool Register(const QString& executable)
    {
        return RegisterShellFileTypes(home.path(), executable, kDocumentIcon, kAppIcon);
    }

    QString Path(const char* file) const { return home.filePath(QString::fromUtf8(file)); }
    QString LogPath() const { return tools.filePath("calls.log"); }

    // Gives one string per call, oldest first. The newline after the last echo leaves an empty
    // piece in the split, which is dropped.
    std::vector<std::string> ToolCalls() const
    {
        std::vector<std::string> calls;
        for (const QByteArray& line : ReadBytes(LogPath()).split('\n'))
            if (!line.isEmpty())
                calls.push_back(line.toStdString());
        return calls;
    }
    // The exact log line expected: tool name, one space, then the mime folder itself rather than
    // the packages folder inside it.
    std::string MimeRefresh() const { return "update-mime-database " + home.filePath("mime").toStdString(); }
    std::string DesktopRefresh() const
    {
        return "update-desktop-database " + home.filePath("applications").toStdString();
    }

    // Splits each line at its first '=', so a value may contain further ones; the header and blank
    // lines have none and are skipped. Values stay as written in the file, escapes included, and a
    // repeated key keeps its last value.
    std::map<std::string, std::string> EntryKeys() const
    {
        std::map<std::string, std::string> keys;
        const QList<QByteArray> lines = ReadBytes(Path(kEntry)).split('\n');
        EXPECT_EQ(lines.value(0), "[Desktop Entry]");
        for (const QByteArray& line : lines) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                keys[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
        }
        return keys;
    }

    QTemporaryDir home;
    QTemporaryDir tools;
    // The PATH from before SetUp, put back by TearDown and, earlier, by the test that runs the
    // real tool.
    QByteArray savedPath;
};

TEST_F(ShellRegistration, WritesTypeIconsAndEntryThenRefreshesCaches)
{
    ASSERT_TRUE(Register("/opt/lumigrove/bin/lumigrove"));

    const QByteArray package = ReadBytes(Path(kPackage));
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-lumigrove-document\">")) << package.constData();
    EXPECT_TRUE(package.contains("<comment>Lgrove Document</comment>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.lgf\"/>"));
    EXPECT_TRUE(package.contains("<generic-icon name=\"application-x-lumigrove-document\"/>"));
    EXPECT_TRUE(package.contains("<icon name=\"application-x-lumigrove-document\"/>"));
    EXPECT_EQ(ReadBytes(Path(kDocumentIconFile)), kDocumentIcon);
    EXPECT_EQ(ReadBytes(Path(kAppIconFile)), kAppIcon);

    // A non-const copy, since operator[] inserts an empty string for an absent key; a missing key
    // then shows up as a mismatch.
    auto entry = EntryKeys();
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Name"], "Lumigrove");
    EXPECT_FALSE(entry["Comment"].empty());
    EXPECT_EQ(entry["Exec"], "/opt/lumigrove/bin/lumigrove -dde %f");
    EXPECT_EQ(entry["Icon"], "org.lumigrove.Lumigrove");
    EXPECT_EQ(entry["MimeType"], "application/x-lumigrove-document;");
    EXPECT_EQ(entry["Terminal"], "false");
    EXPECT_EQ(entry["Categories"], "Graphics;Photography;");

    EXPECT_EQ(ToolCalls(), (std::vector<std::string> { MimeRefresh(), DesktopRefresh() }));
}

TEST_F(ShellRegistration, LaterStartsRewriteOnlyWhatChanged)
{
    ASSERT_TRUE(Register("/opt/lumigrove/bin/lumigrove"));
    // Back-dating the files shows any rewrite, however quickly it follows.
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    for (const char* name : kAllFiles) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly) && file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    // Drops the calls of the first registration, so that the check below sees the second one
    // alone.
    QFile::remove(LogPath());

    ASSERT_TRUE(Register("/opt/lumigrove/bin/lumigrove"));
    for (const char* name : kAllFiles)
        EXPECT_EQ(QFileInfo(Path(name)).lastModified(), past) << name;
    EXPECT_TRUE(ToolCalls().empty());

    // The program moved: the entry alone is rewritten and its cache refreshed.
    ASSERT_TRUE(Register("/usr/local/bin/lumigrove"));
    EXPECT_EQ(EntryKeys()["Exec"], "/usr/local/bin/lumigrove -dde %f");
    EXPECT_NE(QFileInfo(Path(kEntry)).lastModified(), past);
    for (const char* name : { kPackage, kDocumentIconFile, kAppIconFile })
        EXPECT_EQ(QFileInfo(Path(name)).lastModified(), past) << name;
    // The package is unchanged, so the MIME cache is left alone. This also covers the unchanged
    // start before it, which logged nothing.
    EXPECT_EQ(ToolCalls(), std::vector<std::string> { DesktopRefresh() });
}

TEST_F(ShellRegistration, ExecQuotesProgramPathsThatNeedIt)
{
    // The file holds the argument quoted for the launcher, then escaped as a
    // string value: "\\" in the file is one backslash to the quoting.
    const struct
    {
        const char* executable;
        // In /opt/a"b$c`d the quoting puts one backslash before each special character and the
        // string escaping doubles it, giving two in the file; a backslash in the path becomes two,
        // then four. A newline is stored as backslash and n, keeping the value on one line. A
        // percent sign is doubled because a single one starts a field code such as %f.
        const char* exec;
    } cases[] = {
        { "/usr/bin/lumigrove", "/usr/bin/lumigrove -dde %f" },
        { "/home/ann/My Programs/lumigrove", "\"/home/ann/My Programs/lumigrove\" -dde %f" },
        { "/opt/ann's (old)/lumigrove", "\"/opt/ann's (old)/lumigrove\" -dde %f" },
        { "/opt/a\"b$c`d/lumigrove", R"("/opt/a\\"b\\$c\\`d/lumigrove" -dde %f)" },
        { "/opt/back\\slash/lumigrove", R"("/opt/back\\\\slash/lumigrove" -dde %f)" },
        { "/opt/two\nlines/lumigrove", R"("/opt/two\nlines/lumigrove" -dde %f)" },
        { "/opt/100%/lumigrove", "/opt/100%%/lumigrove -dde %f" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        ASSERT_TRUE(Register(QString::fromUtf8(c.executable)));
        EXPECT_EQ(EntryKeys()["Exec"], c.exec);
    }
}

TEST_F(ShellRegistration, StopsQuietlyAtAFileItCannotWrite)
{
    // Something else sits where a folder or file must go (permissions would
    // not stop a test running as root).
    const struct
    {
        const char* inTheWay;
        bool asFolder;
        // Follows the writing order: package, document icon, application icon, entry. A blocker
        // leaves the earlier files in place and keeps the later ones from appearing; blocking
        // icons/hicolor, for instance, leaves the package alone.
        std::vector<const char*> writtenBefore;
    } cases[] = {
        { "mime", false, {} },
        { "icons/hicolor", false, { kPackage } },
        { "applications", false, { kPackage, kDocumentIconFile, kAppIconFile } },
        { kEntry, true, { kPackage, kDocumentIconFile, kAppIconFile } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inTheWay);
        // A fresh folder per case, so files written in one case cannot count as written in the
        // next.
        QTemporaryDir dataHome;
        const QString blocker = dataHome.filePath(c.inTheWay);
        if (c.asFolder)
            ASSERT_TRUE(QDir().mkpath(blocker));
        else
            WriteBytes(blocker, "not a folder");

        // Starts as true so that a call that throws, and so assigns nothing, fails the check for
        // false as well.
        bool registered = true;
        EXPECT_NO_THROW(registered = RegisterShellFileTypes(dataHome.path(), "/usr/bin/lumigrove", kDocumentIcon,
                                                            kAppIcon));
        EXPECT_FALSE(registered);
        for (const char* name : kAllFiles) {
            // std::find compares pointers here, not text. That works because both lists are built
            // from the same constants; a literal spelled out in a case might not match.
            const bool expected = std::find(c.writtenBefore.begin(), c.writtenBefore.end(), name) !=
                                  c.writtenBefore.end();
            // isFile() is false for a folder, so the folder placed at the entry's path counts as
            // not written.
            EXPECT_EQ(QFileInfo(dataHome.filePath(name)).isFile(), expected) << name;
        }
    }
}

TEST_F(ShellRegistration, UnregisterRemovesOnlyItsOwnFiles)
{
    ASSERT_TRUE(Register("/usr/bin/lumigrove"));
    // Neighbours in the same folders, which show that removal goes by file and does not clear
    // whole folders.
    WriteBytes(home.filePath("applications/other.desktop"), "[Desktop Entry]\n");
    WriteBytes(home.filePath("mime/packages/other.xml"), "<mime-info/>\n");
    QFile::remove(LogPath());

    UnregisterShellFileTypes(home.path());
    for (const char* name : kAllFiles)
        EXPECT_FALSE(QFileInfo::exists(Path(name))) << name;
    EXPECT_TRUE(QFileInfo::exists(home.filePath("applications/other.desktop")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("mime/packages/other.xml")));
    EXPECT_EQ(ToolCalls(), (std::vector<std::string> { MimeRefresh(), DesktopRefresh() }));

    UnregisterShellFileTypes(home.path()); // nothing left to remove
    // The log was not deleted in between, so a count still at two means the second call refreshed
    // nothing.
    EXPECT_EQ(ToolCalls().size(), 2u);
}

// An earlier version's entry left beside the new one would list the
// program twice: a start replaces it, and -Unregister takes it away.
TEST_F(ShellRegistration, TheFilesOfEarlierVersionsGiveWay)
{
    const auto writeOld = [&] {
        WriteBytes(Path(kOldEntry), "[Desktop Entry]\nType=Application\nName=Lumigrove\nIcon=lumigrove\n");
        WriteBytes(Path(kOldAppIconFile), kAppIcon);
    };
    writeOld();
    ASSERT_TRUE(Register("/usr/bin/lumigrove"));
    EXPECT_FALSE(QFileInfo::exists(Path(kOldEntry)));
    EXPECT_FALSE(QFileInfo::exists(Path(kOldAppIconFile)));
    for (const char* name : kAllFiles)
        EXPECT_TRUE(QFileInfo(Path(name)).isFile()) << name;

    // Already registered under the new names: the old ones alone went, and
    // the desktop's list is refreshed for it.
    writeOld();
    QFile::remove(LogPath());
    ASSERT_TRUE(Register("/usr/bin/lumigrove"));
    EXPECT_FALSE(QFileInfo::exists(Path(kOldEntry)));
    // The old files are an entry and an icon, with no MIME package, so the desktop cache alone is
    // refreshed.
    EXPECT_EQ(ToolCalls(), std::vector<std::string> { DesktopRefresh() });

    // Only the old files there.
    UnregisterShellFileTypes(home.path());
    writeOld();
    QFile::remove(LogPath());
    UnregisterShellFileTypes(home.path());
    EXPECT_FALSE(QFileInfo::exists(Path(kOldEntry)));
    EXPECT_FALSE(QFileInfo::exists(Path(kOldAppIconFile)));
    EXPECT_EQ(ToolCalls(), std::vector<std::string> { DesktopRefresh() });
}

TEST_F(ShellRegistration, StuckCacheToolDoesNotHoldUpTheStart)
{
    // With exec the sleep takes the place of the shell, so ending the started process ends the
    // sleep too.
    InstallTool("update-mime-database", "exec /bin/sleep 120");
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Register("/usr/bin/lumigrove"));
    // Half the tool's 120 seconds: waiting for it to finish would fail, while a slow machine still
    // has ample room.
    EXPECT_LT(clock.elapsed(), 60000);
}

TEST_F(ShellRegistration, RealMimeDatabaseTakesThePackage)
{
    // Must come before the lookup and the registration, as both find the real tool through PATH.
    qputenv("PATH", savedPath);
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "update-mime-database is not installed";
    ASSERT_TRUE(Register("/usr/bin/lumigrove"));
    // Matches the type and pattern without the weight that precedes them on a globs2 line.
    EXPECT_TRUE(ReadBytes(home.filePath("mime/globs2")).contains("application/x-lumigrove-document:*.lgf"));
    EXPECT_TRUE(ReadBytes(home.filePath("mime/application/x-lumigrove-document.xml")).contains("Lgrove Document"));
}

// Whether a start registers itself: only the program inside the tree the
// build left it in, through links too, and never one in a folder whose name
// merely begins like the tree's (build-san beside build).
TEST(RunsFromBuildTree, OnlyAProgramInsideTheTree)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* folder : { "build/src/app", "build-san/src/app", "prefix/bin" })
        WriteBytes(root.filePath(QString::fromLatin1(folder) + "/lumigrove"), "#!/bin/sh\n");
    // The link lies outside the tree but points into it, so the case expecting true holds only if
    // links are resolved.
    ASSERT_TRUE(QFile::link(root.filePath("build/src/app/lumigrove"), root.filePath("prefix/bin/linked")));

    struct Case
    {
        const char* program;
        const char* tree;
        bool fromTree;
    };
    // The second case adds a trailing slash to the tree, which must not matter. The last two name
    // a tree and a program that do not exist, and both give false.
    const Case cases[] = {
        { "build/src/app/lumigrove", "build", true },
        { "build/src/app/lumigrove", "build/", true },
        { "prefix/bin/linked", "build", true },
        { "build-san/src/app/lumigrove", "build", false },
        { "prefix/bin/lumigrove", "build", false },
        { "build/src/app/lumigrove", "gone", false },
        { "build/src/app/missing", "build", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunsFromBuildTree(root.filePath(QString::fromLatin1(c.program)), root.filePath(QString::fromLatin1(c.tree))),
                  c.fromTree)
            << c.program << " in " << c.tree;
    }
}

} // namespace
