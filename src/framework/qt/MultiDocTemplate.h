#pragma once

#include "framework/DocTemplate.h"

#include <functional>

class CMDIChildWnd;
class CFormView;
class CMDIFrameWnd;

// The document template of a multiple-document program: every document it
// opens or creates gets its own document window with one view.
class CMultiDocTemplate : public CDocTemplate
{
public:
    using FrameFactory = std::function<CMDIChildWnd*()>;
    using ViewFactory = std::function<CFormView*()>;

    CMultiDocTemplate(std::string docString, const CRuntimeClass* pDocClass, FrameFactory createFrame, ViewFactory createView);

    // The main window the document windows live in.
    void SetMainFrame(CMDIFrameWnd* pMainFrame) { m_pMainFrame = pMainFrame; }

    // Opens path, or makes a new untitled document when path is empty. A
    // document that is already open gets its first window activated
    // instead of a second copy. Null when opening failed (the user was told
    // and no window is left).
    CDocument* OpenDocumentFile(const std::string& path) override;
    // One more window with its own view on the document; shown and active.
    CMDIChildWnd* CreateNewFrame(CDocument* pDocument);
    void CloseDocument(CDocument& document) override;
    void AddToRecentFileList(const std::string& path) override;

    // The document's windows, in the order they were made.
    std::vector<CMDIChildWnd*> GetFrames(const CDocument* pDocument) const;

private:
    FrameFactory m_createFrame;
    ViewFactory m_createView;
    CMDIFrameWnd* m_pMainFrame = nullptr;
};
