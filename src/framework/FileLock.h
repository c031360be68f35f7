#pragma once

#include <chrono>
#include <string>

// An exclusive advisory lock on a document, held by every program of ours
// from reading a document it changes to the end of its save, so that two of
// them never lose each other's edits. It locks the file itself (no lock file
// is made) and follows it through the rename of a save: after the lock is
// taken, the path must still name the locked file, or it is taken again on
// the file that replaced it.
class CFileLock
{
public:
    CFileLock() = default;
    ~CFileLock() { Release(); }

    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    enum class Result { locked, noFile, timedOut };
    // What the path must be: a document's file, or a folder that a run
    // writes into as a whole (an exported site).
    enum class Kind { file, folder };

    // Waits up to timeout for the lock on the file (or folder) at path. A
    // path where none is yet gives noFile (nothing to lose there); any
    // other failure to open it throws CFileException. Opening never blocks,
    // not even on a FIFO.
    Result Acquire(const std::string& path, std::chrono::milliseconds timeout, Kind kind = Kind::file);
    void Release() noexcept;

    bool IsHeld() const { return m_fd >= 0; }
    const std::string& GetPath() const { return m_strPath; }

    // How long our programs wait for each other: kDefaultTimeout, or the
    // whole number of milliseconds in LUMIGROVE_LOCK_TIMEOUT_MS (digits
    // only; 0 does not wait; an empty value counts as not set). A number
    // above kMaxTimeout means kMaxTimeout. Anything else throws
    // CSettingException naming the variable.
    static std::chrono::milliseconds DefaultTimeout();
    static constexpr const char* kTimeoutVariable = "LUMIGROVE_LOCK_TIMEOUT_MS";
    // A save of the largest documents takes well under a second; ten give
    // a slow disk room.
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(10);
    // Thirty days: longer than anyone waits for a save, and so far below
    // what steady_clock's 64-bit nanoseconds can add to the current time
    // (some 292 years) that the deadline never overflows.
    static constexpr std::chrono::milliseconds kMaxTimeout = std::chrono::hours(24 * 30);

private:
    int m_fd = -1;
    std::string m_strPath;
};
