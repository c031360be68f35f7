#pragma once

#include "framework/CmdTarget.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <exception>
#include <map>
#include <string>
#include <vector>

class CDocument;
class CFormView;
class CMDIChildWnd;
class QMdiArea;
class QMenu;

// The main window of a multiple-document program: document windows in an
// MDI area, two menu bars (with and without a document window), commands
// routed from menus, keys and buttons to whoever handles them, and their
// enabled and checked state refreshed while the program is idle.
class CMDIFrameWnd : public QMainWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    QMdiArea* MDIArea() const { return m_pMdiArea; }
    CMDIChildWnd* MDIGetActive() const;
    CFormView* GetActiveView() const;
    CDocument* GetActiveDocument() const;

    // The action of a command: menus, accelerators and buttons share it.
    QAction* CommandAction(unsigned nID);
    // Registers an action for a command; triggering it runs the command.
    void AddCommandAction(unsigned nID, QAction* pAction);
    std::vector<unsigned> CommandIds() const;
    // The actions whose keys work only where they are added (a view adds
    // them to the control they belong to).
    std::vector<QAction*> WidgetScopedActions() const;

    // The menu bars for "no document window" and "a document window".
    void SetMenus(std::vector<QMenu*> noDocument, std::vector<QMenu*> document);
    // The Window menu gets the list of document windows appended.
    void SetWindowMenu(QMenu* pMenu) { m_pWindowMenu = pMenu; }
    // The File menu entry whose place the recent files take.
    void SetRecentFilePlaceholder(QMenu* pMenu, QAction* pPlaceholder);

    // A control bar that View menu commands show and hide.
    void RegisterControlBar(unsigned nID, QWidget* pBar) { m_controlBars[nID] = pBar; }
    QWidget* GetControlBar(unsigned nID) const;

    // Routes a command: the active view, its document, the document
    // window, this window, the application. With pCmdUI the update handler
    // runs instead. False when nobody on the route handles it.
    bool RouteCmdMsg(unsigned nID, CCmdUI* pCmdUI);
    // Runs a command if its route handles it and enables it. What its
    // handler throws is told in one message, and the program goes on.
    void OnCommand(unsigned nID);
    // That message: the command's menu name and the cause.
    std::string CommandFailureMessage(unsigned nID, const std::exception_ptr& error);
    // Sets every command's enabled and checked state from its route.
    void UpdateCommandUI();
    // The state a command would show now.
    bool IsCommandEnabled(unsigned nID);

    // Called when document windows come or go: swaps the menu bar.
    void OnFramesChanged();

    // Window menu commands.
    void OnWindowNew();
    void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    void OnMDIWindowCmd(unsigned nID);
    void OnBarCheck(unsigned nID);
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    void OnNextPane();

    bool OnCmdMsg(unsigned nID, CCmdUI* pCmdUI) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Files dropped on the window: by default each opens as a document.
    virtual void OnDropFiles(const QStringList& paths);

private:
    void RebuildMenuBar();
    void RebuildWindowList();
    void RebuildRecentFiles();
    void UpdateTitle();
    void OnSubWindowActivated(QMdiSubWindow* pWindow);

    QMdiArea* m_pMdiArea;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, QWidget*> m_controlBars;
    std::vector<QMenu*> m_noDocumentMenus;
    std::vector<QMenu*> m_documentMenus;
    QMenu* m_pWindowMenu = nullptr;
    std::vector<QAction*> m_windowListActions;
    std::vector<std::pair<QMenu*, QAction*>> m_recentPlaceholders;
    std::vector<QAction*> m_recentActions;
    bool m_bDocumentMenu = false;
    bool m_bUpdating = false;
    QPointer<QMdiSubWindow> m_pLastActive;
    bool m_bLastMaximized = false;
};
