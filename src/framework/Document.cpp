#include "Document.h"

#include "AfxRes.h"
#include "Archive.h"
#include "DocTemplate.h"
#include "Exceptions.h"
#include "File.h"
#include "FileReplacement.h"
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

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    try {
        CFileReplacement replacement(path);
        {
            CArchive ar(&replacement.File(), CArchive::store);
            Serialize(ar);
            ar.Close();
        }
        replacement.Commit(true);
    } catch (...) {
        AfxMessageBox(SaveFailureMessage(std::current_exception(), path), MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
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
        request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        if (m_pDocTemplate) {
            request.filter = m_pDocTemplate->GetFileDialogFilter();
            request.defaultExtension = m_pDocTemplate->GetDefaultExtension();
        }
        // An untitled document offers its title with the type's extension.
        request.initialFileName = m_strPathName.empty() ? m_strTitle : m_strPathName;
        if (m_strPathName.empty() && !request.defaultExtension.empty()
            && m_strTitle.find('.') == std::string::npos)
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
    if (m_pDocTemplate)
        m_pDocTemplate->CloseDocument(*this);
}
