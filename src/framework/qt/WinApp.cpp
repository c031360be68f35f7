#include "framework/qt/WinApp.h"

#include "framework/AfxRes.h"
#include "framework/Document.h"
#include "framework/qt/MDIChildWnd.h"
#include "framework/qt/MDIFrameWnd.h"
#include "framework/qt/MultiDocTemplate.h"
#include "framework/qt/RecentFileList.h"
#include "framework/UiServices.h"

#include <QApplication>
#include <QSessionManager>
#include <QSettings>

namespace {

// Set by the constructor and not owning; the destructor clears it only if it still points to the
// object being destroyed.
CWinApp* g_pApp = nullptr;

// The command table holds plain function pointers, so each ID is fixed as a template argument. The
// cast holds because OnCmdMsg dispatches the table with *this.
template <unsigned ID>
void OpenRecent(CCmdTarget& t) { static_cast<CWinApp&>(t).OnOpenRecentFile(ID); }
template <unsigned ID>
void UpdateRecent(CCmdTarget& t, CCmdUI& ui)
{
    // The list is null until LoadStdProfileSettings has run, which leaves the entry disabled.
    // ID_FILE_MRU_FILE1 + 2 is position 2, so it needs at least three paths.
    const CRecentFileList* pList = static_cast<CWinApp&>(t).GetRecentFileList();
    ui.Enable(pList && static_cast<int>(ID - ID_FILE_MRU_FILE1) < pList->Paths().size());
}
void AppExit(CCmdTarget& t) { static_cast<CWinApp&>(t).OnAppExit(); }

// Positions are worked out as the distance from ID_FILE_MRU_FILE1, so the recent-file IDs must
// stay consecutive.
const CommandEntry kAppCommands[] = {
    { ID_FILE_MRU_FILE1, &OpenRecent<ID_FILE_MRU_FILE1>, &UpdateRecent<ID_FILE_MRU_FILE1> },
    { ID_FILE_MRU_FILE1 + 1, &OpenRecent<ID_FILE_MRU_FILE1 + 1>, &UpdateRecent<ID_FILE_MRU_FILE1 + 1> },
    { ID_FILE_MRU_FILE1 + 2, &OpenRecent<ID_FILE_MRU_FILE1 + 2>, &UpdateRecent<ID_FILE_MRU_FILE1 + 2> },
    { ID_FILE_MRU_FILE4, &OpenRecent<ID_FILE_MRU_FILE4>, &UpdateRecent<ID_FILE_MRU_FILE4> },
    { ID_APP_EXIT, &AppExit, nullptr },
};

} // namespace

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWinApp::CWinApp(QString appName)
    : m_strAppName(std::move(appName))
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // Documents go before the windows that show them.
    CloseAllDocuments();
    // The application owns the window passed to SetMainWnd, so nothing else may delete it while
    // this pointer is still set.
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    if (g_pApp == this)
        g_pApp = nullptr;
}

int CWinApp::Run()
{
    // Logging off asks the same questions as the exit; Cancel stops it.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // If the session manager allows no interaction, no question is asked and the log-off goes
        // on.
        if (manager.allowsInteraction() && !SaveAllModified())
            manager.cancel();
        else
            manager.release();
    });
    // A start-up that stops early skips the event loop but still passes through ExitInstance, so
    // the recent files are saved then too.
    if (!InitInstance())
        return ExitInstance(m_nExitCode);
    return ExitInstance(QApplication::exec());
}

int CWinApp::ExitInstance(int exitCode)
{
    if (m_bSaveOnExit && m_pRecentFileList) {
        const auto settings = OpenSettings();
        m_pRecentFileList->WriteList(*settings);
    }
    return exitCode;
}

std::unique_ptr<QSettings> CWinApp::OpenSettings() const
{
    // Without a registry key the application name also serves as the organisation.
    return std::make_unique<QSettings>(m_strRegistryKey.isEmpty() ? m_strAppName : m_strRegistryKey, m_strAppName);
}

// Call SetRegistryKey first: the key decides which settings OpenSettings reads here.
void CWinApp::LoadStdProfileSettings(int nMaxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(
        QStringLiteral("Recent File List"), QStringLiteral("File%1"), nMaxMRU, 30);
    const auto settings = OpenSettings();
    m_pRecentFileList->ReadList(*settings);
}

