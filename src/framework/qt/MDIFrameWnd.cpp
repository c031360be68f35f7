/*
 * Runs the main window: it hosts the document windows, offers commands through one shared action
 * per ID, and routes each triggered command to the first target that handles it. Actions
 * registered with AddCommandAction feed OnCommand, which asks the route for the command's state
 * and then sends the command along that same route. UpdateCommandUI sends every registered ID down
 * the route with a CCmdUI and copies the answers into the actions; it runs when the event loop
 * goes idle, when a menu opens, and after commands and frame changes. Window activation, titles,
 * the menu bar, the recent files and the window list are all derived from the MDI area's current
 * state.
 */
#include "framework/qt/MDIFrameWnd.h"

#include "framework/AfxRes.h"
#include "framework/Exceptions.h"
#include "framework/UiServices.h"
#include "framework/qt/FormView.h"
#include "framework/qt/MDIChildWnd.h"
#include "framework/qt/MultiDocTemplate.h"
#include "framework/qt/RecentFileList.h"
#include "framework/qt/WinApp.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

namespace {

// The command table holds plain function pointers, so the ID is baked in as a template argument
// and one member can serve several rows. The static_cast has no runtime check; it holds because
// OnCmdMsg hands this table to Dispatch together with *this.
template <unsigned ID>
void MDIWindowCmd(CCmdTarget& t) { static_cast<CMDIFrameWnd&>(t).OnMDIWindowCmd(ID); }
template <unsigned ID>
void BarCheck(CCmdTarget& t) { static_cast<CMDIFrameWnd&>(t).OnBarCheck(ID); }
void WindowNew(CCmdTarget& t) { static_cast<CMDIFrameWnd&>(t).OnWindowNew(); }
void UpdateMDIWindowCmd(CCmdTarget& t, CCmdUI& ui) { static_cast<CMDIFrameWnd&>(t).OnUpdateMDIWindowCmd(&ui); }
void UpdateControlBarMenu(CCmdTarget& t, CCmdUI& ui) { static_cast<CMDIFrameWnd&>(t).OnUpdateControlBarMenu(&ui); }

// Each row gives an ID, the handler that runs it and the handler that updates its state. A new
// arranging command needs a row here and a case in OnMDIWindowCmd, whose default does nothing.
const CommandEntry kFrameCommands[] = {
    { ID_WINDOW_NEW, &WindowNew, &UpdateMDIWindowCmd },
    { ID_WINDOW_ARRANGE, &MDIWindowCmd<ID_WINDOW_ARRANGE>, &UpdateMDIWindowCmd },
    { ID_WINDOW_CASCADE, &MDIWindowCmd<ID_WINDOW_CASCADE>, &UpdateMDIWindowCmd },
    { ID_WINDOW_TILE_HORZ, &MDIWindowCmd<ID_WINDOW_TILE_HORZ>, &UpdateMDIWindowCmd },
    { ID_VIEW_TOOLBAR, &BarCheck<ID_VIEW_TOOLBAR>, &UpdateControlBarMenu },
    { ID_VIEW_STATUS_BAR, &BarCheck<ID_VIEW_STATUS_BAR>, &UpdateControlBarMenu },
};

} // namespace

// The application object should exist before the frame is built. Without an event dispatcher the
// idle connection is skipped, and states are then refreshed just by opening menus, running
// commands and frame changes.
CMDIFrameWnd::CMDIFrameWnd()
    : m_pMdiArea(new QMdiArea(this))
{
    m_pMdiArea->setViewMode(QMdiArea::SubWindowView);
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);
    setAcceptDrops(true);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMDIFrameWnd::OnSubWindowActivated);

    // Command states follow whatever changed, each time the loop goes idle.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CMDIFrameWnd::UpdateCommandUI);
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

// Null when no window is current, and also when the current one is not a CMDIChildWnd, because
// qobject_cast yields null in both cases. Callers must test the result.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    // The current window stays current while a dialog has the focus.
    return qobject_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
}

CFormView* CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd* pChild = MDIGetActive();
    return pChild ? pChild->GetActiveView() : nullptr;
}

CDocument* CMDIFrameWnd::GetActiveDocument() const
{
    CMDIChildWnd* pChild = MDIGetActive();
    return pChild ? pChild->GetActiveDocument() : nullptr;
}

