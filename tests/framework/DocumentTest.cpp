/*
 * Opens, saves and locks documents on real files in a temporary folder, and checks how a document
 * tells its views about changes. CBytesDoc holds the content as raw bytes and can throw from
 * inside Serialize, while CFile's fault hook makes a chosen file operation fail, so a save can be
 * broken from above or from below. RecordingUi collects the messages shown and hands out queued
 * answers, and the expected texts are compared in full, path included. The umask, current folder,
 * environment and fault hook belong to the whole process, so these tests rely on running one after
 * another within it.
 */
#include "framework/Archive.h"
#include "framework/Document.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileLock.h"
#include "RecordingUi.h"
#include "FaultHookScope.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A document whose content is a plain byte string; it can be told to fail
// while it is being read or written.
class CBytesDoc : public CDocument
{
    DECLARE_DYNAMIC(CBytesDoc)
public:
    void Serialize(CArchive& ar) override
    {
        // Counted before a failure can be thrown, so a count of 0 means Serialize was never
        // entered, not that it was entered and failed.
        ++m_nSerializeCalls;
        if (ar.IsStoring()) {
            ar.Write(m_bytes.data(), m_bytes.size());
            // When storing, the failure comes after the write, so the save breaks with content
            // already handed to the archive. When loading, it comes before m_bytes is touched.
            if (m_failure)
                std::rethrow_exception(m_failure);
        } else {
            if (m_failure)
                std::rethrow_exception(m_failure);
            // The content has no length prefix: whatever is left in the archive is the document.
            // The string must be sized first, because Read fills its buffer in place.
            m_bytes.resize(static_cast<std::size_t>(ar.BytesRemaining()));
            ar.Read(m_bytes.data(), m_bytes.size());
        }
    }

    std::string m_bytes;
    // Null means no failure. An exception_ptr lets one field carry an archive, file or memory
    // exception, and rethrowing keeps its real type, by which the message is chosen.
    std::exception_ptr m_failure;
    int m_nSerializeCalls = 0;
};
IMPLEMENT_DYNAMIC(CBytesDoc)

namespace {

TEST(DocumentOpenTest, SuccessfulOpenReadsTheFileAndClearsTheFlag)
{
    TempDir dir;
    RecordingUi ui;
    WriteFileBytes(dir / "d.bin", "content");
    CBytesDoc doc;
    // Set beforehand, so the cleared flag checked below can only be the work of the open.
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.OnOpenDocument(dir / "d.bin"));
    EXPECT_EQ(doc.m_bytes, "content");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(DocumentOpenTest, ZeroByteFileIsNotReadAndOpensUnmodified)
{
    TempDir dir;
    RecordingUi ui;
    WriteFileBytes(dir / "empty.bin", "");
    CBytesDoc doc;
    // Armed as a trap: had Serialize been called for the empty file, it would have thrown end of
    // file instead of letting the open succeed.
    doc.m_failure = std::make_exception_ptr(CArchiveException(CArchiveException::endOfFile));
    EXPECT_TRUE(doc.OnOpenDocument(dir / "empty.bin"));
    EXPECT_EQ(doc.m_nSerializeCalls, 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui.messages.empty());
}

struct OpenFailureCase
{
    const char* name;
    std::exception_ptr failure;
    std::string expected; // %1 stands for the path that was opened
};

TEST(DocumentOpenTest, EachFailureIsReportedOnceWithItsMessage)
{
    TempDir dir;
    const std::string path = dir / "d.bin";
    WriteFileBytes(path, "bytes");
    // "elsewhere" appears in none of the expected texts, so a message built from the exception's
    // own path would fail the comparison.
    const auto archive = [](CArchiveException::Cause cause) {
        return std::make_exception_ptr(CArchiveException(cause, "elsewhere"));
    };
    const OpenFailureCase cases[] = {
        { "end of file", archive(CArchiveException::endOfFile), "Unexpected file format." },
        { "bad index", archive(CArchiveException::badIndex), "Unexpected file format." },
        { "bad class", archive(CArchiveException::badClass), "Unexpected file format." },
        { "bad schema", archive(CArchiveException::badSchema), "Unexpected file format." },
        { "generic archive error", archive(CArchiveException::genericException), "Failed to open document." },
        { "out of memory", std::make_exception_ptr(std::bad_alloc()), "Failed to open document." },
        // The message names the document, not whatever path the exception carries.
        { "file error", std::make_exception_ptr(CFileException(CFileException::hardIO, "elsewhere")),
          "A hardware I/O error was reported while accessing %1." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        CBytesDoc doc;
        doc.m_failure = c.failure;
        EXPECT_FALSE(doc.OnOpenDocument(path));
        std::string expected = c.expected;
        // Patterns without %1 are used as they stand. The test for npos is needed because replace
        // throws out_of_range for a position past the end.
        if (const auto pos = expected.find("%1"); pos != std::string::npos)
            expected.replace(pos, 2, path);
        // ASSERT, not EXPECT, because the next lines index messages[0], which does not exist when
        // nothing was reported.
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, expected);
        EXPECT_EQ(EffectiveIcon(ui.messages[0].type), MB_ICONEXCLAMATION);
        // Asks for the text directly with the same exception, which ties the message that was
        // shown to the one OpenFailureMessage returns.
        EXPECT_EQ(CDocument::OpenFailureMessage(c.failure, path), expected);
    }
}

TEST(DocumentOpenTest, MissingFileNamesTheFullPath)
{
    TempDir dir;
    RecordingUi ui;
    CBytesDoc doc;
    // The folder sub is missing as well, yet an open reports just the file as not found. A save
    // into a missing folder gets a message that names the folder.
    const std::string path = dir / "sub/missing.lgf";
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.m_nSerializeCalls, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, path + " was not found.");
}

