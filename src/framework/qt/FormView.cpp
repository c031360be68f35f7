#include "FormView.h"

#include "MDIChildWnd.h"

CFormView::CFormView(int cx, int cy)
    : m_pForm(new QWidget)
    , m_units(font())
{
    m_pForm->setFixedSize(m_units.Size(cx, cy));
    setWidget(m_pForm);
    setWidgetResizable(false);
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
    const QSize chrome = pFrame->size() - viewport()->size();
    QSize wanted = m_pForm->size() + chrome;
    if (bShrinkOnly)
        wanted = wanted.boundedTo(pFrame->size());
    pFrame->resize(wanted);
}

void CFormView::Place(QWidget* control, int x, int y, int cx, int cy) const
{
    control->setParent(m_pForm);
    control->setGeometry(m_units.Rect(x, y, cx, cy));
}