QAction* CMDIFrameWnd::CommandAction(unsigned nID)
{
    const auto it = m_actions.find(nID);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMDIFrameWnd::AddCommandAction(unsigned nID, QAction* pAction)
{
    m_actions[nID] = pAction;
    // Adding the action to the frame itself keeps its shortcut working while the menu that shows
    // it is not on the menu bar.
    addAction(pAction);
    connect(pAction, &QAction::triggered, this, [this, nID] { OnCommand(nID); });
}

std::vector<unsigned> CMDIFrameWnd::CommandIds() const
{
    std::vector<unsigned> ids;
    for (const auto& [id, action] : m_actions)
        ids.push_back(id);
    return ids;
}

std::vector<QAction*> CMDIFrameWnd::WidgetScopedActions() const
{
    std::vector<QAction*> actions;
    for (const auto& [id, pAction] : m_actions)
        if (pAction->shortcutContext() == Qt::WidgetShortcut && !pAction->shortcuts().isEmpty())
            actions.push_back(pAction);
    return actions;
}

// Call SetWindowMenu before this: the window list is hooked up here, and a null m_pWindowMenu is
// skipped.
void CMDIFrameWnd::SetMenus(std::vector<QMenu*> noDocument, std::vector<QMenu*> document)
{
    m_noDocumentMenus = std::move(noDocument);
    m_documentMenus = std::move(document);
    for (QMenu* pMenu : m_noDocumentMenus)
        connect(pMenu, &QMenu::aboutToShow, this, &CMDIFrameWnd::UpdateCommandUI);
    for (QMenu* pMenu : m_documentMenus)
        connect(pMenu, &QMenu::aboutToShow, this, &CMDIFrameWnd::UpdateCommandUI);
    if (m_pWindowMenu)
        connect(m_pWindowMenu, &QMenu::aboutToShow, this, &CMDIFrameWnd::RebuildWindowList);
    // The flag must match the real window count before the bar is built, since OnFramesChanged
    // later compares against it to decide whether a swap is due.
    m_bDocumentMenu = !m_pMdiArea->subWindowList().isEmpty();
    RebuildMenuBar();
}

void CMDIFrameWnd::SetRecentFilePlaceholder(QMenu* pMenu, QAction* pPlaceholder)
{
    m_recentPlaceholders.emplace_back(pMenu, pPlaceholder);
    // The entries are commands like any other; one set serves every File menu.
    if (m_recentActions.empty()) {
        for (unsigned id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id) {
            auto* pAction = new QAction(this);
            pAction->setVisible(false);
            pAction->setStatusTip(QStringLiteral("Open this document"));
            AddCommandAction(id, pAction);
            m_recentActions.push_back(pAction);
        }
    }
    // The entries go right after the placeholder, so the action following it is the insertion
    // point. With the placeholder at index 5 of 8 actions they go before index 6. If it is last,
    // or not in the menu, pBefore stays null and they are appended.
    QAction* pBefore = nullptr;
    const auto actions = pMenu->actions();
    const auto at = actions.indexOf(pPlaceholder);
    if (at >= 0 && at + 1 < actions.size())
        pBefore = actions[at + 1];
    pMenu->insertActions(pBefore, QList<QAction*>(m_recentActions.begin(), m_recentActions.end()));
    connect(pMenu, &QMenu::aboutToShow, this, &CMDIFrameWnd::RebuildRecentFiles);
    RebuildRecentFiles();
}

// The slots and the placeholder exclude each other. With two stored paths, slots 0 and 1 get text
// and show, 2 and 3 hide, and every placeholder hides; with no paths, or no application, just the
// placeholders show. Paths beyond the number of slots are left out.
void CMDIFrameWnd::RebuildRecentFiles()
{
    CWinApp* pApp = AfxGetApp();
    const CRecentFileList* pList = pApp ? pApp->GetRecentFileList() : nullptr;
    const int count = pList ? static_cast<int>(pList->Paths().size()) : 0;
    for (int i = 0; i < static_cast<int>(m_recentActions.size()); ++i) {
        QAction* pAction = m_recentActions[i];
        pAction->setVisible(i < count);
        if (i < count)
            pAction->setText(pList->MenuText(i, QDir::currentPath()));
    }
    for (auto& [pMenu, pPlaceholder] : m_recentPlaceholders)
        pPlaceholder->setVisible(count == 0);
}

QWidget* CMDIFrameWnd::GetControlBar(unsigned nID) const
{
    const auto it = m_controlBars.find(nID);
    return it == m_controlBars.end() ? nullptr : it->second;
}

void CMDIFrameWnd::RebuildMenuBar()
{
    QMenuBar* pBar = menuBar();
    // Clearing takes the menus off the bar without deleting them, so the two sets can be swapped
    // back and forth.
    pBar->clear();
    for (QMenu* pMenu : m_bDocumentMenu ? m_documentMenus : m_noDocumentMenus)
        pBar->addMenu(pMenu);
}

void CMDIFrameWnd::OnFramesChanged()
{
    const bool bDocument = !m_pMdiArea->subWindowList().isEmpty();
    // The bar is rebuilt just when the count crosses zero: going from no window to one swaps it,
    // going from one to two leaves it alone.
    if (bDocument != m_bDocumentMenu) {
        m_bDocumentMenu = bDocument;
        RebuildMenuBar();
    }
    UpdateTitle();
    UpdateCommandUI();
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* pWindow)
{
    // Document windows are maximized together: when the active one goes
    // while maximized, the one that takes its place is shown the same way
    // (the MDI area alone would bring it back at its normal size). Between
    // the two, no window is active: that keeps what is remembered.
    if (!pWindow) {
        UpdateTitle();
        return;
    }
    // The previous window counts as gone when it was deleted (the QPointer is then null), is
    // hidden, has left the area, or carries the lgClosing property. The several tests matter
    // because activation can move on before the old window object is destroyed.
    const bool bPreviousGone = !m_pLastActive || !m_pLastActive->isVisible()
        || !m_pMdiArea->subWindowList().contains(m_pLastActive.data()) || m_pLastActive->property("lgClosing").toBool();
    if (bPreviousGone && m_bLastMaximized && !pWindow->isMaximized())
        pWindow->showMaximized();
    // Recorded after the possible showMaximized, so the new window's final state is what carries
    // over. If A is maximized and closes, B is maximized here and the flag stays true for the
    // window after B.
    m_pLastActive = pWindow;
    m_bLastMaximized = pWindow->isMaximized();
    UpdateTitle();
    if (auto* pChild = qobject_cast<CMDIChildWnd*>(pWindow); pChild && pChild->GetActiveView())
        pChild->GetActiveView()->OnActivateView();
}

// With the name "App" and a child titled "Plan[*]", the result is "App - Plan[*]", or "App -
// [Plan[*]]" when maximized. With no child it is the plain name and the modified mark is cleared.
// Since this runs at every idle pass, the window is touched just when something differs.
void CMDIFrameWnd::UpdateTitle()
{
    // The active document's title follows the program's name, in brackets
    // while its window is maximized.
    const QString appTitle = AfxGetApp() ? AfxGetApp()->AppName() : QString();
    // The child's title carries Qt's "[*]" mark of unsaved changes, which
    // this title shows in the same way.
    QString title = appTitle;
    bool bModified = false;
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        title += pChild->isMaximized() ? QStringLiteral(" - [%1]").arg(pChild->windowTitle())
                                       : QStringLiteral(" - %1").arg(pChild->windowTitle());
        bModified = pChild->isWindowModified();
    }
    if (windowTitle() != title)
        setWindowTitle(title);
    if (isWindowModified() != bModified)
        setWindowModified(bModified);
}

