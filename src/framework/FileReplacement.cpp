#include "framework/FileReplacement.h"

#include "framework/Paths.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The longest file name most file systems take (NAME_MAX).
constexpr std::size_t kMaxName = 255;

constexpr std::string_view kUnique = "XXXXXX";

// The name of the temporary without its unique end: ".NAME.TAG", the name
// shortened where needed so that a long but valid target name still gets a
// temporary file; a target name that is itself too long then fails at the
// rename, against the target.
std::string TemporaryPrefix(const std::string& target, std::string_view tag)
{
    const std::size_t extra = 2 + tag.size() + kUnique.size(); // the dots, the tag and the unique end
    std::string name(FileNameOf(target));
    if (name.size() + extra > kMaxName)
        name.resize(kMaxName > extra ? kMaxName - extra : 0);
    return "." + name + "." + std::string(tag);
}

std::string InFolder(const std::string& folder, std::string_view name)
{
    return (folder == "/" ? std::string() : folder) + "/" + std::string(name);
}

void SyncFolder(const std::string& path)
{
    const int fd = ::open(CFile::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CFileReplacement::CFileReplacement(std::string target, std::string_view tag, std::optional<unsigned> targetMode)
    : m_strTarget(std::move(target))
{
    struct stat st {};
    if (!targetMode && ::lstat(m_strTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        targetMode = static_cast<unsigned>(st.st_mode);
    const unsigned mode = targetMode ? (*targetMode & 07777) : CFile::NewFileMode();
    std::string name = TemporaryPattern(m_strTarget, tag);
    m_file.CreateUnique(name, m_strTarget, mode);
    m_strTemporary = std::move(name);
}

CFileReplacement::~CFileReplacement()
{
    Discard();
}

void CFileReplacement::Commit(bool durable)
{
    try {
        // The order matters: bytes reach the device and close errors show up while the old file is
        // still untouched, and only then does the rename replace it.
        if (durable)
            m_file.Flush();
        m_file.Close();
        CFile::Rename(m_strTemporary, m_strTarget);
    } catch (...) {
        Discard();
        throw;
    }
    // The temporary name no longer exists; clearing it keeps the destructor from unlinking
    // whatever might later appear there.
    m_strTemporary.clear();
    if (durable)
        SyncFolder(m_strTarget);
}

std::string CFileReplacement::TemporaryPattern(const std::string& target, std::string_view tag)
{
    return InFolder(CFile::FolderOf(target), TemporaryPrefix(target, tag)) + std::string(kUnique);
}

bool CFileReplacement::IsTemporaryName(std::string_view name, std::string_view tag)
{
    // ".", a name of at least one byte, ".", the tag, then the unique end
    // of letters and digits.
    if (name.size() < 3 + tag.size() + kUnique.size() || name.front() != '.')
        return false;
    const std::string_view end = name.substr(name.size() - kUnique.size());
    const std::string_view before = name.substr(0, name.size() - kUnique.size());
    if (!before.ends_with(tag) || before[before.size() - tag.size() - 1] != '.')
        return false;
    for (const char c : end)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

void CFileReplacement::RemoveLeftover(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    // Its writer holds it until it is renamed or removed: a hold to be had
    // means the writer is gone. It is removed under the hold, and only
    // while the name still leads to the file held.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(path.c_str());
    ::close(fd);
}

void CFileReplacement::RemoveLeftoversIn(const std::string& folder, std::string_view tag)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryName(entry->d_name, tag))
            found.push_back(InFolder(folder, entry->d_name));
    ::closedir(dir);
    for (const std::string& path : found)
        RemoveLeftover(path);
}

void CFileReplacement::RemoveLeftovers(const std::string& target, std::string_view tag)
{
    const std::string folder = CFile::FolderOf(target);
    const std::string prefix = TemporaryPrefix(target, tag);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kUnique.size() && name.starts_with(prefix) && IsTemporaryName(name, tag))
            found.push_back(InFolder(folder, name));
    }
    ::closedir(dir);
    for (const std::string& path : found)
        RemoveLeftover(path);
}

// Can be called repeatedly: after the first call the file is closed and the name empty.
void CFileReplacement::Discard() noexcept
{
    m_file.Abort();
    if (!m_strTemporary.empty()) {
        ::unlink(m_strTemporary.c_str());
        m_strTemporary.clear();
    }
}