// Runs in another current folder for its lifetime.
class CurrentFolder
{
public:
    // The member initializer runs before the body, so the old folder is remembered before it is
    // left.
    explicit CurrentFolder(const fs::path& folder) : m_previous(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

TEST(DocumentOpenTest, MessagesNameTheFullPathOfARelativeName)
{
    TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // TempDir's destructor runs.
    CurrentFolder inside(dir.path());
    // Read back from the system rather than taken from dir.path(), because the current folder is
    // reported with symbolic links resolved and may be spelled differently.
    const std::string folder = fs::current_path().string();
    RecordingUi ui;
    CBytesDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument("missing.lgf"));
    // The folder sub does not exist, so the dots have to be removed from the name as text:
    // "./sub/../other.lgf" becomes folder + "/other.lgf".
    EXPECT_FALSE(doc.OnOpenDocument("./sub/../other.lgf"));
    EXPECT_FALSE(doc.OnSaveDocument("nowhere/saved.lgf"));
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0].text, folder + "/missing.lgf was not found.");
    EXPECT_EQ(ui.messages[1].text, folder + "/other.lgf was not found.");
    EXPECT_EQ(ui.messages[2].text,
              folder + "/nowhere/saved.lgf could not be written: the folder " + folder + "/nowhere does not exist.");
}

TEST(DocumentSaveTest, SaveReplacesTheFileKeepsItsModeAndLeavesNoTemporary)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "d.bin";
    // Longer than the new content, so a save that wrote over the file in place without cutting it
    // would leave a tail after "new".
    WriteFileBytes(path, "old content that is longer");
    // 0640 is neither the 0600 of a temporary file nor the 0644 that a new file gets under umask
    // 022, so finding it afterwards means it was carried over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    CBytesDoc doc;
    doc.m_bytes = "new";
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> { "d.bin" });
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permission, set-id
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(DocumentSaveTest, NewFileGetsTheModeOfAnyNewFile)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "fresh.bin";
    // With a mask of 022 a new file gets 0666 & ~022 = 0644, whatever umask the tests were started
    // with. The result is kept in a variable so that the old mask is back before an ASSERT can
    // leave the test.
    const mode_t mask = ::umask(022);
    CBytesDoc doc;
    const bool saved = doc.OnSaveDocument(path);
    ::umask(mask);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u); // not the 0600 of a temporary file
}

struct SaveFailureCase
{
    const char* name;
    CFile::Op op;      // the operation that fails, when failure is null
    // An errno for the fault hook. 0 means that no hook is set and Serialize throws failure
    // instead, so the op in those rows is not used.
    int error;
    std::exception_ptr failure;
    const char* pattern; // %1 stands for the target path
};

