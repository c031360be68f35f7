#include "MainFrame.h"

#include "AfxRes.h"
#include "DialogUnits.h"
#include "KeyLockState.h"
#include "Resource.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

const unsigned CMainFrame::indicators[4] = {
    0, // the message pane
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

namespace {

struct ActionRow
{
    unsigned id;
    const char* text;   // menu text; null for toolbar-only commands
    const char* icon;   // toolbar image; null when not on the toolbar
    QList<QKeySequence> keys;
};

const std::vector<ActionRow>& ActionTable()
{
    static const std::vector<ActionRow> rows = {
        { ID_FILE_NEW, "&New", "new", { QKeySequence(Qt::CTRL | Qt::Key_N) } },
        { ID_FILE_OPEN, "&Open...", "open", { QKeySequence(Qt::CTRL | Qt::Key_O) } },
        { ID_FILE_CLOSE, "&Close", nullptr, {} },
        { ID_FILE_SAVE, "&Save", "save", { QKeySequence(Qt::CTRL | Qt::Key_S) } },
        { ID_FILE_SAVE_AS, "Save &As...", nullptr, {} },
        { ID_APP_EXIT, "E&xit", nullptr, {} },
        { ID_EDIT_UNDO, "&Undo", nullptr, { QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace) } },
        { ID_EDIT_CUT, "Cu&t", "cut", { QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete) } },
        { ID_EDIT_COPY, "&Copy", "copy", { QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert) } },
        { ID_EDIT_PASTE, "&Paste", "paste", { QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert) } },
        { ID_EDIT_CHANGE_PATH, "Change Path", nullptr, {} },
        { ID_SORT_ASCENDING, "&Ascending", nullptr, {} },
        { ID_SORT_DESCENDING, "&Descending", nullptr, {} },
        { ID_VIEW_TOOLBAR, "&Toolbar", nullptr, {} },
        { ID_VIEW_STATUS_BAR, "&Status Bar", nullptr, {} },
        { ID_WINDOW_NEW, "&New Window", nullptr, {} },
        { ID_WINDOW_CASCADE, "&Cascade", nullptr, {} },
        { ID_WINDOW_TILE_HORZ, "&Tile", nullptr, {} },
        { ID_WINDOW_ARRANGE, "&Arrange Icons", nullptr, {} },
        { ID_APP_ABOUT, "&About Lumigrove...", "about", {} },
        { ID_EDIT_FILE_INFO, nullptr, "info", {} },
        { ID_ADD_IMAGE_FILES, nullptr, "add", {} },
        { ID_REMOVE_IMAGE_FILE, nullptr, "remove", {} },
        { ID_MOVE_IMAGE_FILE_UP, nullptr, "up", {} },
        { ID_MOVE_IMAGE_FILE_DOWN, nullptr, "down", {} },
        { ID_FILE_PRODUCE_HTML, nullptr, "html", {} },
        { ID_FILE_MAKE_THUMBNAILS, "Make &Thumbnails...", "thumbs", {} },
        { ID_NEXT_PANE, nullptr, nullptr, { QKeySequence(Qt::Key_F6) } },
        { ID_PREV_PANE, nullptr, nullptr, { QKeySequence(Qt::SHIFT | Qt::Key_F6) } },
    };
    return rows;
}

// Toolbar 128, left to right; 0 is a gap.
constexpr unsigned kToolBarItems[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0,
    ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
    ID_EDIT_FILE_INFO, 0,
    ID_ADD_IMAGE_FILES, ID_REMOVE_IMAGE_FILE, ID_MOVE_IMAGE_FILE_UP, ID_MOVE_IMAGE_FILE_DOWN, 0,
    ID_FILE_MAKE_THUMBNAILS, ID_FILE_PRODUCE_HTML, 0,
    ID_APP_ABOUT,
};

QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
}

CMainFrame::~CMainFrame() = default;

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
    if (const QScreen* pScreen = screen())
        wanted = wanted.boundedTo(pScreen->availableGeometry().size());
    resize(wanted);
    return true;
}

int CMainFrame::OnCreate()
{
    if (!CreateToolBar())
        return -1;
    if (!CreateStatusBar())
        return -1;
    return 0;
}

