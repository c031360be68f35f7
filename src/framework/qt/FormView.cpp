/*
 * Keeps a form widget inside a scroll area and fits its controls to the room it gets. Place stores
 * each control's rectangle at the written size, and LayOut derives the actual geometry from it
 * when a control is added or the event filter sees the form resized. The view is registered with
 * one document at a time and leaves it on destruction.
 */
#include "framework/qt/FormView.h"

#include "framework/qt/MDIChildWnd.h"

#include <QEvent>
#include <QLayout>
#include <QMdiArea>

CFormView::CFormView(int cx, int cy)
    : m_pForm(new QWidget)
    , m_units(font())
    , m_writtenSize(m_units.Size(cx, cy))
{
    m_pForm->setMinimumSize(m_writtenSize);
    m_pForm->resize(m_pForm->minimumSize());
    m_pForm->installEventFilter(this);
    setWidget(m_pForm);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
}

CFormView::~CFormView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CFormView::SetDocument(CDocument* pDocument)
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
    m_pDocument = pDocument;
    if (m_pDocument)
        m_pDocument->AddView(this);
}

void CFormView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

bool CFormView::IsActiveView() const
{
    for (QWidget* pParent = parentWidget(); pParent; pParent = pParent->parentWidget())
        if (auto* pWindow = qobject_cast<QMdiSubWindow*>(pParent))
            return !pWindow->mdiArea() || pWindow->mdiArea()->currentSubWindow() == pWindow;
    return true;
}

void CFormView::OnUpdate(CView*, long, CObject*)
{
    viewport()->update();
    m_pForm->update();
}

void CFormView::ResizeParentToFit(bool bShrinkOnly)
{
    auto* pFrame = qobject_cast<CMDIChildWnd*>(parentWidget());
    for (QWidget* p = parentWidget(); !pFrame && p; p = p->parentWidget())
        pFrame = qobject_cast<CMDIChildWnd*>(p);
    if (!pFrame || pFrame->isMaximized())
        return;
    // What the frame has around the viewport is kept as it is. A 500x400 frame with a 480x360
    // viewport has 20x40 of it, so a written size of 300x200 asks for 320x240. Shrinking bounds
    // width and height separately.
    const QSize chrome = pFrame->size() - viewport()->size();
    QSize wanted = m_writtenSize + chrome;
    if (bShrinkOnly)
        wanted = wanted.boundedTo(pFrame->size());
    pFrame->resize(wanted);
}

void CFormView::Place(QWidget* control, int x, int y, int cx, int cy, Anchor anchor)
{
    control->setParent(m_pForm);
    m_placed.push_back({ control, m_units.Rect(x, y, cx, cy), anchor });
    LayOut();
}

void CFormView::SetFormLayout(QLayout* pLayout)
{
    // The layout's minimum is the form's: the scroll area asks the form for
    // it, so scroll bars appear only when the window is smaller still.
    m_pForm->setMinimumSize(0, 0);
    m_pForm->setLayout(pLayout);
}

void CFormView::LayOut()
{
    // Each pass starts from the stored rectangles, so rounding does not add up over many resizes.
    // With 100x40 extra, the anchor {0, 1, 1, 0} moves a control down by 40 and widens it by 100.
    const QSize extra = (m_pForm->size() - m_pForm->minimumSize()).expandedTo(QSize(0, 0));
    for (const Placed& placed : m_placed) {
        const Anchor& a = placed.anchor;
        QRect rect = placed.rect;
        rect.translate(qRound(extra.width() * a.x), qRound(extra.height() * a.y));
        rect.setSize(rect.size() + QSize(qRound(extra.width() * a.cx), qRound(extra.height() * a.cy)));
        placed.control->setGeometry(rect);
    }
}

bool CFormView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pForm && event->type() == QEvent::Resize)
        LayOut();
    // The event goes on to the base class, which watches the same widget to keep its scroll bars
    // right.
    return QScrollArea::eventFilter(watched, event);
}
