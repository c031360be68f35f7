#include "framework/qt/Dialog.h"

#include "framework/UiServices.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

// The page under the controls; tells the dialog when the scroll area gives
// it a new size.
class CTemplatePage : public QWidget
{
public:
    CTemplatePage(std::function<void(QSize)> onResize, QWidget* pParent)
        : QWidget(pParent)
        , m_onResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent* pEvent) override
    {
        QWidget::resizeEvent(pEvent);
        m_onResize(size());
    }

private:
    std::function<void(QSize)> m_onResize;
};

// The screen a window opens on, chosen as QDialog places it: its parent's,
// else the one under the mouse.
QScreen* OpeningScreen(const QWidget& window)
{
    if (const QWidget* pParent = window.parentWidget())
        return pParent->window()->screen();
    if (QGuiApplication::screens().size() > 1)
        if (QScreen* pScreen = QGuiApplication::screenAt(QCursor::pos()))
            return pScreen;
    return window.screen();
}

QMargins KnownFrame(const QWidget* pWindow)
{
    const QWindow* pHandle = pWindow ? pWindow->windowHandle() : nullptr;
    return pHandle ? pHandle->frameMargins() : QMargins();
}

// The window system tells a frame only once a window is on the screen; until
// then that of another window stands in, as for QDialog's placement, and
// failing that a title bar and thin borders.
QMargins FrameEstimate(const QWidget& window)
{
    if (const QMargins own = KnownFrame(&window); !own.isNull())
        return own;
    if (const QWidget* pParent = window.parentWidget())
        if (const QMargins parent = KnownFrame(pParent->window()); !parent.isNull())
            return parent;
    for (const QWidget* pOther : QApplication::topLevelWidgets())
        if (pOther != &window && pOther->isVisible())
            if (const QMargins other = KnownFrame(pOther); !other.isNull())
                return other;
    const int border = 4;
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return { border, title + border, border, border };
}

} // namespace

QSize ClientRoomOnScreen(const QWidget& window)
{
    const QScreen* pScreen = OpeningScreen(window);
    if (!pScreen)
        return { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };
    const QMargins frame = FrameEstimate(window);
    const QSize available = pScreen->availableGeometry().size();
    return { std::max(1, available.width() - frame.left() - frame.right()),
             std::max(1, available.height() - frame.top() - frame.bottom()) };
}

void CapToScreen(QWidget& window)
{
    const QSize room = ClientRoomOnScreen(window);
    window.ensurePolished();
    if (QLayout* pLayout = window.layout())
        pLayout->activate();
    const QSize size = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint().expandedTo(window.minimumSize());
    if (size.width() <= room.width() && size.height() <= room.height())
        return;
    // Below its layout's minimum the window squeezes its widgets; better that
    // than a button off the screen.
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    window.resize(size.boundedTo(room));
}

CDialog::CDialog(const QString& caption, int cx, int cy, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_units(font())
    , m_templateSize(m_units.Size(cx, cy))
{
    setWindowTitle(caption);

    m_pScrollArea = new QScrollArea(this);
    m_pScrollArea->setObjectName(QStringLiteral("templateScrollArea"));
    m_pScrollArea->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control; the area scrolls to each by itself.
    m_pScrollArea->setFocusPolicy(Qt::NoFocus);
    m_pScrollArea->setWidgetResizable(true);
    m_pPage = new CTemplatePage([this](QSize size) { LayOutPage(size); }, m_pScrollArea);
    m_pPage->setObjectName(QStringLiteral("templatePage"));
    // Never smaller than the template: a smaller view scrolls instead.
    m_pPage->setMinimumSize(m_templateSize);
    m_pScrollArea->setWidget(m_pPage);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pScrollArea);

    setMinimumSize(m_templateSize);
    resize(m_templateSize);
}

int CDialog::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialog::setVisible(bool visible)
{
    if (visible && !isVisible())
        FitToScreen();
    QDialog::setVisible(visible);
}

void CDialog::FitToScreen()
{
    const QSize room = ClientRoomOnScreen(*this);
    const QSize page = m_templateSize;
    const int bar = m_pScrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pScrollArea);
    // A scroll bar in one direction takes room from the other.
    bool bHorizontal = page.width() > room.width();
    const bool bVertical = page.height() + (bHorizontal ? bar : 0) > room.height();
    if (bVertical && !bHorizontal)
        bHorizontal = page.width() + bar > room.width();
    const QSize size(std::min(page.width() + (bVertical ? bar : 0), room.width()),
                     std::min(page.height() + (bHorizontal ? bar : 0), room.height()));

    // A direction in which no control stretches has nothing to gain from a
    // larger dialog.
    Anchors grows;
    for (const Placed& placed : m_placed)
        grows |= placed.anchors;
    setMinimumSize(size);
    setMaximumSize(grows & GrowWidth ? QWIDGETSIZE_MAX : size.width(), grows & GrowHeight ? QWIDGETSIZE_MAX : size.height());
    resize(size);
}

void CDialog::LayOutPage(QSize pageSize)
{
    const int dx = std::max(0, pageSize.width() - m_templateSize.width());
    const int dy = std::max(0, pageSize.height() - m_templateSize.height());
    for (const Placed& placed : m_placed) {
        if (!placed.control || !placed.anchors)
            continue;
        QRect rect = placed.rect;
        if (placed.anchors & GrowWidth)
            rect.setWidth(rect.width() + dx);
        if (placed.anchors & GrowHeight)
            rect.setHeight(rect.height() + dy);
        if (placed.anchors & MoveRight)
            rect.translate(dx, 0);
        if (placed.anchors & MoveDown)
            rect.translate(0, dy);
        placed.control->setGeometry(rect);
    }
}

void CDialog::Place(QWidget* control, int x, int y, int cx, int cy)
{
    // A control made on the dialog itself would stay put while the page scrolls.
    if (control->parentWidget() != m_pPage)
        control->setParent(m_pPage);
    const QRect rect = m_units.Rect(x, y, cx, cy);
    control->setGeometry(rect);
    const auto placed = std::find_if(m_placed.begin(), m_placed.end(), [control](const Placed& p) { return p.control == control; });
    if (placed != m_placed.end())
        placed->rect = rect;
    else
        m_placed.push_back({ control, rect, {} });
}

void CDialog::Anchor(QWidget* control, Anchors anchors)
{
    for (Placed& placed : m_placed)
        if (placed.control == control)
            placed.anchors = anchors;
    // The page may be larger than the template already.
    LayOutPage(m_pPage->size());
}

QPushButton* CDialog::AddButton(int id, const QString& text, int x, int y, int cx, int cy, bool bDefault)
{
    auto* button = new QPushButton(text, m_pPage);
    Place(button, x, y, cx, cy);
    button->setDefault(bDefault);
    button->setAutoDefault(bDefault);
    if (id == IDOK)
        connect(button, &QPushButton::clicked, this, [this] {
            if (OnOK())
                accept();
        });
    else if (id == IDCANCEL)
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    return button;
}

QLabel* CDialog::AddStatic(const QString& text, int x, int y, int cx, int cy)
{
    auto* label = new QLabel(text, m_pPage);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(label, x, y, cx, cy);
    return label;
}

QLineEdit* CDialog::AddEdit(int x, int y, int cx, int cy)
{
    auto* edit = new QLineEdit(m_pPage);
    Place(edit, x, y, cx, cy);
    return edit;
}