void CMainFrame::CreateActions()
{
    for (const ActionRow& row : ActionTable()) {
        auto* pAction = new QAction(this);
        const QString prompt = FromView(CommandPrompt(row.id));
        const QString tip = FromView(CommandToolTip(row.id));
        pAction->setText(row.text ? QString::fromUtf8(row.text) : prompt);
        pAction->setStatusTip(prompt);
        // A command without a tooltip of its own shows none (the button's
        // filter below stops Qt falling back to the action's text).
        pAction->setToolTip(tip);
        pAction->setProperty("lgHasToolTip", !tip.isEmpty());
        if (row.icon)
            pAction->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(row.icon))));
        if (!row.keys.isEmpty()) {
            pAction->setShortcuts(row.keys);
            pAction->setShortcutContext(Qt::WindowShortcut);
        }
        if (row.id == ID_VIEW_TOOLBAR || row.id == ID_VIEW_STATUS_BAR)
            pAction->setCheckable(true);
        pAction->setEnabled(false);
        AddCommandAction(row.id, pAction);
    }
}

void CMainFrame::CreateMenus()
{
    const auto menu = [this](const char* title) {
        auto* pMenu = new QMenu(QString::fromUtf8(title), this);
        pMenu->setToolTipsVisible(false);
        return pMenu;
    };
    const auto add = [this](QMenu* pMenu, std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) {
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
            add(pFile, { ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS });
            pFile->addSeparator();
            add(pFile, { ID_FILE_MAKE_THUMBNAILS });
        }
        pFile->addSeparator();
        QAction* pPlaceholder = pFile->addAction(QStringLiteral("Recent File"));
        pPlaceholder->setEnabled(false);
        pFile->addSeparator();
        add(pFile, { ID_APP_EXIT });
        SetRecentFilePlaceholder(pFile, pPlaceholder);
        return pFile;
    };
    const auto viewMenu = [&] {
        QMenu* pView = menu("&View");
        add(pView, { ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR });
        return pView;
    };
    const auto helpMenu = [&] {
        QMenu* pHelp = menu("&Help");
        add(pHelp, { ID_APP_ABOUT });
        return pHelp;
    };

    std::vector<QMenu*> noDocument = { fileMenu(false), viewMenu(), helpMenu() };

    QMenu* pEdit = menu("&Edit");
    add(pEdit, { ID_EDIT_UNDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_EDIT_CHANGE_PATH });
    QMenu* pSort = menu("&Sort");
    add(pSort, { ID_SORT_ASCENDING, ID_SORT_DESCENDING });
    QMenu* pWindow = menu("&Window");
    add(pWindow, { ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE });
    SetWindowMenu(pWindow);
    std::vector<QMenu*> document = { fileMenu(true), pEdit, pSort, viewMenu(), pWindow, helpMenu() };

    SetMenus(std::move(noDocument), std::move(document));
}

bool CMainFrame::CreateToolBar()
{
    m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_wndToolBar->setIconSize(QSize(16, 16));
    for (unsigned id : kToolBarItems) {
        if (id == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* pAction = CommandAction(id);
        m_wndToolBar->addAction(pAction);
        if (QWidget* pButton = m_wndToolBar->widgetForAction(pAction)) {
            pButton->setObjectName(QStringLiteral("Button%1").arg(id));
            if (auto* pTool = qobject_cast<QToolButton*>(pButton))
                pTool->setAutoRaise(true);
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
        pPane->setMinimumWidth(pPane->fontMetrics().horizontalAdvance(QStringLiteral(" SCRL ")) + 6);
        m_pKeyPanes[i] = pPane;
        m_wndStatusBar->addPermanentWidget(pPane);
    }
    setStatusBar(m_wndStatusBar);
    RegisterControlBar(AFX_IDW_STATUS_BAR, m_wndStatusBar);

    // The lock keys can change while another program has the keyboard, so
    // the panes are polled rather than told.
    m_pKeyTimer = new QTimer(this);
    m_pKeyTimer->setInterval(250);
    connect(m_pKeyTimer, &QTimer::timeout, this, &CMainFrame::UpdateKeyPanes);
    UpdateKeyPanes();
    if (ReadKeyLockStates().known)
        m_pKeyTimer->start();
    return true;
}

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
        if (m_pKeyPanes[i]->text() != text)
            m_pKeyPanes[i]->setText(text);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (auto* pButton = qobject_cast<QToolButton*>(watched)) {
            QAction* pAction = pButton->defaultAction();
            if (pAction && !pAction->property("lgHasToolTip").toBool())
                return true;
        }
    }
    return CMDIFrameWnd::eventFilter(watched, event);
}