// The first target that returns true ends the search, so a view can take over a command that the
// frame or application also handles. The document is reached through the view; a child without a
// view is asked directly.
bool CMDIFrameWnd::RouteCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (CFormView* pView = pChild->GetActiveView()) {
            if (pView->OnCmdMsg(nID, pCmdUI))
                return true;
            if (CDocument* pDocument = pView->GetDocument(); pDocument && pDocument->OnCmdMsg(nID, pCmdUI))
                return true;
        }
        if (pChild->OnCmdMsg(nID, pCmdUI))
            return true;
    }
    if (OnCmdMsg(nID, pCmdUI))
        return true;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, pCmdUI);
}

bool CMDIFrameWnd::IsCommandEnabled(unsigned nID)
{
    CCmdUI ui(nID);
    if (!RouteCmdMsg(nID, &ui))
        return false;
    // A handler whose update leaves the state alone keeps its command enabled.
    return ui.m_bEnableChanged ? ui.m_bEnabled : true;
}

void CMDIFrameWnd::OnCommand(unsigned nID)
{
    // Keys reach only enabled commands, as buttons and menu items do.
    if (!IsCommandEnabled(nID))
        return;
    try {
        RouteCmdMsg(nID, nullptr);
    } catch (...) {
        // A failure no handler expected ends this command, not the program:
        // the other documents, and their unsaved changes, stay open.
        AfxMessageBox(CommandFailureMessage(nID, std::current_exception()), MB_ICONERROR);
    }
    // Runs after a failure too, since the handler may have changed something before it threw.
    UpdateCommandUI();
}

