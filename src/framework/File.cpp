#include "framework/File.h"

#include "framework/Paths.h"

#include "framework/Exceptions.h"
#include "framework/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A function-local static is constructed on first use, so the hook can be set even during the
// start-up of other static objects.
CFile::FaultHook& Hook()
{
    static CFile::FaultHook hook;
    return hook;
}

// Making a file in a folder that does not exist fails with ENOENT, which
// would read as if the file were what is missing: name the folder instead.
CFileException CreateFailure(int err, const std::string& path)
{
    struct stat st {};
    if (err == ENOENT && ::stat(CFile::FolderOf(path).c_str(), &st) != 0 && errno == ENOENT)
        return CFileException(CFileException::folderNotFound, path, err);
    return CFileException::FromErrno(err, path);
}

} // namespace

std::string CFile::FolderOf(const std::string& path)
{
    const std::string_view folder = FolderPart(path, '/');
    if (!folder.empty())
        return std::string(folder);
    return path.starts_with('/') ? "/" : ".";
}

// The assignment takes no lock, so set or clear the hook while no other thread is using a CFile.
void CFile::SetFaultHook(FaultHook hook)
{
    Hook() = std::move(hook);
}

int CFile::InjectedFault(Op op, const std::string& path)
{
    auto& hook = Hook();
    if (!hook)
        return 0;
    // Files may be finished on another thread than the one writing them:
    // the hook sees one call at a time.
    static std::mutex calling;
    // The mutex is not recursive: a hook that itself performs a hooked CFile operation would
    // deadlock here.
    const std::lock_guard lock(calling);
    return hook(op, path);
}

unsigned CFile::NewFileMode()
{
    return 0666u & ~StartingUmask();
}

unsigned CFile::StartingUmask()
{
    // The umask can only be read by setting it and setting it back; a file
    // another thread created in between would get the wrong permissions.
    // The program never changes it, so it is read once, while the program
    // starts (below), before it has threads.
    static const unsigned mask = [] {
        const mode_t was = ::umask(0);
        ::umask(was);
        return static_cast<unsigned>(was);
    }();
    return mask;
}

namespace {
// Taken while the program starts: static initialisation runs before main,
// on one thread.
[[maybe_unused]] const unsigned g_startingUmask = CFile::StartingUmask();
} // namespace

CFile::CFile(const std::string& path, unsigned flags)
{
    Open(path, flags);
}

CFile::CFile(CFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_strFileName(std::move(other.m_strFileName)),
      m_strTemporary(std::move(other.m_strTemporary))
{
}

CFile& CFile::operator=(CFile&& other) noexcept
{
    if (this != &other) {
        Abort();
        m_fd = std::exchange(other.m_fd, -1);
        m_strFileName = std::move(other.m_strFileName);
        m_strTemporary = std::move(other.m_strTemporary);
    }
    return *this;
}

// Closes without reporting, as a destructor must not throw. Call Close first when a late write
// error matters.
CFile::~CFile()
{
    Abort();
}

void CFile::Open(const std::string& path, unsigned flags)
{
    Abort();
    m_strFileName = path;
    if (const int err = InjectedFault(Op::open, path))
        throw CFileException::FromErrno(err, path);

    // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever;
    // on a regular file the flag changes nothing.
    int oflags = O_CLOEXEC | O_NONBLOCK;
    if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & modeCreate)
        oflags |= O_CREAT | O_TRUNC;

    int fd;
    do {
        fd = ::open(path.c_str(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Writing to a folder, or to a FIFO nobody reads, fails before the
        // type could be checked: say what the path is instead.
        const int err = errno;
        struct stat st {};
        if ((err == EISDIR || err == ENXIO) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw CFileException::NotAFile(path, st.st_mode, err);
        throw (flags & modeCreate) ? CreateFailure(err, path) : CFileException::FromErrno(err, path);
    }

    // A folder, FIFO or device opens on POSIX; none is a file of ours.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw CFileException::FromErrno(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw CFileException::NotAFile(path, st.st_mode);
    }
    m_fd = fd;
}

void CFile::FillUnique(std::string& pattern)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::minstd_rand random(static_cast<unsigned>(std::random_device {}()) ^
                                                static_cast<unsigned>(::getpid()));
    for (std::size_t i = pattern.size() - kUniqueLength; i < pattern.size(); ++i)
        pattern[i] = kLetters[random() % (sizeof kLetters - 1)];
}

void CFile::CreateUnique(std::string& pattern, const std::string& reportAs, unsigned mode)
{
    Abort();
    if (const int err = InjectedFault(Op::open, reportAs))
        throw CFileException::FromErrno(err, reportAs);
    OpenUnique(pattern, reportAs, mode, false);
}

void CFile::OpenUnique(std::string& pattern, const std::string& reportAs, unsigned mode, bool held)
{
    static constexpr std::string_view kPlaceholder = "XXXXXX";
    static_assert(kPlaceholder.size() == kUniqueLength);
    if (!pattern.ends_with(kPlaceholder))
        throw CFileException::FromErrno(EINVAL, reportAs);
    const std::string unfilled = pattern;
    for (int tries = 0;; ++tries) {
        // Created with its final permissions (less the umask), so most files
        // need no chmod afterwards; mkostemp would make every one 0600.
        int fd = -1;
        for (int attempt = 0; attempt < 100; ++attempt) {
            pattern = unfilled;
            FillUnique(pattern);
            do {
                fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(mode & 0777));
            } while (fd < 0 && errno == EINTR);
            if (fd >= 0 || errno != EEXIST)
                break;
        }
        if (fd < 0)
            throw CreateFailure(errno, reportAs);
        if (held) {
            // Held from here on. A sweep that came between the open and the
            // hold took the file for a killed writer's and removed it: then
            // it is made again.
            const bool hold = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            const int holdError = errno;
            struct stat st {};
            const bool swept = hold ? ::fstat(fd, &st) == 0 && st.st_nlink == 0 : holdError == EWOULDBLOCK;
            if (swept && tries < 10) {
                ::close(fd);
                continue;
            }
        }
        if ((mode & 07777 & NewFileMode()) != (mode & 07777))
            (void)::fchmod(fd, static_cast<mode_t>(mode & 07777));
        m_fd = fd;
        m_strFileName = pattern;
        return;
    }
}