TEST(DocumentSaveTest, FailedSaveLeavesTheOldFileAndTheFlag)
{
    const SaveFailureCase cases[] = {
        { "write", CFile::Op::write, ENOSPC, nullptr, "Disk full while accessing %1." },
        { "flush", CFile::Op::flush, EIO, nullptr, "A hardware I/O error was reported while accessing %1." },
        { "close", CFile::Op::close, EDQUOT, nullptr, "Disk full while accessing %1." },
        { "rename", CFile::Op::rename, EACCES, nullptr, "Access to %1 was denied." },
        { "archive error", CFile::Op::open, 0,
          std::make_exception_ptr(CArchiveException(CArchiveException::genericException)), "Failed to save document." },
        { "out of memory", CFile::Op::open, 0, std::make_exception_ptr(std::bad_alloc()), "Failed to save document." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingUi ui;
        FaultHookScope guard;
        const std::string path = dir / "d.bin";
        const std::string old = "the old document";
        WriteFileBytes(path, old);

        CBytesDoc doc;
        doc.m_bytes = std::string(100000, 'n'); // more than one archive buffer
        doc.m_failure = c.failure;
        doc.SetModifiedFlag(true);
        // The hook's result is the errno to inject, and 0 lets the operation go ahead. In the
        // "rename" row the open, write, flush and close therefore pass, and the rename alone fails
        // with EACCES.
        if (c.error)
            CFile::SetFaultHook([&](CFile::Op op, const std::string&) { return op == c.op ? c.error : 0; });

        EXPECT_FALSE(doc.OnSaveDocument(path));
        // The hook refers to this iteration's c, so it must be gone before the iteration ends.
        CFile::SetFaultHook({});

        // The old bytes must survive even a failed rename, which is possible only while the new
        // content is kept in a separate file until that step.
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> { "d.bin" });
        EXPECT_TRUE(doc.IsModified());
        std::string expected = c.pattern;
        if (const auto pos = expected.find("%1"); pos != std::string::npos)
            expected.replace(pos, 2, path);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, expected);
        EXPECT_EQ(EffectiveIcon(ui.messages[0].type), MB_ICONEXCLAMATION);
    }
}

TEST(DocumentSaveTest, SaveIntoAMissingFolderNamesTheTargetAndTheFolder)
{
    TempDir dir;
    RecordingUi ui;
    CBytesDoc doc;
    doc.SetModifiedFlag(true);
    // Three folders are missing here, and the message names the direct parent of the file, not the
    // first one that is absent.
    const std::string path = dir / "no/such/folder/d.bin";
    EXPECT_FALSE(doc.OnSaveDocument(path));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              path + " could not be written: the folder " + dir / "no/such/folder" + " does not exist.");
    // The failed save must not have created part of the folder chain on its way.
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// Only a regular file is a document: a folder, FIFO, device or socket is
// refused at once when opened or saved over, and nothing waits on it.
TEST(DocumentFileTypeTest, NonRegularFilesAreRefusedAtOnce)
{
    TempDir dir;
    const std::string folder = " is a folder, not a file.";
    const std::string notAFile = " is not a file but a FIFO, device or socket.";
    const struct
    {
        const char* name;
        std::function<bool(const std::string&)> make; // false: cannot be made here
        // A reference to one of the two strings above, which must therefore be declared before the
        // table and outlive it.
        const std::string& message;
    } cases[] = {
        { "folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, folder },
        { "FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, notAFile },
        // A device node like /dev/null; making one takes the superuser.
        { "device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
          notAFile },
        { "socket",
          [](const std::string& p) {
              const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              // sun_path is a small fixed array. A path that just fills it is turned down too,
              // because one byte must stay free for the terminating zero.
              if (p.size() >= sizeof address.sun_path)
                  return false;
              // copy adds no terminator; the zero after the path comes from the {} that cleared
              // the address.
              p.copy(address.sun_path, p.size());
              // bind creates the socket's entry in the folder, and the entry stays there after the
              // descriptor is closed, which is all this case needs.
              const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
              ::close(fd);
              return bound;
          },
          notAFile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".lgf");
        if (!c.make(path)) {
            // Without the needed privilege the device row is skipped. A folder, FIFO or socket
            // that cannot be made stops the test, so those rows cannot drop out unnoticed.
            ASSERT_EQ(std::string(c.name), "device") << "only a device node may need the superuser";
            continue;
        }
        RecordingUi ui;
        CBytesDoc opened;
        EXPECT_FALSE(opened.OnOpenDocument(path));
        CBytesDoc saved;
        saved.m_bytes = "content";
        saved.SetModifiedFlag(true);
        EXPECT_FALSE(saved.OnSaveDocument(path));
        EXPECT_TRUE(saved.IsModified());
        // One message from the open and one from the save, both with the same text.
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].text, path + c.message);
        EXPECT_EQ(ui.messages[1].text, path + c.message);
        struct stat st {};
        // lstat describes the entry itself. A save that renamed its temporary over the FIFO or
        // socket would leave a regular file here.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "replaced by a file";
    }
}

