#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct stat;

// What tells one version of a file from another: the file a path names
// (device and inode) and what it holds (size and modification time).
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Told, before a new file whole in its temporary takes its name at target,
// what that file is (its size and modification time stay as they are once
// it is named), so that whoever keeps a list of the files it wrote can know
// the file afterwards, whenever the process is stopped. A CFileException it
// throws fails the writing: the file is dropped, and target keeps what it held.
using NamingNotice = std::function<void(const std::string& target, const FileIdentity& file)>;

// A file on disk. Every failure is a CFileException carrying the path the
// caller gave, so the command that started the work can tell the user once.
class CFile
{
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeCreate = 0x1000, // create, or empty an existing file
        shareDenyWrite = 0x0020,
    };

    // The operations a fault can be injected into (tests only); rename is
    // any call that puts a file in place under its name.
    enum class Op { open, read, write, flush, rename, close };

    CFile() = default;
    CFile(const std::string& path, unsigned flags);
    ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // An open file can be handed on, to be finished elsewhere.
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;

    // Only regular files open: a folder (isAFolder), FIFO, device or socket
    // (notAFile) is refused, and opening never waits, not even on a FIFO. A
    // file to be made in a folder that does not exist fails with
    // folderNotFound.
    void Open(const std::string& path, unsigned flags);
    // Adopts an already open descriptor.
    void Attach(int fd, const std::string& path);
    // Creates and opens for writing a new file named after pattern, whose
    // trailing "XXXXXX" becomes unique; pattern receives the name, mode its
    // permissions. Failure is reported against reportAs, the file the new
    // one is meant to replace.
    void CreateUnique(std::string& pattern, const std::string& reportAs, unsigned mode);
    void Close();
    // Closes without reporting anything; a new file not yet given its name
    // is dropped.
    void Abort() noexcept;

    // Reads up to count bytes; returns fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t count);
    // Stores all bytes or throws.
    void Write(const void* buffer, std::size_t count);
    // Pushes the written bytes to the device (fsync).
    void Flush();

    std::uint64_t GetLength() const;
    FileIdentity GetIdentity() const;
    // The identity of the file path names now (through symbolic links), if any.
    static std::optional<FileIdentity> IdentityOf(const std::string& path);
    const std::string& GetFilePath() const { return m_strFileName; }
    bool IsOpen() const { return m_fd >= 0; }

    // No folder open: a path is taken from the current folder (AT_FDCWD).
    // Many files made in one folder from the folder kept open spare the
    // system walking the folder's path for each.
    static constexpr int kCurrentFolder = -100;
    // Writes bytes to a new file at path in one go. False, with nothing
    // touched, when something already stands there; any other failure
    // leaves nothing behind and throws.
    static bool WriteNewFile(const std::string& path, const void* data, std::size_t size);
    // How a file begun by StartNewFile takes its name (FinishNewFile).
    enum class Placing {
        create,          // only where nothing stands: false, dropped, otherwise
        createOrReplace, // replacing what stands there, in one rename
    };
    // A file in two steps, which may be taken on different threads, so that
    // until the second ends path holds what it held before and never a part
    // of the bytes, whenever the process is stopped:
    // StartNewFile creates the file without a name in path's folder (or in
    // the folder open as folderFd, which must be path's) and writes its
    // bytes, leaving it open. Where the file system cannot make a file
    // without a name, it is made under a hidden temporary name, held while
    // written, that the next run sweeps up if this one is killed
    // (CFileReplacement::IsTemporaryName). Any failure leaves nothing and
    // throws.
    // FinishNewFile gives the file its name, as placing says; a file it
    // replaces (a link too, never written through) goes in one rename. Then
    // it gives the file's status (with written) and closes it. A failure
    // drops the file, or removes it again from path when it came after the
    // file got its name, and throws.
    void StartNewFile(const std::string& path, const void* data, std::size_t size, int folderFd = kCurrentFolder);
    // With a folder open as folderFd, name is the file's name in it (path's
    // folder kept open by the caller, as for StartNewFile).
    bool FinishNewFile(struct stat* written, Placing placing, int folderFd = kCurrentFolder,
                       const char* name = nullptr);

    // The permissions a file created now gets: 0666 less the umask.
    static unsigned NewFileMode();
    // The umask when the program started, taken before it had threads.
    static unsigned StartingUmask();
    // Whether the permissions of the existing file at path (mode) let us
    // write it. The superuser may write anything, so for it a file with no
    // write bit at all counts as read-only: someone made it so on purpose.
    static bool MayWrite(const std::string& path, unsigned mode);

    // The folder that holds path: everything before its last '/', "/" for
    // a name in the root, "." for a bare name.
    static std::string FolderOf(const std::string& path);

    // Renames a file, replacing the target; failure is reported against target.
    static void Rename(const std::string& from, const std::string& to);

    // Test seam: called before each operation; a non-zero result is taken as
    // the errno that operation fails with. Pass an empty function to clear.
    using FaultHook = std::function<int(Op, const std::string& path)>;
    static void SetFaultHook(FaultHook hook);

private:
    static int InjectedFault(Op op, const std::string& path);

    void NameNewFile(Placing placing, int folderFd, const char* name);
    void LinkOver();
    // The end of a temporary name that is made unique.
    static constexpr std::size_t kUniqueLength = 6;
    static void FillUnique(std::string& pattern);
    // held: the file is held (flock) while it is open, which tells a sweep
    // of temporaries that its writer is alive.
    void OpenUnique(std::string& pattern, const std::string& reportAs, unsigned mode, bool held);

    int m_fd = -1;
    std::string m_strFileName;
    // A new file begun under a temporary name, where the file system makes
    // none without a name (StartNewFile); empty otherwise.
    std::string m_strTemporary;
};
