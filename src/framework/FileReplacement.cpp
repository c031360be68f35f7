#include "FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest file name most file systems take (NAME_MAX).
constexpr std::size_t kMaxName = 255;

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.XXXXXX" beside the target, the name shortened where needed so that
// a long but valid target name still gets a temporary file; a target name
// that is itself too long then fails at the rename, against the target.
std::string TemporaryPattern(const std::string& target)
{
    static constexpr std::size_t kExtra = 1 + 7; // "." and ".XXXXXX"
    std::string name = FileNameOf(target);
    if (name.size() > kMaxName - kExtra)
        name.resize(kMaxName - kExtra);
    const std::string folder = FolderOf(target);
    return (folder == "/" ? std::string() : folder) + "/." + name + ".XXXXXX";
}

void SyncFolder(const std::string& path)
{
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CFileReplacement::CFileReplacement(std::string target)
    : m_strTarget(std::move(target))
{
    struct stat st {};
    const unsigned mode = ::lstat(m_strTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                              ? static_cast<unsigned>(st.st_mode & 07777)
                              : CFile::NewFileMode();
    std::string name = TemporaryPattern(m_strTarget);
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

void CFileReplacement::Discard() noexcept
{
    m_file.Abort();
    if (!m_strTemporary.empty()) {
        ::unlink(m_strTemporary.c_str());
        m_strTemporary.clear();
    }
}