// An action text of "&Save As..." becomes "Save As" in the message. An ID without an action, or
// with an empty text, gets the wording without a name.
std::string CMDIFrameWnd::CommandFailureMessage(unsigned nID, const std::exception_ptr& error)
{
    QString name;
    if (const QAction* pAction = CommandAction(nID)) {
        // The menu's words without the mnemonic or the dialog's dots.
        name = pAction->text();
        name.remove(QLatin1Char('&'));
        if (name.endsWith(QStringLiteral("...")))
            name.chop(3);
    }
    const std::string cause = DescribeFailure(error);
    if (name.isEmpty())
        return "The command could not be completed: " + cause;
    return "The command \"" + name.toStdString() + "\" could not be completed: " + cause;
}

void CMDIFrameWnd::UpdateCommandUI()
{
    // Changing actions and running update handlers can lead back here, for instance through an
    // event loop a handler starts. The flag makes such a nested call return at once.
    if (m_bUpdating)
        return;
    m_bUpdating = true;
    for (auto& [id, pAction] : m_actions) {
        CCmdUI ui(id);
        const bool bHandled = RouteCmdMsg(id, &ui);
        const bool bEnabled = bHandled && (ui.m_bEnableChanged ? ui.m_bEnabled : true);
        if (pAction->isEnabled() != bEnabled)
            pAction->setEnabled(bEnabled);
        // setChecked emits toggled but not triggered, and commands hang on triggered, so syncing
        // the check mark does not run the command.
        if (pAction->isCheckable() && pAction->isChecked() != (ui.m_nCheck != 0))
            pAction->setChecked(ui.m_nCheck != 0);
        // A text set for now; the action's own text is kept aside and comes
        // back once no handler sets one.
        if (bHandled && ui.m_bTextChanged) {
            // The own text is saved just once. If "Undo" is shown as "Undo Typing" and then "Undo
            // Move", the saved text remains "Undo". When no handler sets a text, it is restored
            // and the invalid QVariant removes the property, ready for the next time.
            if (!pAction->property("lgWrittenText").isValid())
                pAction->setProperty("lgWrittenText", pAction->text());
            const QString text = QString::fromStdString(ui.m_strText);
            if (pAction->text() != text)
                pAction->setText(text);
        } else if (const QVariant written = pAction->property("lgWrittenText"); written.isValid()) {
            pAction->setText(written.toString());
            pAction->setProperty("lgWrittenText", QVariant());
        }
    }
    // The children's captions come first because UpdateTitle below builds the main title from the
    // active child's.
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList())
        if (auto* pChild = qobject_cast<CMDIChildWnd*>(pWindow))
            pChild->OnUpdateFrameTitle();
    // Maximizing or restoring a window need not change the activation, so the remembered state is
    // refreshed here as well. The comparison with m_pLastActive keeps a window that
    // OnSubWindowActivated has not yet seen from overwriting it.
    if (QMdiSubWindow* pActive = m_pMdiArea->activeSubWindow(); pActive && pActive == m_pLastActive)
        m_bLastMaximized = pActive->isMaximized();
    UpdateTitle();
    m_bUpdating = false;
}

// The base class is asked first; the frame's own table is tried when it returns false.
bool CMDIFrameWnd::OnCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
    return CCmdTarget::OnCmdMsg(nID, pCmdUI) || Dispatch(kFrameCommands, *this, nID, pCmdUI);
}

