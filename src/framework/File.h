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

    // The operations a fault can be injected into (tests only).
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
    void Abort() noexcept; // close without reporting anything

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

    // Creates a new file at path for writing, with mode less the umask; fails
    // (EEXIST) when anything stands there, a symbolic link included.
    // With a folder open as folderFd (not kCurrentFolder), the file made is
    // name in that folder, and path names it in messages: many files made in
    // one folder spare the system walking the folder's path for each.
    static constexpr int kCurrentFolder = -100; // AT_FDCWD
    void CreateNew(const std::string& path, unsigned mode, int folderFd = kCurrentFolder,
                   const char* name = nullptr);
    // Writes bytes to a new file at path in one go. False, with nothing
    // touched, when something already stands there; any other failure
    // removes the file begun (a later run would keep it half-written) and
    // throws.
    static bool WriteNewFile(const std::string& path, const void* data, std::size_t size);
    // WriteNewFile in two steps, which may be taken on different threads:
    // StartNewFile creates the file and writes its bytes, leaving it open
    // (false, with nothing touched, when something already stands there;
    // any other failure removes the file begun and throws); FinishNewFile
    // gives its status (with written) and closes it. A failure to finish
    // removes the file too, by the path it was made with, and throws.
    bool StartNewFile(const std::string& path, const void* data, std::size_t size, int folderFd = kCurrentFolder,
                      const char* name = nullptr);
    void FinishNewFile(struct stat* written);

    // The permissions a file created now gets: 0666 less the umask.
    static unsigned NewFileMode();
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

    int m_fd = -1;
    std::string m_strFileName;
};