void CWinApp::AddDocTemplate(std::unique_ptr<CMultiDocTemplate> pTemplate)
{
    m_pDocTemplate = std::move(pTemplate);
}

void CWinApp::AddToRecentFileList(const QString& path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

CDocument* CWinApp::OpenDocumentFile(const QString& path)
{
    return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(path.toStdString()) : nullptr;
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    using Cmd = CCommandLineInfo::ShellCommand;
    // True lets start-up go on; false ends it, with m_nExitCode as the exit code.
    switch (info.m_nShellCommand) {
    case Cmd::FileNew:
        OnFileNew();
        // Success is judged by the main window existing, not by a document having been made.
        return m_pMainWnd != nullptr;
    case Cmd::FileOpen:
        if (OpenDocumentFile(QString::fromStdString(info.m_strFileName)))
            return true;
        m_nExitCode = 1;
        return false;
    case Cmd::FilePrint:
    case Cmd::FilePrintTo:
        // Opens the document unseen and asks for a direct print, which no
        // one handles; then the program ends.
        m_nCmdShow = SW_HIDE;
        if (!OpenDocumentFile(QString::fromStdString(info.m_strFileName))) {
            m_nExitCode = 1;
            return false;
        }
        if (m_pMainWnd)
            m_pMainWnd->OnCommand(ID_FILE_PRINT_DIRECT);
        return false;
    case Cmd::FileDDE:
        m_nCmdShow = SW_HIDE;
        return OnShellOpenRequest(info);
    case Cmd::AppRegister:
        SuppressExitSave();
        return false;
    case Cmd::AppUnregister: {
        // Without this, ExitInstance would write the recent files back into the settings cleared
        // below.
        SuppressExitSave();
        UnregisterShellFileTypes();
        const auto settings = OpenSettings();
        settings->clear();
        settings->sync();
        AfxMessageBox("System registry entries have been removed and the INI file (if any) was deleted.");
        return false;
    }
    case Cmd::FileNothing:
        return true;
    }
    return true;
}

bool CWinApp::SaveAllModified()
{
    if (!m_pDocTemplate)
        return true;
    // Stops at the first document whose question is cancelled; those already saved stay saved.
    for (CDocument* pDocument : m_pDocTemplate->GetDocuments()) {
        if (!pDocument->SaveModified())
            return false;
    }
    return true;
}

void CWinApp::CloseAllDocuments()
{
    if (!m_pDocTemplate)
        return;
    for (CDocument* pDocument : m_pDocTemplate->GetDocuments())
        m_pDocTemplate->CloseDocument(*pDocument);
}

void CWinApp::OnFileNew()
{
    // An empty path asks the template for a new document.
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(std::string());
}

void CWinApp::OnFileOpen()
{
    if (!m_pDocTemplate)
        return;
    FileDialogRequest request;
    request.bOpenFileDialog = true;
    request.flags = OFN_FILEMUSTEXIST;
    request.filter = m_pDocTemplate->GetFileDialogFilter();
    request.folderKey = "Documents";
    const std::vector<std::string> chosen = GetUiServices().FileDialog(request);
    if (!chosen.empty())
        m_pDocTemplate->OpenDocumentFile(chosen.front());
}

void CWinApp::OnOpenRecentFile(unsigned nID)
{
    if (!m_pRecentFileList)
        return;
    // An ID below the first one wraps around in the unsigned subtraction and turns negative in the
    // cast, so the range check catches it.
    const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->Paths().size())
        return;
    // Held by value, so the path stays intact even if the list changes while the document opens.
    const QString path = m_pRecentFileList->Paths()[index];
    // A file that no longer opens leaves the list.
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
}

void CWinApp::OnAppExit()
{
    // This only asks the window to close, which a close handler can still refuse.
    if (m_pMainWnd)
        m_pMainWnd->close();
}

bool CWinApp::OnCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
    // The base class gets the command first; the table is tried only if it was not handled there.
    return CCmdTarget::OnCmdMsg(nID, pCmdUI) || Dispatch(kAppCommands, *this, nID, pCmdUI);
}
