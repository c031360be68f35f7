#include "framework/FileLock.h"

#include "framework/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

std::chrono::milliseconds CFileLock::DefaultTimeout()
{
    // The variable lets scripts and tests choose. Empty is how a shell
    // clears one for a single command, so it counts as not set.
    const char* value = std::getenv(kTimeoutVariable);
    if (!value || !*value)
        return kDefaultTimeout;
    const std::string_view text(value);
    if (text.find_first_not_of("0123456789") != std::string_view::npos) {
        throw CSettingException(std::string(kTimeoutVariable) + " is '" + std::string(text) +
                                "': it takes a whole number of milliseconds, such as 10000.");
    }
    // Digits past the limit only keep it there, so no length overflows.
    std::chrono::milliseconds::rep ms = 0;
    for (const char digit : text)
        ms = std::min(ms * 10 + (digit - '0'), kMaxTimeout.count());
    return std::chrono::milliseconds(ms);
}

CFileLock::Result CFileLock::Acquire(const std::string& path, std::chrono::milliseconds timeout, Kind kind)
{
    Release();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Opening a device can have effects of its own: look first.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !(kind == Kind::folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
            if (kind == Kind::folder)
                throw CFileException::FromErrno(ENOTDIR, path);
            throw CFileException::NotAFile(path, st.st_mode);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (kind == Kind::folder ? O_DIRECTORY : 0));
        if (fd < 0) {
            if (errno == ENOENT)
                return Result::noFile;
            throw CFileException::FromErrno(errno, path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A save renames a new file over the path: the lock just taken
            // may be on the file it replaced.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                m_fd = fd;
                m_strPath = path;
                return Result::locked;
            }
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK && err != EINTR)
            throw CFileException::FromErrno(err, path);
        if (std::chrono::steady_clock::now() >= deadline)
            return Result::timedOut;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

void CFileLock::Release() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the last descriptor releases the lock
        m_fd = -1;
    }
    m_strPath.clear();
}
