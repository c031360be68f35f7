#pragma once

#include "framework/CmdTarget.h"

#include <QMdiSubWindow>

class CDocument;
class CFormView;

// Show states the frames understand.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
};

// A document window inside the main window: one view of one document.
class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Shows and activates the window in the requested state.
    virtual void ActivateFrame(int nCmdShow = -1);

    CDocument* GetActiveDocument() const { return m_pDocument; }
    CFormView* GetActiveView() const { return m_pView; }

    // Wires the window to its document and view (the view becomes the
    // window's widget).
    void Attach(CDocument* pDocument, CFormView* pView);
    // Drops the links when the document goes away first.
    void Detach();

    // Sets the caption from the document's title; with several windows on
    // one document each gets ":n".
    void OnUpdateFrameTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocument* m_pDocument = nullptr;
    CFormView* m_pView = nullptr;
};
