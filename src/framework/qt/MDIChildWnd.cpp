/*
 * Ties one MDI window to a document and the view that shows it. Attach sets both links and the
 * caption, and Detach cuts the document link from both sides. A close request drops just this
 * window while others show the same document; for the last one it goes through the document, which
 * may refuse. The document's template supplies the list of sibling windows used for numbering and
 * for that choice.
 */
#include "framework/qt/MDIChildWnd.h"

#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/qt/FormView.h"
#include "framework/qt/MultiDocTemplate.h"

#include <QCloseEvent>
#include <QMdiArea>

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd()
{
    // The view is a child widget that Qt deletes after this body, so m_pView can still be used
    // here.
    Detach();
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    switch (nCmdShow) {
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    case SW_SHOWNORMAL:
        showNormal();
        break;
    default:
        show();
        break;
    }
    if (QMdiArea* pArea = mdiArea())
        pArea->setActiveSubWindow(this);
    if (m_pView)
        m_pView->setFocus();
}

void CMDIChildWnd::Attach(CDocument* pDocument, CFormView* pView)
{
    m_pDocument = pDocument;
    m_pView = pView;
    setWidget(pView);
    pView->SetDocument(pDocument);
    OnUpdateFrameTitle();
}

void CMDIChildWnd::Detach()
{
    if (m_pView)
        m_pView->SetDocument(nullptr);
    m_pDocument = nullptr;
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    if (!m_pDocument)
        return;
    QString title = QString::fromStdString(m_pDocument->GetTitle());
    auto* pTemplate = dynamic_cast<CMultiDocTemplate*>(m_pDocument->GetDocTemplate());
    if (pTemplate) {
        const auto frames = pTemplate->GetFrames(m_pDocument);
        if (frames.size() > 1) {
            // With frames {A, B}, B is at offset 1 and gets ":2". A lone window gets no number.
            const auto it = std::find(frames.begin(), frames.end(), this);
            title += QStringLiteral(":%1").arg(it - frames.begin() + 1);
        }
    }
    title += QStringLiteral("[*]");
    if (windowTitle() != title)
        setWindowTitle(title);
    if (isWindowModified() != m_pDocument->IsModified())
        setWindowModified(m_pDocument->IsModified());
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    CDocument* pDocument = m_pDocument;
    auto* pTemplate = pDocument ? dynamic_cast<CMultiDocTemplate*>(pDocument->GetDocTemplate()) : nullptr;
    if (!pTemplate) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    if (pTemplate->GetFrames(pDocument).size() > 1) {
        // Another window still shows the document: only this one goes.
        setProperty("lgClosing", true);
        // Clearing the document takes this window out of GetFrames at once, although Qt deletes it
        // later, so the remaining windows are numbered without it.
        Detach();
        QMdiSubWindow::closeEvent(event);
        return;
    }
    // The last window takes its document with it, after the save question.
    event->ignore();
    if (!pDocument->SaveModified())
        return;
    pDocument->OnCloseDocument();
}
