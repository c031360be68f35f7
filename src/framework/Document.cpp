#include "Document.h"

#include "Archive.h"
#include "Exceptions.h"
#include "File.h"
#include "UiServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Permissions a new file would get, so a save does not narrow them to the
// 0600 of a temporary file.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes the temporary file in the target's folder, so the final rename
// never crosses file systems.
void CreateTemporaryBeside(CFile& file, const std::string& target, std::string& tempPath)
{
    std::string pattern = FolderOf(target) + "/." + FileNameOf(target) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        throw CFileException::FromErrno(errno, target);
    tempPath.assign(buffer.data());

    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    (void)::fchmod(fd, mode);
    file.Attach(fd, tempPath);
}

// File messages name the file by its full path, however the caller spelled
// it (a name typed on the command line is relative to the current folder).
std::string FullPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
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

void CDocument::SetPathName(const std::string& path)
{
    m_strPathName = path;
    m_strTitle = FileNameOf(path);
}

void CDocument::AddView(CView* pView)
{
    if (std::find(m_viewList.begin(), m_viewList.end(), pView) == m_viewList.end())
        m_viewList.push_back(pView);
}

void CDocument::RemoveView(CView* pView)
{
    m_viewList.erase(std::remove(m_viewList.begin(), m_viewList.end(), pView), m_viewList.end());
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, CObject* pHint)
{
    // A view may open or close another while being told; walk a copy.
    const std::vector<CView*> views = m_viewList;
    for (CView* pView : views) {
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

std::string CDocument::OpenFailureMessage(const std::exception_ptr& error, const std::string& path)
{
    try {
        std::rethrow_exception(error);
    } catch (const CFileException& e) {
        return CFileException::MessageFor(e.m_cause, FullPath(path));
    } catch (const CArchiveException& e) {
        switch (e.m_cause) {
        case CArchiveException::endOfFile:
        case CArchiveException::badIndex:
        case CArchiveException::badClass:
        case CArchiveException::badSchema:
            return "Unexpected file format.";
        default:
            return "Failed to open document.";
        }
    } catch (...) {
        return "Failed to open document.";
    }
}

std::string CDocument::SaveFailureMessage(const std::exception_ptr& error, const std::string& path)
{
    try {
        std::rethrow_exception(error);
    } catch (const CFileException& e) {
        return CFileException::MessageFor(e.m_cause, FullPath(path));
    } catch (...) {
        return "Failed to save document.";
    }
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        SetModifiedFlag(true);
        if (file.GetLength() != 0) {
            CArchive ar(&file, CArchive::load);
            Serialize(ar);
        }
        file.Close();
    } catch (...) {
        AfxMessageBox(OpenFailureMessage(std::current_exception(), path), MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    std::string tempPath;
    try {
        CFile file;
        CreateTemporaryBeside(file, path, tempPath);
        {
            CArchive ar(&file, CArchive::store);
            Serialize(ar);
            ar.Close();
        }
        file.Flush();
        file.Close();
        CFile::Rename(tempPath, path);
        tempPath.clear();
        SyncFolder(path);
    } catch (...) {
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
        AfxMessageBox(SaveFailureMessage(std::current_exception(), path), MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}
