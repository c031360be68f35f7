/*
 * Drives CFile on real files in a temporary folder and checks the message of each failure, the
 * counts that Read returns and what Rename leaves behind. The two error tests are tables: a row's
 * steps run inside FileErrorOf, which turns a thrown CFileException into its text, and that is
 * compared with a pattern filled in with the path. One table provokes real system errors, the
 * other injects errno values through the fault hook.
 */
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "FaultHookScope.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

// The message a CFileException carries, or "" when nothing was thrown.
std::string FileErrorOf(const std::function<void()>& body)
{
    // Other exception types pass through and fail the test instead of being taken for a file error
    // or for success.
    try {
        body();
    } catch (const CFileException& e) {
        return e.GetErrorMessage();
    }
    return "";
}

struct OpenCase
{
    const char* name;
    std::string path;
    unsigned flags;
    const char* pattern; // %1 stands for the path
};

TEST(FileTest, OperatingSystemErrorsBecomeTheMessageForTheirCause)
{
    TempDir dir;
    WriteFileBytes(dir / "plain.txt", "x");
    std::filesystem::create_directory(dir.path() / "folder");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

    const OpenCase cases[] = {
        { "missing file", dir / "missing.lgf", CFile::modeRead, "%1 was not found." },
        { "missing folder", dir / "nowhere/doc.lgf", CFile::modeCreate | CFile::modeWrite,
          "%1 could not be written: the folder %2 does not exist." },
        { "missing folder when reading", dir / "nowhere/doc.lgf", CFile::modeRead, "%1 was not found." },
        { "file used as a folder", dir / "plain.txt/doc.lgf", CFile::modeRead, "%1 contains an invalid path." },
        { "folder opened as a file", dir / "folder", CFile::modeRead, "%1 is a folder, not a file." },
        { "folder opened to be written", dir / "folder", CFile::modeCreate | CFile::modeWrite,
          "%1 is a folder, not a file." },
        { "FIFO", dir / "fifo", CFile::modeRead, "%1 is not a file but a FIFO, device or socket." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.pattern;
        expected.replace(expected.find("%1"), 2, c.path);
        // %2 is the folder part, cut at the last slash: ".../nowhere/doc.lgf" gives ".../nowhere".
        if (const auto folder = expected.find("%2"); folder != std::string::npos)
            expected.replace(folder, 2, c.path.substr(0, c.path.rfind('/')));
        EXPECT_EQ(FileErrorOf([&] { CFile file(c.path, c.flags); }), expected);
    }
    // A folder where the system wanted a file (EISDIR) is told as one, not
    // as a denied access.
    EXPECT_EQ(FileErrorOf([&] { CFile::Rename(dir / "plain.txt", dir / "folder"); }),
              dir / "folder" + " is a folder, not a file.");
}

struct FaultCase
{
    CFile::Op op;
    int error;
    const char* pattern;
    // Takes the file as a parameter so that the same steps can run twice, on one object with the
    // hook and on a fresh one without it.
    std::function<void(CFile&)> body;
};

TEST(FileTest, FaultHookFailsTheNamedOperationOnly)
{
    TempDir dir;
    const std::string path = dir / "f.bin";
    WriteFileBytes(path, "abc");
    char buffer[8];
    FaultHookScope guard;

    const FaultCase cases[] = {
        { CFile::Op::open, ENOENT, "%1 was not found.", [&](CFile& f) { f.Open(path, CFile::modeRead); } },
        { CFile::Op::read, EIO, "A hardware I/O error was reported while accessing %1.",
          [&](CFile& f) {
              f.Open(path, CFile::modeRead);
              (void)f.Read(buffer, sizeof buffer);
          } },
        { CFile::Op::write, ENOSPC, "Disk full while accessing %1.",
          [&](CFile& f) {
              f.Open(path, CFile::modeCreate | CFile::modeWrite);
              f.Write("x", 1);
          } },
        { CFile::Op::flush, EIO, "A hardware I/O error was reported while accessing %1.",
          [&](CFile& f) {
              f.Open(path, CFile::modeCreate | CFile::modeWrite);
              f.Flush();
          } },
        { CFile::Op::close, EDQUOT, "Disk full while accessing %1.",
          [&](CFile& f) {
              // Close is called outright because a destructor is noexcept by default, so an error
              // on closing could not reach the caller from there.
              f.Open(path, CFile::modeCreate | CFile::modeWrite);
              f.Close();
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        // Steps before the named one get 0 and succeed: in the flush row Open passes, so the error
        // must come from Flush.
        CFile::SetFaultHook([&](CFile::Op op, const std::string&) { return op == c.op ? c.error : 0; });
        std::string expected = c.pattern;
        expected.replace(expected.find("%1"), 2, path);
        CFile file;
        EXPECT_EQ(FileErrorOf([&] { c.body(file); }), expected);
        // Cleared while file still exists, so its destructor no longer meets the fault.
        CFile::SetFaultHook({});
        // Without the hook the same steps succeed.
        CFile again;
        EXPECT_EQ(FileErrorOf([&] { c.body(again); }), "");
    }
}

TEST(FileTest, ReadReturnsShortOnlyAtTheEnd)
{
    TempDir dir;
    const std::string path = dir / "f.bin";
    // 70000 bytes are one full buffer of 65536 and a rest of 4464, so the three reads return
    // 65536, 4464 and then 0 at the end.
    WriteFileBytes(path, std::string(70000, 'r'));
    CFile file(path, CFile::modeRead);
    EXPECT_EQ(file.GetLength(), 70000u);
    std::string buffer(65536, '\0');
    EXPECT_EQ(file.Read(buffer.data(), buffer.size()), 65536u);
    EXPECT_EQ(file.Read(buffer.data(), buffer.size()), 70000u - 65536u);
    EXPECT_EQ(file.Read(buffer.data(), buffer.size()), 0u);
}

TEST(FileTest, RenameReplacesTheTargetAndReportsAgainstIt)
{
    TempDir dir;
    WriteFileBytes(dir / "new", "new");
    WriteFileBytes(dir / "old", "old");
    CFile::Rename(dir / "new", dir / "old");
    EXPECT_EQ(ReadFileBytes(dir / "old"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));

    // The missing file is "gone", but the message names the target: a caller that saves through a
    // temporary wants to hear about its document.
    EXPECT_EQ(FileErrorOf([&] { CFile::Rename(dir / "gone", dir / "old"); }), (dir / "old") + " was not found.");
}

} // namespace