// Saving through a symbolic link writes the file it leads to, resolved at
// save time, and the link stays a link.
TEST(DocumentSaveTest, SaveThroughALinkWritesItsTargetAndKeepsTheLink)
{
    TempDir dir;
    RecordingUi ui;
    fs::create_directory(dir.path() / "real");
    const std::string target = dir / "real/trip.lgf";
    const std::string link = dir / "trip.lgf";
    WriteFileBytes(target, "old");
    // A relative link is resolved from the folder that holds it, not from the current folder, so
    // this one leads to dir/real/trip.lgf.
    fs::create_symlink("real/trip.lgf", link);

    CBytesDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(link));
    doc.m_bytes = "new";
    EXPECT_TRUE(doc.OnSaveDocument(link));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "new");
    // Looks beside the target, not beside the link, for a temporary that was left behind.
    EXPECT_EQ(FolderEntries(dir.path() / "real"), std::vector<std::string> { "trip.lgf" });
    EXPECT_TRUE(ui.messages.empty());
}

// A document its user may not write is refused with the written message and
// keeps its bytes. The superuser may write anything: for it, a document
// without any write bit counts as read-only.
TEST(DocumentSaveTest, ReadOnlyDocumentIsRefusedAndKeepsItsBytes)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "trip.lgf";
    WriteFileBytes(path, "old");
    // 0444 still allows the open below. Renaming a file over another needs write permission on the
    // folder only, so this mode would not stop a replacement by itself; the refusal has to come
    // from looking at the document.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CBytesDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.m_bytes = "new";
    doc.SetModifiedFlag(true);

    EXPECT_FALSE(doc.OnSaveDocument(path));

    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Access to " + path + " was denied.");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> { "trip.lgf" });
}

// Another program wrote the document after it was read: Save asks before
// saving over it. No writes nothing and keeps the flag; Yes saves, and the
// next save asks no more.
TEST(DocumentSaveTest, SaveAsksBeforeOverwritingAnotherProgramsVersion)
{
    for (const int answer : { IDNO, IDYES }) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TempDir dir;
        RecordingUi ui;
        const std::string path = dir / "trip.lgf";
        WriteFileBytes(path, "first");
        CBytesDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        doc.m_bytes = "ours";
        doc.SetModifiedFlag(true);
        // The length changes as well, from 5 to 19 bytes, so the two versions differ in more than
        // a timestamp, which could be the same for two quick writes.
        WriteFileBytes(path, "the other program's");

        // Queued before the save, since the question is asked and answered inside OnSaveDocument.
        ui.answers.push_back(answer);
        const bool saved = doc.OnSaveDocument(path);

        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, path + " was changed by another program since it was opened. Save over it?");
        // The type also carries icon and default button bits; the mask leaves the set of buttons
        // alone.
        EXPECT_EQ(ui.messages[0].type & MB_TYPEMASK, static_cast<unsigned>(MB_YESNO));
        EXPECT_EQ(saved, answer == IDYES);
        EXPECT_EQ(doc.IsModified(), answer != IDYES);
        EXPECT_EQ(ReadFileBytes(path), answer == IDYES ? "ours" : "the other program's");
        if (answer == IDYES) {
            doc.m_bytes = "ours again";
            EXPECT_TRUE(doc.OnSaveDocument(path));
            EXPECT_EQ(ui.messages.size(), 1u) << "our own save is no other program's";
        }
    }
}

