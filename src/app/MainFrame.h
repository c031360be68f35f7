#pragma once

#include "framework/qt/MDIFrameWnd.h"

class QLabel;
class QStatusBar;
class QTimer;
class QToolBar;

// The main window: menus, the toolbar, the status bar with its key panes.
class CMainFrame : public CMDIFrameWnd
{
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // Builds the window's menus, toolbar and status bar; false on failure.
    bool LoadFrame();

    QToolBar* ToolBar() const { return m_wndToolBar; }
    QStatusBar* StatusBar() const { return m_wndStatusBar; }
    // The message pane's idle text and the three key panes.
    QLabel* ReadyPane() const { return m_pReady; }
    QLabel* IndicatorPane(unsigned nID) const;

    // Status-bar indicators, in pane order after the message pane.
    static const unsigned indicators[4];

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Pictures dropped on the window join the active document at its end;
    // anything else opens as a document.
    void OnDropFiles(const QStringList& paths) override;

private:
    int OnCreate();
    void CreateActions();
    void CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    void UpdateKeyPanes();
    void RestoreWindowSettings();
    void SaveWindowSettings() const;

    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QLabel* m_pReady = nullptr;
    QLabel* m_pKeyPanes[3] = {};
    QTimer* m_pKeyTimer = nullptr;
};