bool CFile::WriteNewFile(const std::string& path, const void* data, std::size_t size)
{
    CFile file;
    file.StartNewFile(path, data, size);
    return file.FinishNewFile(nullptr, Placing::create);
}

namespace {

// Whether a file can be linked by its descriptor: through /proc, which a
// process without privileges may do, where AT_EMPTY_PATH may not.
bool CanLinkDescriptors()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

void CFile::StartNewFile(const std::string& path, const void* data, std::size_t size, int folderFd)
{
    static_assert(kCurrentFolder == AT_FDCWD);
    Abort();
    m_strFileName = path;
    if (const int err = InjectedFault(Op::open, path))
        throw CFileException::FromErrno(err, path);
    const unsigned permissions = NewFileMode();
    int fd = -1;
    if (CanLinkDescriptors()) {
        // The folder of the file: the one open, or the path's own.
        const std::string folder = folderFd == kCurrentFolder ? FolderOf(path) : ".";
        do {
            fd = ::openat(folderFd, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          static_cast<mode_t>(permissions & 0777));
        } while (fd < 0 && errno == EINTR);
        // Where the file system or the system cannot make a file without
        // a name, it gets a temporary one instead.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw CreateFailure(errno, path);
    }
    if (fd >= 0) {
        m_fd = fd;
    } else {
        std::string temporary = CFileReplacement::TemporaryPattern(path, CFileReplacement::kNewFileTag);
        OpenUnique(temporary, path, permissions, true);
        m_strTemporary = std::move(temporary);
        m_strFileName = path;
    }
    try {
        Write(data, size);
    } catch (...) {
        Abort();
        throw;
    }
}

void CFile::LinkOver()
{
    // The file goes in under a temporary name beside its own and is renamed
    // over what stands there. A sweep may take the temporary for a killed
    // run's in between: the file, still open, goes in again.
    const std::string self = DescriptorPath(m_fd);
    const std::string unfilled = CFileReplacement::TemporaryPattern(m_strFileName, CFileReplacement::kNewFileTag);
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = unfilled;
        FillUnique(temporary);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            err = errno;
            if (err == EEXIST)
                continue;
            break;
        }
        if (std::rename(temporary.c_str(), m_strFileName.c_str()) == 0)
            return;
        err = errno;
        if (err != ENOENT || ::access(temporary.c_str(), F_OK) == 0) {
            ::unlink(temporary.c_str());
            break;
        }
    }
    throw CFileException::FromErrno(err, m_strFileName);
}

