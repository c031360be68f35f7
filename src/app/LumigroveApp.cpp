#include "app/LumigroveApp.h"

#include "app/AboutDlg.h"
#include "framework/AfxRes.h"
#include "app/ChangePathDlg.h"
#include "app/ChildFrame.h"
#include "doc/LumigroveDoc.h"
#include "view/LumigroveView.h"
#include "app/MainFrame.h"
#include "framework/qt/MultiDocTemplate.h"
#include "app/desktop/OpenRequestChannel.h"
#include "framework/qt/QtUiServices.h"
#include "app/desktop/ShellRegistration.h"
#include "framework/Exceptions.h"
#include "framework/FileLock.h"
#include "framework/WorkThreads.h"
#include "framework/UiServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

// The icons live in this library; a static library's resources must be
// registered by hand.
static void InitIconResources()
{
    Q_INIT_RESOURCE(icons);
}

const char* const CLumigroveApp::kDocString =
    "\nLgrove\nLgrove\nLumigr Files (*.lgf)\n.lgf\nLumigrove.Document\nLgrove Document";

namespace {

void AppAbout(CCmdTarget& t) { static_cast<CLumigroveApp&>(t).OnAppAbout(); }
void FileNew(CCmdTarget& t) { static_cast<CLumigroveApp&>(t).OnFileNew(); }
void FileOpen(CCmdTarget& t) { static_cast<CLumigroveApp&>(t).OnFileOpen(); }

const CommandEntry kAppCommands[] = {
    { ID_APP_ABOUT, &AppAbout, nullptr },
    { ID_FILE_NEW, &FileNew, nullptr },
    { ID_FILE_OPEN, &FileOpen, nullptr },
};

QByteArray ReadResource(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An open request names a file relative to the folder it was made in.
QString AbsolutePath(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

} // namespace

CLumigroveApp::CLumigroveApp(QStringList args)
    : CWinApp(QStringLiteral("Lumigrove"))
    , m_args(std::move(args))
    , m_pUiServices(std::make_unique<CQtUiServices>(QStringLiteral("Lumigrove")))
{
    InitIconResources();
    m_pUiServices->SetChangePathDialog([](std::string& originalPath, std::string& newPath) {
        CChangePathDlg dlg(QApplication::activeWindow());
        dlg.m_strOriginalPath = originalPath;
        dlg.m_strNewPath = newPath;
        if (dlg.DoModal() != IDOK)
            return false;
        originalPath = dlg.m_strOriginalPath;
        newPath = dlg.m_strNewPath;
        return true;
    });
    m_pPreviousUi = SetUiServices(m_pUiServices.get());
}

CLumigroveApp::~CLumigroveApp()
{
    CloseAllDocuments();
    SetUiServices(m_pPreviousUi);
}

std::span<const CommandEntry> CLumigroveApp::GetCommandTable() const
{
    return kAppCommands;
}

CMainFrame* CLumigroveApp::MainFrame() const
{
    return static_cast<CMainFrame*>(GetMainWnd());
}

bool CLumigroveApp::InitInstance()
{
    SetRegistryKey(QStringLiteral("Lumigrove"));
    LoadStdProfileSettings(4);

    auto pTemplate = std::make_unique<CMultiDocTemplate>(
        kDocString, RUNTIME_CLASS(CLumigroveDoc),
        [] { return new CChildFrame; },
        [] { return new CLumigroveView; });
    CMultiDocTemplate* pDocTemplate = pTemplate.get();
    AddDocTemplate(std::move(pTemplate));

    auto* pMainFrame = new CMainFrame;
    if (!pMainFrame->LoadFrame()) {
        delete pMainFrame;
        return false;
    }
    SetMainWnd(pMainFrame);
    pDocTemplate->SetMainFrame(pMainFrame);

    // The command line is read before the desktop hand-off below needs it.
    std::vector<std::string> args;
    for (const QString& arg : m_args)
        args.push_back(arg.toStdString());
    ParseCommandLine(m_cmdInfo, args);

    EnableShellOpen();
    RegisterShellFileTypes();

    if (!ProcessShellCommand(m_cmdInfo))
        return false;

    switch (m_nCmdShow) {
    case SW_HIDE:
        break;
    case SW_SHOWMAXIMIZED:
        pMainFrame->showMaximized();
        break;
    default:
        pMainFrame->show();
        break;
    }
    CheckSettings();
    return true;
}

void CLumigroveApp::CheckSettings()
{
    // Told once, over the window just shown; every later save then waits
    // the default time instead of failing on the same value again.
    try {
        CFileLock::DefaultTimeout();
    } catch (const CSettingException& e) {
        AfxMessageBox(std::string(e.what()) + " Lumigrove waits the default " +
                          std::to_string(CFileLock::kDefaultTimeout.count()) + " milliseconds instead.",
                      MB_ICONEXCLAMATION);
        ::unsetenv(CFileLock::kTimeoutVariable);
    }
    try {
        CWorkThreads::Limit();
    } catch (const CSettingException& e) {
        AfxMessageBox(std::string(e.what()) + " Lumigrove uses as many threads as the work calls for instead.",
                      MB_ICONEXCLAMATION);
        ::unsetenv(CWorkThreads::kVariable);
    }
}

void CLumigroveApp::OnAppAbout()
{
    CAboutDlg dlg(GetMainWnd());
    dlg.DoModal();
}

void CLumigroveApp::EnableShellOpen()
{
    // A start with the desktop's open flag hands its file to an instance
    // already running for this user, if there is one.
    const bool bHandOff = m_cmdInfo.m_nShellCommand == CCommandLineInfo::ShellCommand::FileDDE
        && !m_cmdInfo.m_strFileName.empty();
    const QString name = OpenRequestServerName();
    const QStringList paths = { AbsolutePath(m_cmdInfo.m_strFileName) };
    if (bHandOff && SendOpenRequest(name, paths, 5000)) {
        m_bHandedOff = true;
        return;
    }
    m_pOpenServer = std::make_unique<COpenRequestServer>();
    connect(m_pOpenServer.get(), &COpenRequestServer::openRequested, this, &CLumigroveApp::OnOpenRequest);
    if (m_pOpenServer->Listen(name))
        return;
    // Another instance serves this user. Several files opened at once start
    // one process each: the one that lost the race hands its file over too.
    m_pOpenServer.reset();
    if (bHandOff && SendOpenRequest(name, paths, 5000))
        m_bHandedOff = true;
}

void CLumigroveApp::RegisterShellFileTypes()
{
    if (m_bHandedOff)
        return;
    // Each start registers only the program the build left in its tree, so
    // documents open in what is being tried; an installed program's package
    // registers it for everyone, and a start must not point the user's
    // registration at one copy or another. -Register asks for it anywhere.
    const bool bAsked = m_cmdInfo.m_nShellCommand == CCommandLineInfo::ShellCommand::AppRegister;
    if (!bAsked && !RunsFromBuildTree(QCoreApplication::applicationFilePath(), QStringLiteral(LUMIGROVE_BUILD_TREE)))
        return;
    ::RegisterShellFileTypes(DefaultDataHome(), QCoreApplication::applicationFilePath(),
        ReadResource(QStringLiteral(":/icons/document.svg")), ReadResource(QStringLiteral(":/icons/app.svg")));
}

void CLumigroveApp::UnregisterShellFileTypes()
{
    ::UnregisterShellFileTypes(DefaultDataHome());
}

bool CLumigroveApp::OnShellOpenRequest(const CCommandLineInfo& info)
{
    // The running instance took the file and owns the settings.
    if (m_bHandedOff) {
        SuppressExitSave();
        return false;
    }
    // No instance took the request: this one serves it and shows itself.
    m_nCmdShow = SW_SHOWNORMAL;
    if (!info.m_strFileName.empty())
        OpenDocumentFile(AbsolutePath(info.m_strFileName));
    return true;
}

void CLumigroveApp::OnOpenRequest(const QString& path)
{
    CMainFrame* pMainFrame = MainFrame();
    if (!pMainFrame)
        return;
    if (pMainFrame->isHidden())
        pMainFrame->show();
    if (pMainFrame->isMinimized())
        pMainFrame->showNormal();
    pMainFrame->raise();
    pMainFrame->activateWindow();
    OpenDocumentFile(path);
}
