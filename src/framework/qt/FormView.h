#pragma once

#include "CmdTarget.h"
#include "DialogUnits.h"
#include "Document.h"

#include <QScrollArea>

// A view whose face is a fixed form laid out in dialog units; the window
// scrolls when it is smaller than the form.
class CFormView : public QScrollArea, public CView, public CCmdTarget
{
    Q_OBJECT

public:
    // A form of cx x cy dialog units.
    CFormView(int cx, int cy);
    ~CFormView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // Registers with the document (done by the document template).
    void SetDocument(CDocument* pDocument);

    // After the view is wired to its document and before it is shown: the
    // base sends itself a full refresh.
    virtual void OnInitialUpdate();
    // The base reaction to a change: repaint everything.
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;

    // Shrinks the document window to the form when the window is larger
    // (never enlarges it); a maximized window keeps its size.
    void ResizeParentToFit(bool bShrinkOnly = true);

    // The widget the form's controls live on.
    QWidget* Form() const { return m_pForm; }
    const CDialogUnits& Units() const { return m_units; }
    void Place(QWidget* control, int x, int y, int cx, int cy) const;

private:
    QWidget* m_pForm;
    CDialogUnits m_units;
    CDocument* m_pDocument = nullptr;
};