// A save waits for the document's lock, and gives up with a message when
// another program keeps it too long.
TEST(DocumentSaveTest, SaveWaitsForTheLockAndGivesUpAfterItsTime)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "trip.lgf";
    WriteFileBytes(path, "old");
    // The holder is a second document in the same process, so the lock must also exclude holders
    // within one process. Record locks owned by a process would not do that.
    CBytesDoc holder;
    ASSERT_EQ(holder.LockForEditing(path), CFileLock::Result::locked);
    ::setenv("LUMIGROVE_LOCK_TIMEOUT_MS", "100", 1);
    // The 100 ms set above replace the default of ten seconds, which the save would otherwise
    // spend waiting here.
    CBytesDoc doc;
    doc.m_bytes = "new";
    const bool saved = doc.OnSaveDocument(path);
    ::unsetenv("LUMIGROVE_LOCK_TIMEOUT_MS");

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(path), "old");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, path + " is being changed by another program. Try again when it has finished.");

    // Once the lock is free the same document saves with no further preparation, so giving up has
    // left nothing behind that blocks a retry.
    holder.ReleaseLock();
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadFileBytes(path), "new");
}

// Restores the lock variable the test found, set or not.
class LockTimeoutVariable
{
public:
    LockTimeoutVariable()
    {
        // The value is copied into a string because a later setenv may invalidate the pointer that
        // getenv returned.
        if (const char* value = std::getenv(CFileLock::kTimeoutVariable))
            m_previous = value;
    }
    ~LockTimeoutVariable()
    {
        // An empty optional means the variable was not set, which is kept apart from a variable
        // set to an empty string.
        if (m_previous)
            ::setenv(CFileLock::kTimeoutVariable, m_previous->c_str(), 1);
        else
            ::unsetenv(CFileLock::kTimeoutVariable);
    }
    // Null removes the variable; an empty string sets it to nothing.
    void Set(const char* value)
    {
        if (value)
            ::setenv(CFileLock::kTimeoutVariable, value, 1);
        else
            ::unsetenv(CFileLock::kTimeoutVariable);
    }

private:
    std::optional<std::string> m_previous;
};

// LUMIGROVE_LOCK_TIMEOUT_MS is digits alone; a number too large for the
// clock's arithmetic means the longest wait, and anything else is refused
// with the variable named rather than taken for the default.
TEST(FileLockTest, TheTimeoutVariableIsReadStrictly)
{
    using std::chrono::milliseconds;
    // 30 days of 86400000 ms make 2592000000. The rows at that number and one above it both give
    // this limit, and so does the longest row of nines, which does not fit in 64 bits and so must
    // not be taken for a malformed number.
    const milliseconds longest(2592000000); // thirty days
    const struct
    {
        const char* value; // nullptr: not set
        std::optional<milliseconds> timeout; // nullopt: refused
    } cases[] = {
        { nullptr, milliseconds(10000) },
        { "", milliseconds(10000) },
        { "0", milliseconds(0) },
        { "250", milliseconds(250) },
        { "007", milliseconds(7) },
        { "2592000000", longest },
        { "2592000001", longest },
        { "9999999999999", longest },
        { "99999999999999999999999999999999", longest },
        { "garbage", std::nullopt },
        { "-5", std::nullopt },
        { "+5", std::nullopt },
        { " 100", std::nullopt },
        { "100 ", std::nullopt },
        { "1.5", std::nullopt },
        { "1e3", std::nullopt },
        { "0x10", std::nullopt },
        { "10ms", std::nullopt },
    };
    LockTimeoutVariable variable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : "not set");
        variable.Set(c.value);
        if (c.timeout) {
            EXPECT_EQ(CFileLock::DefaultTimeout(), *c.timeout);
            continue;
        }
        try {
            CFileLock::DefaultTimeout();
            ADD_FAILURE() << "taken";
        } catch (const CSettingException& e) {
            // c.value cannot be null here: the one row without a value expects a timeout and has
            // already continued the loop.
            EXPECT_EQ(std::string(e.what()), std::string("LUMIGROVE_LOCK_TIMEOUT_MS is '") + c.value +
                                                 "': it takes a whole number of milliseconds, such as 10000.");
        }
    }
}

