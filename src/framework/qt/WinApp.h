#pragma once

#include "framework/CmdTarget.h"
#include "framework/CommandLineInfo.h"

#include <QObject>
#include <QString>

#include <memory>

class CDocument;
class CMDIFrameWnd;
class CMultiDocTemplate;
class CRecentFileList;
class QSettings;

// The application object: settings, the document template, the main
// window, the recent-file list and the file commands that need no document.
class CWinApp : public QObject, public CCmdTarget
{
    Q_OBJECT

public:
    // appName: the name the settings and message boxes use.
    explicit CWinApp(QString appName);
    ~CWinApp() override;

    // Builds the program; false ends it.
    virtual bool InitInstance() = 0;
    // Runs the message loop and then ExitInstance; returns the exit code.
    int Run();
    // Writes the recent-file list back; returns the exit code.
    virtual int ExitInstance(int exitCode);

    const QString& AppName() const { return m_strAppName; }
    // Settings live under organisation = key, application = app name.
    void SetRegistryKey(const QString& key) { m_strRegistryKey = key; }
    const QString& RegistryKey() const { return m_strRegistryKey; }
    std::unique_ptr<QSettings> OpenSettings() const;
    // Reads the recent-file list of nMaxMRU entries.
    void LoadStdProfileSettings(int nMaxMRU);

    void AddDocTemplate(std::unique_ptr<CMultiDocTemplate> pTemplate);
    CMultiDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }

    CMDIFrameWnd* GetMainWnd() const { return m_pMainWnd; }
    void SetMainWnd(CMDIFrameWnd* pWnd) { m_pMainWnd = pWnd; }

    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    void AddToRecentFileList(const QString& path);

    // The standard command line: a new document, a document to open, the
    // shell's verbs, registration.
    bool ProcessShellCommand(CCommandLineInfo& info);
    // Opens a document through the template; null on failure.
    CDocument* OpenDocumentFile(const QString& path);

    // Asks about every modified document; false when the user cancelled.
    bool SaveAllModified();
    // Closes every document and its windows.
    void CloseAllDocuments();

    // File commands.
    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(unsigned nID);
    void OnAppExit();

    // Desktop integration; the program fills these in.
    virtual void EnableShellOpen() {}
    virtual void RegisterShellFileTypes() {}
    virtual void UnregisterShellFileTypes() {}
    // Takes the "dde" start: hand the request to a running instance or
    // serve it. False ends this process (the request went elsewhere).
    virtual bool OnShellOpenRequest(const CCommandLineInfo&) { return true; }

    // Settings and registration are not written back at exit (after
    // registering or unregistering).
    void SuppressExitSave() { m_bSaveOnExit = false; }
    bool SavesOnExit() const { return m_bSaveOnExit; }

    // How the main window is first shown (hidden for the shell's verbs).
    int m_nCmdShow = 1;
    // The code the process ends with when start-up stops early.
    int m_nExitCode = 0;

    bool OnCmdMsg(unsigned nID, CCmdUI* pCmdUI) override;

protected:

private:
    QString m_strAppName;
    QString m_strRegistryKey;
    std::unique_ptr<CMultiDocTemplate> m_pDocTemplate;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    CMDIFrameWnd* m_pMainWnd = nullptr;
    bool m_bSaveOnExit = true;
};

// The one application object.
CWinApp* AfxGetApp();
