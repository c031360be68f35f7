/*
 * Opens documents and builds their windows. OpenDocumentFile reuses a document that is already
 * open, or else creates one, loads or initializes it, and hands it to CreateNewFrame; a failure at
 * any step removes the document again. No list of windows is kept: GetFrames finds them by asking
 * each window in the MDI area for its document. SetMainFrame must be called first, since without a
 * main window no frame can be made.
 */
#include "framework/qt/MultiDocTemplate.h"

#include "framework/qt/FormView.h"
#include "framework/qt/MDIChildWnd.h"
#include "framework/qt/MDIFrameWnd.h"
#include "framework/qt/WinApp.h"

#include <QMdiArea>

CMultiDocTemplate::CMultiDocTemplate(std::string docString, const CRuntimeClass* pDocClass, FrameFactory createFrame, ViewFactory createView)
    : CDocTemplate(std::move(docString), pDocClass)
    , m_createFrame(std::move(createFrame))
    , m_createView(std::move(createView))
{
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const std::string& path)
{
    if (!path.empty()) {
        if (CDocument* pOpen = FindOpenDocument(path)) {
            const auto frames = GetFrames(pOpen);
            if (!frames.empty())
                frames.front()->ActivateFrame();
            return pOpen;
        }
    }

    CDocument* pDocument = CreateNewDocument();
    if (!pDocument)
        return nullptr;
    if (path.empty()) {
        pDocument->SetTitle(NextUntitledTitle());
        if (!pDocument->OnNewDocument()) {
            RemoveDocument(pDocument);
            return nullptr;
        }
        // Counted only after OnNewDocument succeeds, so a refused new document does not use up a
        // number.
        BumpUntitledCount();
    } else {
        if (!pDocument->OnOpenDocument(path)) {
            RemoveDocument(pDocument);
            return nullptr;
        }
        // The path is set after loading, so a file that fails to load never reaches the recent
        // list.
        pDocument->SetPathName(CDocTemplate::FullPath(path));
        AddToRecentFileList(pDocument->GetPathName());
    }
    if (!CreateNewFrame(pDocument)) {
        RemoveDocument(pDocument);
        return nullptr;
    }
    return pDocument;
}

CMDIChildWnd* CMultiDocTemplate::CreateNewFrame(CDocument* pDocument)
{
    if (!m_pMainFrame)
        return nullptr;
    CMDIChildWnd* pFrame = m_createFrame();
    CFormView* pView = m_createView();
    pFrame->setAttribute(Qt::WA_DeleteOnClose);
    pFrame->Attach(pDocument, pView);
    // The frame is already a QMdiSubWindow, so the area takes it without wrapping it. From here on
    // GetFrames can find it.
    m_pMainFrame->MDIArea()->addSubWindow(pFrame);
    // Closing one of several windows of a document goes by the window's own
    // close; the menus follow once it is gone.
    QObject::connect(pFrame, &QObject::destroyed, m_pMainFrame, [pMain = m_pMainFrame] { pMain->OnFramesChanged(); }, Qt::QueuedConnection);
    // The view already has its document from Attach when its first update runs.
    pView->OnInitialUpdate();
    pFrame->ActivateFrame();
    m_pMainFrame->OnFramesChanged();
    return pFrame;
}

std::vector<CMDIChildWnd*> CMultiDocTemplate::GetFrames(const CDocument* pDocument) const
{
    std::vector<CMDIChildWnd*> frames;
    if (!m_pMainFrame)
        return frames;
    for (QMdiSubWindow* pWindow : m_pMainFrame->MDIArea()->subWindowList(QMdiArea::CreationOrder)) {
        auto* pFrame = qobject_cast<CMDIChildWnd*>(pWindow);
        if (pFrame && pFrame->GetActiveDocument() == pDocument)
            frames.push_back(pFrame);
    }
    return frames;
}

void CMultiDocTemplate::CloseDocument(CDocument& document)
{
    // The windows go first, so no view outlives its document; they are
    // deleted later because a window may be the one that asked to close.
    for (CMDIChildWnd* pFrame : GetFrames(&document)) {
        // GetFrames returned a separate vector, so detaching and removing windows does not disturb
        // the loop.
        pFrame->Detach();
        if (m_pMainFrame)
            m_pMainFrame->MDIArea()->removeSubWindow(pFrame);
        pFrame->hide();
        pFrame->deleteLater();
    }
    // By now no listed window or view is linked to the document, and the reference is not used
    // again below.
    RemoveDocument(&document);
    if (m_pMainFrame)
        m_pMainFrame->OnFramesChanged();
}

void CMultiDocTemplate::AddToRecentFileList(const std::string& path)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->AddToRecentFileList(QString::fromStdString(path));
}