// A huge wait is a long wait: the lock is taken once its holder lets go,
// not given up at once.
TEST(FileLockTest, AHugeTimeoutWaitsForTheLock)
{
    TempDir dir;
    const std::string path = dir / "trip.lgf";
    WriteFileBytes(path, "old");
    CFileLock holder;
    // Nobody else holds the lock yet, so a wait of zero is enough to take it.
    ASSERT_EQ(holder.Acquire(path, std::chrono::milliseconds(0)), CFileLock::Result::locked);
    LockTimeoutVariable variable;
    variable.Set("9999999999999");
    // Lets go after 200 ms, while the main thread is waiting. If adding the huge timeout to the
    // clock overflowed into the past, Acquire would give up before that.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.Release();
    });
    CFileLock waiter;
    const CFileLock::Result result = waiter.Acquire(path, CFileLock::DefaultTimeout());
    // Joined before anything is checked: the thread uses holder, and destroying a thread that is
    // still joinable ends the program.
    release.join();
    EXPECT_EQ(result, CFileLock::Result::locked);
}

// The temporaries of saves that were killed are swept up by the next save
// of the same document; other files that look alike stay.
TEST(DocumentSaveTest, NextSaveSweepsUpWhatKilledSavesLeft)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "trip.lgf";
    WriteFileBytes(path, "old");
    // A leftover is named with a dot, the document's name, the marker and six characters. Below,
    // "toolong" has seven, .other.lgf belongs to another document and trip.lgf.bak lacks the
    // marker.
    for (const char* name : { ".trip.lgf.lumigrove-save-a1B2c3", ".trip.lgf.lumigrove-save-zzzzzz" })
        WriteFileBytes(dir / name, "half a save");
    for (const char* name : { ".other.lgf.lumigrove-save-a1B2c3", ".trip.lgf.lumigrove-save-toolong", "trip.lgf.bak" })
        WriteFileBytes(dir / name, "keep");

    CBytesDoc doc;
    doc.m_bytes = "new";
    ASSERT_TRUE(doc.OnSaveDocument(path));

    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string> { ".other.lgf.lumigrove-save-a1B2c3",
                                                                     ".trip.lgf.lumigrove-save-toolong", "trip.lgf",
                                                                     "trip.lgf.bak" }));
}

// Records what each view is told, and may drop itself from the document
// while being told.
struct ListeningView : CView
{
    // Registers itself, so the order in which views are constructed is the order in which they
    // join the document.
    explicit ListeningView(CDocument& doc, bool removeSelf = false) : m_doc(doc), m_bRemoveSelf(removeSelf)
    {
        doc.AddView(this);
    }
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override
    {
        // Both vectors grow by one entry in each call, so equal indexes describe the same
        // notification.
        hints.push_back(lHint);
        senders.push_back(pSender);
        EXPECT_EQ(pHint, nullptr);
        // Changes the document's list of views while UpdateAllViews is going through it. In the
        // test the first view does this, so a loop that lost its place would skip the second.
        if (m_bRemoveSelf)
            m_doc.RemoveView(this);
    }
    CDocument& m_doc;
    bool m_bRemoveSelf;
    std::vector<long> hints;
    std::vector<CView*> senders;
};

TEST(DocumentViewsTest, EveryViewButTheSenderIsToldSynchronously)
{
    CBytesDoc doc;
    ListeningView first(doc, true), second(doc), third(doc);
    doc.AddView(&second); // registering twice does not tell it twice

    doc.UpdateAllViews(nullptr, 7);
    EXPECT_EQ(first.hints, std::vector<long> { 7 });
    EXPECT_EQ(second.hints, std::vector<long> { 7 });
    EXPECT_EQ(third.hints, std::vector<long> { 7 });

    // first removed itself; a sender is skipped.
    struct SenderCheck : CView
    {
        void OnUpdate(CView*, long, CObject*) override { ADD_FAILURE() << "sender was told"; }
    } sender;
    doc.AddView(&sender);
    doc.UpdateAllViews(&sender, 1);
    EXPECT_EQ(first.hints, std::vector<long> { 7 });
    EXPECT_EQ(second.hints, (std::vector<long> { 7, 1 }));
    // The null comes from the first update, which had no sender, and the second entry shows that
    // the sender is passed on to the other views.
    EXPECT_EQ(second.senders, (std::vector<CView*> { nullptr, &sender }));
}

} // namespace
