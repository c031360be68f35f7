#include "framework/Document.h"

#include "framework/Paths.h"
#include "framework/AfxRes.h"
#include "framework/Archive.h"
#include "framework/DocTemplate.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileReplacement.h"
#include "framework/UiServices.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the temporary file of a save unmistakably as the document's own, so
// the next save can sweep up what a killed one left.
constexpr std::string_view kSaveTag = "lumigrove-save-";

// The file path leads to through any symbolic links, resolved now; path
// itself when it is no link (or names nothing yet).
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            throw CFileException::FromErrno(n < 0 ? errno : ENAMETOOLONG, path);
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/')
            target = std::string(FolderWithSeparator(path, '/')) + target;
        path = std::move(target);
    }
    throw CFileException::FromErrno(ELOOP, path);
}

// The casts hold because this table is dispatched only by CDocument::OnCmdMsg, with the document
// itself as target.
void OnFileSaveCmd(CCmdTarget& t) { static_cast<CDocument&>(t).OnFileSave(); }
void OnFileSaveAsCmd(CCmdTarget& t) { static_cast<CDocument&>(t).OnFileSaveAs(); }
void OnFileCloseCmd(CCmdTarget& t) { static_cast<CDocument&>(t).OnFileClose(); }

const CommandEntry kDocumentCommands[] = {
    { ID_FILE_CLOSE, &OnFileCloseCmd, nullptr },
    { ID_FILE_SAVE, &OnFileSaveCmd, nullptr },
    { ID_FILE_SAVE_AS, &OnFileSaveAsCmd, nullptr },
};

} // namespace

void CDocument::SetPathName(const std::string& path)
{
    m_strPathName = path;
    m_strTitle = std::string(FileNameOf(path));
}

void CDocument::AddView(CView* pView)
{
    // A view added twice would be told of each change twice. The list does not own its views.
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
    // Comes after DeleteContents, so the new document starts unmodified even if an override sets
    // the flag. The title is left as it was.
    SetModifiedFlag(false);
    return true;
}

// Rethrows the stored exception to sort it by type, so error must not be null.
std::string CDocument::OpenFailureMessage(const std::exception_ptr& error, const std::string& path)
{
    try {
        std::rethrow_exception(error);
    } catch (const CFileException& e) {
        return CFileException::MessageFor(e.m_cause, FullPath(path));
    } catch (const CArchiveException& e) {
        // These causes mean the content could not be understood, so the message speaks of the
        // format.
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
        // Taken from the open file rather than looked up by path, so it describes the very file
        // that is read below.
        m_fileIdentity = file.GetIdentity();
        m_strIdentityPath = path;
        // Stays set if reading fails, since the catch block does not clear it. A listener hears
        // true here and false after a successful load.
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
    try {
        CFileLock lock;
        if (!(m_lock.IsHeld() && m_lock.GetPath() == path) &&
            lock.Acquire(path, CFileLock::DefaultTimeout()) == CFileLock::Result::timedOut) {
            AfxMessageBox(BusyMessage(FullPath(path)), MB_ICONEXCLAMATION);
            return false;
        }
        // A link stays a link: the new version replaces the file it leads to.
        const std::string target = FollowLinks(path);
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                throw CFileException::NotAFile(path, st.st_mode);
            if (!CFile::MayWrite(target, st.st_mode))
                throw CFileException(CFileException::accessDenied, path, EACCES);
            if (m_fileIdentity && m_strIdentityPath == path && CFile::IdentityOf(target) != m_fileIdentity &&
                AfxMessageBox(FullPath(path) + " was changed by another program since it was opened. Save over it?",
                              MB_YESNO | MB_ICONQUESTION) != IDYES)
                return false;
        }
        // Under the lock no other save of ours is under way: whatever
        // temporaries of this document remain were left by killed saves.
        CFileReplacement::RemoveLeftovers(target, kSaveTag);
        CFileReplacement replacement(target, kSaveTag);
        {
            CArchive ar(&replacement.File(), CArchive::store);
            Serialize(ar);
            ar.Close();
        }
        replacement.Commit(true);
        m_fileIdentity = CFile::IdentityOf(target);
        m_strIdentityPath = path;
    } catch (...) {
        AfxMessageBox(SaveFailureMessage(std::current_exception(), path), MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

CFileLock::Result CDocument::LockForEditing(const std::string& path, std::chrono::milliseconds timeout)
{
    return m_lock.Acquire(path, timeout);
}

std::string CDocument::BusyMessage(const std::string& path)
{
    return path + " is being changed by another program. Try again when it has finished.";
}

bool CDocument::OnCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
    // The derived class's table is searched first, so its row for ID_FILE_SAVE, say, would take
    // the place of the one here.
    return CCmdTarget::OnCmdMsg(nID, pCmdUI) || Dispatch(kDocumentCommands, *this, nID, pCmdUI);
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    DoSave(std::string());
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    // The document may be destroyed by this call, so nothing may touch its members afterwards.
    OnCloseDocument();
}

bool CDocument::SaveModified()
{
    if (!IsModified())
        return true;
    switch (AfxMessageBox("Save changes to " + m_strTitle + "?", MB_YESNOCANCEL)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return DoFileSave();
    // No lets the caller go on, with the changes unsaved and the flag still set.
    default:
        return true;
    }
}

bool CDocument::DoFileSave()
{
    return DoSave(m_strPathName);
}

bool CDocument::DoSave(const std::string& path, bool bReplace)
{
    std::string newName = path;
    if (newName.empty()) {
        FileDialogRequest request;
        request.bOpenFileDialog = false;
        request.flags = OFN_OVERWRITEPROMPT;
        if (m_pDocTemplate) {
            request.filter = m_pDocTemplate->GetFileDialogFilter();
            request.defaultExtension = m_pDocTemplate->GetDefaultExtension();
        }
        request.folderKey = "Documents";
        // An untitled document offers a name of its own with the type's
        // extension, in the folder documents were last kept in.
        const std::string proposed = m_strPathName.empty() ? ProposedFileName() : std::string();
        request.initialFileName = m_strPathName.empty() ? proposed : m_strPathName;
        if (m_strPathName.empty() && !request.defaultExtension.empty()
            && proposed.find('.') == std::string::npos)
            request.initialFileName += "." + request.defaultExtension;
        const std::vector<std::string> chosen = GetUiServices().FileDialog(request);
        if (chosen.empty())
            return false;
        newName = chosen.front();
    }
    if (!OnSaveDocument(newName))
        return false;
    if (bReplace) {
        SetPathName(newName);
        if (m_pDocTemplate)
            m_pDocTemplate->AddToRecentFileList(newName);
    }
    return true;
}

void CDocument::OnCloseDocument()
{
    // The template owns the document and does the closing; a document without one stays as it is.
    if (m_pDocTemplate)
        m_pDocTemplate->CloseDocument(*this);
}
