#include "framework/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest file name most file systems take (NAME_MAX).
constexpr std::size_t kMaxName = 255;

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view kUnique = "XXXXXX";

// The name of the temporary without its unique end: ".NAME.TAG", the name
// shortened where needed so that a long but valid target name still gets a
// temporary file; a target name that is itself too long then fails at the
// rename, against the target.
std::string TemporaryPrefix(const std::string& target, std::string_view tag)
{
    const std::size_t extra = 2 + tag.size() + kUnique.size(); // the dots, the tag and the unique end
    std::string name = FileNameOf(target);
    if (name.size() + extra > kMaxName)
        name.resize(kMaxName > extra ? kMaxName - extra : 0);
    return "." + name + "." + std::string(tag);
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
    const std::string folder = CFile::FolderOf(m_strTarget);
    std::string name = (folder == "/" ? std::string() : folder) + "/" + TemporaryPrefix(m_strTarget, tag) +
                       std::string(kUnique);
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
        if (durable)
            m_file.Flush();
        m_file.Close();
        CFile::Rename(m_strTemporary, m_strTarget);
    } catch (...) {
        Discard();
        throw;
    }
    m_strTemporary.clear();
    if (durable)
        SyncFolder(m_strTarget);
}

void CFileReplacement::RemoveLeftovers(const std::string& target, std::string_view tag)
{
    const std::string folder = CFile::FolderOf(target);
    const std::string prefix = TemporaryPrefix(target, tag);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kUnique.size() || !name.starts_with(prefix))
            continue;
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

void CFileReplacement::Discard() noexcept
{
    m_file.Abort();
    if (!m_strTemporary.empty()) {
        ::unlink(m_strTemporary.c_str());
        m_strTemporary.clear();
    }
}
