#pragma once

#include "framework/qt/WinApp.h"

#include <QStringList>

#include <memory>

class CMainFrame;
class COpenRequestServer;
class CQtUiServices;
class IUiServices;

// The desktop program.
class CLumigroveApp : public CWinApp
{
    Q_OBJECT

public:
    // args: the command line after the program name.
    explicit CLumigroveApp(QStringList args);
    // Needs a definition where CQtUiServices and COpenRequestServer are complete types, because
    // the unique_ptr members delete them.
    ~CLumigroveApp() override;

    bool InitInstance() override;
    void OnAppAbout();

    void EnableShellOpen() override;
    void RegisterShellFileTypes() override;
    void UnregisterShellFileTypes() override;
    bool OnShellOpenRequest(const CCommandLineInfo& info) override;

    CMainFrame* MainFrame() const;
    // Dereferences without a check, so call it only while m_pUiServices holds an object.
    CQtUiServices& UiServices() const { return *m_pUiServices; }

    // The template string of the document type.
    static const char* const kDocString;

protected:
    std::span<const CommandEntry> GetCommandTable() const override;

private:
    void OnOpenRequest(const QString& path);
    // Tells the user once when a setting in the environment (the lock wait,
    // the thread cap) cannot be read, and goes on with the default.
    void CheckSettings();

    QStringList m_args;
    CCommandLineInfo m_cmdInfo;
    std::unique_ptr<CQtUiServices> m_pUiServices;
    IUiServices* m_pPreviousUi = nullptr;
    std::unique_ptr<COpenRequestServer> m_pOpenServer;
    bool m_bHandedOff = false;
};