void CFile::NameNewFile(Placing placing, int folderFd, const char* name)
{
    if (const int err = InjectedFault(Op::rename, m_strFileName))
        throw CFileException::FromErrno(err, m_strFileName);
    if (!m_strTemporary.empty()) {
        // Closed first: a file renamed into place is complete.
        Close();
        if (placing == Placing::create) {
            // A second name, then the temporary one gone: link fails where
            // something stands, as rename would not.
            if (::link(m_strTemporary.c_str(), m_strFileName.c_str()) != 0)
                throw CFileException::FromErrno(errno, m_strFileName);
            ::unlink(m_strTemporary.c_str());
        } else if (std::rename(m_strTemporary.c_str(), m_strFileName.c_str()) != 0) {
            throw CFileException::FromErrno(errno, m_strFileName);
        }
        m_strTemporary.clear();
        return;
    }
    const std::string self = DescriptorPath(m_fd);
    if (::linkat(AT_FDCWD, self.c_str(), folderFd, name ? name : m_strFileName.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    if (errno != EEXIST || placing == Placing::create)
        throw CFileException::FromErrno(errno, m_strFileName);
    // Something came to stand at the name meanwhile: it is replaced.
    LinkOver();
}

bool CFile::FinishNewFile(struct stat* written, Placing placing, int folderFd, const char* name)
{
    try {
        NameNewFile(placing, folderFd, name);
    } catch (const CFileException& e) {
        Abort();
        if (e.m_lOsError == EEXIST && placing == Placing::create)
            return false;
        throw;
    }
    // From here the file has its name: a failure takes it away again.
    try {
        if (written) {
            if (m_fd >= 0 ? ::fstat(m_fd, written) != 0 : ::stat(m_strFileName.c_str(), written) != 0)
                throw CFileException::FromErrno(errno, m_strFileName);
        }
        Close();
    } catch (...) {
        Abort();
        ::unlink(m_strFileName.c_str());
        throw;
    }
    return true;
}

bool CFile::MayWrite(const std::string& path, unsigned mode)
{
    // The system would let the superuser through regardless, so the mode bits decide: 0444 & 0222
    // is 0 and gives false, 0644 gives true.
    if (::geteuid() == 0)
        return (mode & 0222) != 0;
    // AT_EACCESS checks the effective user, the one an actual open would use. Only EACCES counts
    // as a refusal; after another error, such as ENOENT, the answer is true and the write itself
    // has to report the problem.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// Takes ownership of fd, which Close, Abort or the destructor will close. Unlike Open, it does not
// check that this is a regular file.
void CFile::Attach(int fd, const std::string& path)
{
    Abort();
    m_fd = fd;
    m_strFileName = path;
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Cleared before closing so that no later call closes the same number again; by then another
    // thread may have been given it for a different file.
    m_fd = -1;
    const int injected = InjectedFault(Op::close, m_strFileName);
    // After EINTR, Linux has already released the descriptor, so this counts as closed and is not
    // retried.
    if (::close(fd) != 0 && errno != EINTR)
        throw CFileException::FromErrno(errno, m_strFileName);
    // Thrown only after the real close, so an injected failure does not leak the descriptor.
    if (injected)
        throw CFileException::FromErrno(injected, m_strFileName);
}

void CFile::Abort() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A new file begun under a temporary name and never given its own.
    if (!m_strTemporary.empty()) {
        ::unlink(m_strTemporary.c_str());
        m_strTemporary.clear();
    }
}

std::size_t CFile::Read(void* buffer, std::size_t count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_strFileName, EBADF);
    if (const int err = InjectedFault(Op::read, m_strFileName))
        throw CFileException::FromErrno(err, m_strFileName);
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException::FromErrno(errno, m_strFileName);
        }
        // A read of 0 bytes is the end of the file; a short but non-zero read just goes round the
        // loop again.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, std::size_t count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_strFileName, EBADF);
    if (const int err = InjectedFault(Op::write, m_strFileName))
        throw CFileException::FromErrno(err, m_strFileName);
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException::FromErrno(errno, m_strFileName);
        }
        // Treated as a full disk, since carrying on without progress could loop for ever.
        if (n == 0)
            throw CFileException::FromErrno(ENOSPC, m_strFileName);
        done += static_cast<std::size_t>(n);
    }
}

// Does nothing on a closed file, whereas Read and Write throw there. EINVAL and EROFS are
// tolerated because fsync gives them for descriptors that do not support syncing.
void CFile::Flush()
{
    if (m_fd < 0)
        return;
    if (const int err = InjectedFault(Op::flush, m_strFileName))
        throw CFileException::FromErrno(err, m_strFileName);
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        throw CFileException::FromErrno(errno, m_strFileName);
}

std::uint64_t CFile::GetLength() const
{
    struct stat st {};
    // A closed file never reaches fstat, so errno would be stale; EBADF stands in for it.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        throw CFileException::FromErrno(m_fd < 0 ? EBADF : errno, m_strFileName);
    return static_cast<std::uint64_t>(st.st_size);
}

namespace {

FileIdentity IdentityFromStat(const struct stat& st)
{
    return { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
             static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
             static_cast<std::int64_t>(st.st_mtim.tv_nsec) };
}

} // namespace

// Asks the descriptor, so the answer stays with the open file even after a rename puts another one
// at its path. IdentityOf asks the path instead.
FileIdentity CFile::GetIdentity() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        throw CFileException::FromErrno(m_fd < 0 ? EBADF : errno, m_strFileName);
    return IdentityFromStat(st);
}

std::optional<FileIdentity> CFile::IdentityOf(const std::string& path)
{
    struct stat st {};
    // No value means that stat failed for whatever reason, not only that the file is missing.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdentityFromStat(st);
}

void CFile::Rename(const std::string& from, const std::string& to)
{
    if (const int err = InjectedFault(Op::rename, to))
        throw CFileException::FromErrno(err, to);
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw CFileException::FromErrno(errno, to);
}