void CMDIFrameWnd::OnWindowNew()
{
    CDocument* pDocument = GetActiveDocument();
    CWinApp* pApp = AfxGetApp();
    if (pDocument && pApp && pApp->GetDocTemplate())
        pApp->GetDocTemplate()->CreateNewFrame(pDocument);
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

void CMDIFrameWnd::OnMDIWindowCmd(unsigned nID)
{
    switch (nID) {
    case ID_WINDOW_CASCADE:
        m_pMdiArea->cascadeSubWindows();
        break;
    case ID_WINDOW_TILE_HORZ:
        m_pMdiArea->tileSubWindows();
        break;
    case ID_WINDOW_ARRANGE: {
        // Minimized windows line up along the bottom edge.
        int x = 0;
        const int bottom = m_pMdiArea->viewport()->height();
        for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList()) {
            if (!pWindow->isMinimized())
                continue;
            // Positions are in viewport coordinates. In a viewport 600 high, two minimized windows
            // of 160 by 30 land at (0, 570) and (160, 570).
            pWindow->move(x, bottom - pWindow->height());
            x += pWindow->width();
        }
        break;
    }
    default:
        break;
    }
}

void CMDIFrameWnd::OnBarCheck(unsigned nID)
{
    if (QWidget* pBar = GetControlBar(nID))
        pBar->setVisible(!pBar->isVisible());
}

void CMDIFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    QWidget* pBar = GetControlBar(pCmdUI->m_nID);
    // A command whose bar was not registered with RegisterControlBar is shown disabled.
    if (!pBar) {
        pCmdUI->Enable(false);
        return;
    }
    pCmdUI->Enable(true);
    // isVisibleTo(this) tells whether the bar would show when the frame does, so the check mark
    // stays right while the frame itself is hidden.
    pCmdUI->SetCheck(pBar->isVisibleTo(this) ? 1 : 0);
}

// Built afresh each time the Window menu opens, so titles and check marks are current. Numbers
// follow creation order and move down when an earlier window closes.
void CMDIFrameWnd::RebuildWindowList()
{
    for (QAction* pAction : m_windowListActions) {
        m_pWindowMenu->removeAction(pAction);
        pAction->deleteLater();
    }
    m_windowListActions.clear();
    const auto windows = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_windowListActions.push_back(m_pWindowMenu->addSeparator());
    int number = 1;
    for (QMdiSubWindow* pWindow : windows) {
        QString title = pWindow->windowTitle();
        // "[*]" has a meaning just in window titles, so it is resolved here by hand. Real
        // ampersands are doubled before the mnemonic is added: a modified second window "R&D[*]"
        // becomes "&2 R&&D*". From the tenth window on there is no mnemonic.
        title.replace(QStringLiteral("[*]"), pWindow->isWindowModified() ? QStringLiteral("*") : QString());
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* pAction = m_pWindowMenu->addAction(
            number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title) : QStringLiteral("%1 %2").arg(number).arg(title));
        pAction->setCheckable(true);
        pAction->setChecked(pWindow == m_pMdiArea->currentSubWindow());
        pAction->setStatusTip(QStringLiteral("Activate this window"));
        connect(pAction, &QAction::triggered, this, [this, pWindow] {
            // The window may be gone by the time the entry is chosen. The captured pointer is
            // merely compared with the live windows, and used if found.
            if (m_pMdiArea->subWindowList().contains(pWindow))
                m_pMdiArea->setActiveSubWindow(pWindow);
        });
        m_windowListActions.push_back(pAction);
        ++number;
    }
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    CWinApp* pApp = AfxGetApp();
    // The question comes before any closing, so a refusal leaves this handler with the documents
    // still open.
    if (pApp && !pApp->SaveAllModified()) {
        event->ignore();
        return;
    }
    if (pApp)
        pApp->CloseAllDocuments();
    event->accept();
}

void CMDIFrameWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop itself just when the drag was accepted on entry.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMDIFrameWnd::dropEvent(QDropEvent* event)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    activateWindow();
    OnDropFiles(paths);
}

void CMDIFrameWnd::OnDropFiles(const QStringList& paths)
{
    // Files open one after another in the order dropped; without an application object nothing
    // happens.
    if (CWinApp* pApp = AfxGetApp())
        for (const QString& path : paths)
            pApp->OpenDocumentFile(path);
}
