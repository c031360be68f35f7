/*
 * Builds the main window from the command table: each row becomes an action, and the menus and
 * toolbar then look those actions up by command id, so one action serves every place it appears.
 * LoadFrame runs these steps in order and ends by restoring the stored geometry, which showEvent
 * later corrects against the screen and closeEvent stores again. A timer keeps the lock-key panes
 * current, and dropped files are split between the active view and the base class.
 */
#include "app/MainFrame.h"

#include "framework/AfxRes.h"
#include "framework/qt/DialogUnits.h"
#include "app/desktop/KeyLockState.h"
#include "app/Resource.h"
#include "app/ThemedIcon.h"
#include "framework/qt/WinApp.h"

#include <QAction>
#include <QCloseEvent>
#include <QSettings>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// Entry i + 1 belongs to m_pKeyPanes[i], since entry 0 stands for the message pane. The name lists
// in CreateStatusBar and UpdateKeyPanes follow the same order, so a change to one needs the same
// change in the others.
const unsigned CMainFrame::indicators[4] = {
    0, // the message pane
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

namespace {

QString FromView(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
}

CMainFrame::~CMainFrame() = default;

// The order matters. The actions must exist before the menus and toolbar ask for them, the bars
// must exist before their heights are added up, and the stored settings come last so that they
// override the computed size and find the toolbar in place.
bool CMainFrame::LoadFrame()
{
    setWindowTitle(QStringLiteral("Lumigrove"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    CreateActions();
    CreateMenus();
    if (OnCreate() != 0)
        return false;
    // Opens large enough for a document's whole form where the screen allows.
    const QSize form = CDialogUnits(font()).Size(527, 251);
    QSize wanted(form.width() + 40, form.height() + menuBar()->sizeHint().height()
            + m_wndToolBar->sizeHint().height() + m_wndStatusBar->sizeHint().height() + 48);
    // Width and height are limited separately: a wish of 1100 x 700 on a 1024 x 768 area becomes
    // 1024 x 700.
    if (const QScreen* pScreen = screen())
        wanted = wanted.boundedTo(pScreen->availableGeometry().size());
    resize(wanted);
    RestoreWindowSettings();
    return true;
}

// The window's place, size and toolbar come back as the user left them;
// showEvent keeps whatever was stored on the screen.
void CMainFrame::RestoreWindowSettings()
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    const auto settings = pApp->OpenSettings();
    settings->beginGroup(QStringLiteral("Main Window"));
    const QByteArray geometry = settings->value(QStringLiteral("Geometry")).toByteArray();
    const QByteArray state = settings->value(QStringLiteral("State")).toByteArray();
    settings->endGroup();
    // Both values are empty when nothing has been stored yet; the size computed in LoadFrame and
    // the toolbar's default place then stand.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    if (!state.isEmpty())
        restoreState(state);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    CMDIFrameWnd::showEvent(event);
    // The frame's border is known once it is shown: all of it goes on the screen.
    const QScreen* pScreen = screen();
    // A maximized or full-screen window is placed by the window system, so it is left alone.
    if (!pScreen || isMaximized() || isFullScreen())
        return;
    const QRect available = pScreen->availableGeometry();
    const QRect outer = frameGeometry();
    if (available.contains(outer))
        return;
    // What the frame adds around the content, needed because resize() counts only the content.
    // With an outer size of 1010 x 640 and an inner one of 1000 x 600 it is 10 x 40, so on a 1024
    // x 600 area the content may be at most 1014 x 560 and ends up 1000 x 560.
    const QSize border = outer.size() - geometry().size();
    QRect inner(geometry().topLeft(), geometry().size().boundedTo(available.size() - border));
    resize(inner.size());
    const QRect moved = frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a window 800
    // wide at x = 1500 may start at 1120 at most and moves there. The inner max keeps the upper
    // limit from falling below the lower one, which std::clamp does not allow; a window still too
    // wide lines up with the left edge.
    const int x = std::clamp(moved.x(), available.left(), std::max(available.left(), available.right() + 1 - moved.width()));
    const int y = std::clamp(moved.y(), available.top(), std::max(available.top(), available.bottom() + 1 - moved.height()));
    move(pos() + QPoint(x - moved.x(), y - moved.y()));
}

// Writes the group and keys that RestoreWindowSettings reads, so the names must stay the same in
// both. Nothing is written without an application object or when it does not save on exit.
void CMainFrame::SaveWindowSettings() const
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp || !pApp->SavesOnExit())
        return;
    const auto settings = pApp->OpenSettings();
    settings->beginGroup(QStringLiteral("Main Window"));
    settings->setValue(QStringLiteral("Geometry"), saveGeometry());
    settings->setValue(QStringLiteral("State"), saveState());
    settings->endGroup();
}

// Sorts the dropped paths into pictures and everything else, keeping their order within each
// group. The rest goes to the base class even when the pictures found no view to take them.
void CMainFrame::OnDropFiles(const QStringList& paths)
{
    std::vector<std::string> pictures;
    QStringList documents;
    for (const QString& path : paths) {
        if (CLumigroveView::IsPictureFile(path))
            pictures.push_back(path.toStdString());
        else
            documents << path;
    }
    if (!pictures.empty()) {
        if (auto* pView = dynamic_cast<CLumigroveView*>(GetActiveView())) {
            // The row count is the index just past the last row: with five pictures listed, the
            // new ones go in at 5.
            const int count = pView->FileList()->model()->rowCount();
            pView->InsertPictures(count, pictures);
        } else {
            m_wndStatusBar->showMessage(QStringLiteral("Open or create a document to add pictures to it."), 10'000);
        }
    }
    CMDIFrameWnd::OnDropFiles(documents);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The base class decides first whether the window may close. A refused close leaves the event
    // unaccepted, and the stored settings stay as they were.
    CMDIFrameWnd::closeEvent(event);
    if (event->isAccepted())
        SaveWindowSettings();
}

// Returns 0 on success and -1 on failure, which is what LoadFrame tests for.
int CMainFrame::OnCreate()
{
    if (!CreateToolBar())
        return -1;
    if (!CreateStatusBar())
        return -1;
    return 0;
}

// Makes one action per table row and files it under the row's id with AddCommandAction.
// CreateMenus and CreateToolBar rely on finding it there through CommandAction.
void CMainFrame::CreateActions()
{
    for (const CommandRow& row : CommandTable()) {
        // The recent-file entries are made by the File menu itself.
        if (row.id >= ID_FILE_MRU_FILE1 && row.id <= ID_FILE_MRU_FILE4)
            continue;
        auto* pAction = new QAction(this);
        const QString prompt = FromView(row.prompt);
        const QString tip = FromView(row.toolTip);
        pAction->setText(row.menuText.empty() ? prompt : FromView(row.menuText));
        pAction->setStatusTip(prompt);
        // A command without a tooltip of its own shows none (the button's
        // filter below stops Qt falling back to the action's text).
        pAction->setToolTip(tip);
        // Read back in eventFilter, which cannot tell from the action's toolTip() alone: Qt
        // returns a text derived from the action's own when none is set.
        pAction->setProperty("lgHasToolTip", !tip.isEmpty());
        if (!row.icon.empty())
            pAction->setIcon(ThemedIcon(QStringLiteral(":/icons/%1.svg").arg(FromView(row.icon))));
        if (!row.keys.empty()) {
            // One row can hold several shortcuts, separated by semicolons. The portable form reads
            // the same in every user language.
            pAction->setShortcuts(QKeySequence::listFromString(FromView(row.keys), QKeySequence::PortableText));
            // A list-only key is served by the list itself (see
            // ListShortcuts); the menu just shows it.
            pAction->setShortcutContext(row.scope == KeyScope::window ? Qt::WindowShortcut : Qt::WidgetShortcut);
        }
        pAction->setCheckable(row.bCheckable);
        pAction->setEnabled(false);
        AddCommandAction(row.id, pAction);
    }
}

// Builds two complete sets of menus, one for no open document and one for when there is one, and
// hands both to SetMenus. The helpers make a new QMenu on each call, so File, View and Help exist
// once per set while their actions are shared.
void CMainFrame::CreateMenus()
{
    const auto menu = [this](const char* title) {
        auto* pMenu = new QMenu(QString::fromUtf8(title), this);
        pMenu->setToolTipsVisible(false);
        return pMenu;
    };
    const auto add = [this](QMenu* pMenu, std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) {
            // Command id 0 in a list stands for a separator.
            if (id == 0)
                pMenu->addSeparator();
            else
                pMenu->addAction(CommandAction(id));
        }
    };
    const auto fileMenu = [&](bool bDocument) {
        QMenu* pFile = menu("&File");
        add(pFile, { ID_FILE_NEW, ID_FILE_OPEN });
        if (bDocument) {
            add(pFile, { ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, 0, ID_FILE_EXPORT_SITE });
        }
        pFile->addSeparator();
        // This disabled entry marks the place of the recent files in the menu. It is registered
        // with its own menu, so each of the two File menus has one.
        QAction* pPlaceholder = pFile->addAction(QStringLiteral("Recent File"));
        pPlaceholder->setEnabled(false);
        pFile->addSeparator();
        add(pFile, { ID_APP_EXIT });
        SetRecentFilePlaceholder(pFile, pPlaceholder);
        return pFile;
    };
    const auto viewMenu = [&] {
        QMenu* pView = menu("&View");
        add(pView, { ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, 0, ID_VIEW_COMPACT_LIST });
        return pView;
    };
    const auto helpMenu = [&] {
        QMenu* pHelp = menu("&Help");
        add(pHelp, { ID_APP_ABOUT });
        return pHelp;
    };

    std::vector<QMenu*> noDocument = { fileMenu(false), viewMenu(), helpMenu() };

    QMenu* pEdit = menu("&Edit");
    add(pEdit, { ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_EDIT_CHANGE_PATH });
    QMenu* pPicture = menu("&Picture");
    add(pPicture, { ID_ADD_IMAGE_FILES, ID_REMOVE_IMAGE_FILE, 0, ID_MOVE_IMAGE_FILE_UP, ID_MOVE_IMAGE_FILE_DOWN, 0,
                    ID_CAPTIONS_FROM_METADATA, 0, ID_EDIT_FILE_INFO, 0, ID_FILE_MAKE_THUMBNAILS, ID_FILE_PRODUCE_HTML, ID_VIEW_PUBLISHED_GALLERY });
    QMenu* pSort = menu("&Sort");
    add(pSort, { ID_SORT_ASCENDING, ID_SORT_DESCENDING, 0, ID_SORT_BY_DATE, ID_SORT_NATURAL });
    QMenu* pWindow = menu("&Window");
    add(pWindow, { ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE });
    SetWindowMenu(pWindow);
    std::vector<QMenu*> document = { fileMenu(true), pEdit, pPicture, pSort, viewMenu(), pWindow, helpMenu() };

    SetMenus(std::move(noDocument), std::move(document));
}

bool CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    // saveState and restoreState recognise a toolbar by its object name; under another name, a
    // stored position would no longer be applied.
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_wndToolBar->setIconSize(QSize(16, 16));
    std::vector<const CommandRow*> buttons;
    for (const CommandRow& row : CommandTable())
        if (row.toolBarSlot > 0)
            buttons.push_back(&row);
    // The slot number decides the order on the toolbar, whatever the order of rows in the table.
    // Rows with slot 0 were left out above.
    std::sort(buttons.begin(), buttons.end(),
              [](const CommandRow* a, const CommandRow* b) { return a->toolBarSlot < b->toolBarSlot; });
    int lastSlot = 0;
    for (const CommandRow* pRow : buttons) {
        const unsigned id = pRow->id;
        // A gap in the slot numbers becomes a separator: slots 1, 2, 4 give two buttons, a
        // separator and a third. A lastSlot of 0 means no button has been added yet, so the bar
        // does not begin with a separator.
        if (lastSlot != 0 && pRow->toolBarSlot > lastSlot + 1)
            m_wndToolBar->addSeparator();
        lastSlot = pRow->toolBarSlot;
        QAction* pAction = CommandAction(id);
        m_wndToolBar->addAction(pAction);
        if (QWidget* pButton = m_wndToolBar->widgetForAction(pAction)) {
            pButton->setObjectName(QStringLiteral("Button%1").arg(id));
            if (auto* pTool = qobject_cast<QToolButton*>(pButton))
                pTool->setAutoRaise(true);
            // Sends the button's events through eventFilter, which holds back unwanted tooltips.
            pButton->installEventFilter(this);
        }
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    RegisterControlBar(AFX_IDW_TOOLBAR, m_wndToolBar);
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    // The idle text sits in the stretching pane; prompts cover it while shown.
    m_pReady = new QLabel(QStringLiteral("Ready"));
    m_pReady->setObjectName(QStringLiteral("MessagePane"));
    m_wndStatusBar->addWidget(m_pReady, 1);
    const char* names[3] = { "CAP", "NUM", "SCRL" };
    for (int i = 0; i < 3; ++i) {
        auto* pPane = new QLabel;
        pPane->setObjectName(QString::fromUtf8(names[i]));
        pPane->setAlignment(Qt::AlignCenter);
        pPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // All panes get the same minimum width, measured on the longest name, so a pane does not
        // shrink when its text is cleared.
        pPane->setMinimumWidth(pPane->fontMetrics().horizontalAdvance(QStringLiteral(" SCRL ")) + 6);
        m_pKeyPanes[i] = pPane;
        // Permanent widgets are not covered by temporary messages, unlike the message pane.
        m_wndStatusBar->addPermanentWidget(pPane);
    }
    setStatusBar(m_wndStatusBar);
    RegisterControlBar(AFX_IDW_STATUS_BAR, m_wndStatusBar);

    // The lock keys can change while another program has the keyboard, so
    // the panes are polled rather than told.
    m_pKeyTimer = new QTimer(this);
    m_pKeyTimer->setInterval(250);
    connect(m_pKeyTimer, &QTimer::timeout, this, &CMainFrame::UpdateKeyPanes);
    // Needs all three panes to exist. This first call shows the current state at once, without
    // waiting for the timer; where the lock state cannot be read, the timer is not started and the
    // panes stay blank.
    UpdateKeyPanes();
    if (ReadKeyLockStates().known)
        m_pKeyTimer->start();
    return true;
}

// Skips entry 0 of the indicators, so the message pane's 0 gives nullptr, as does an id not in the
// list.
QLabel* CMainFrame::IndicatorPane(unsigned nID) const
{
    for (int i = 0; i < 3; ++i)
        if (indicators[i + 1] == nID)
            return m_pKeyPanes[i];
    return nullptr;
}

void CMainFrame::UpdateKeyPanes()
{
    const KeyLockStates states = ReadKeyLockStates();
    const bool on[3] = { states.known && states.caps, states.known && states.num, states.known && states.scroll };
    const char* names[3] = { "CAP", "NUM", "SCRL" };
    for (int i = 0; i < 3; ++i) {
        const QString text = on[i] ? QString::fromUtf8(names[i]) : QString();
        // Sets the text only when it differs, so the regular polling does not make unchanged panes
        // redraw.
        if (m_pKeyPanes[i]->text() != text)
            m_pKeyPanes[i]->setText(text);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (auto* pButton = qobject_cast<QToolButton*>(watched)) {
            QAction* pAction = pButton->defaultAction();
            // Returning true ends the event here, so Qt shows no tooltip. Other events, and
            // tooltips of commands that have one, go on to the base class.
            if (pAction && !pAction->property("lgHasToolTip").toBool())
                return true;
        }
    }
    return CMDIFrameWnd::eventFilter(watched, event);
}
