#pragma once

#include "framework/CmdTarget.h"
#include "framework/qt/DialogUnits.h"
#include "framework/Document.h"

#include <QScrollArea>

class QLayout;

#include <vector>

// A view whose face is a form laid out in dialog units. The written size is
// the smallest: a larger window shares its extra room among the controls as
// each control's anchor says, and a smaller one scrolls. A form given a
// layout instead fits whatever window it is in, down to the layout's own
// minimum, and scrolls only below that.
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
    // Its document window became the active one: what the frame shows for
    // the active window (the status bar's text) is the view's to set again.
    virtual void OnActivateView() {}
    // Whether the view's document window is the frame's active one; a view
    // in no document window counts as active.
    bool IsActiveView() const;

    // Shrinks the document window to the form when the window is larger
    // (never enlarges it); a maximized window keeps its size.
    void ResizeParentToFit(bool bShrinkOnly = true);

    // The widget the form's controls live on.
    QWidget* Form() const { return m_pForm; }
    const CDialogUnits& Units() const { return m_units; }

    // The share of the form's extra width and height by which a control
    // moves (x, y) and grows (cx, cy): {0, 0, 1, 1} takes all the extra
    // room, {0, 1, 1, 0} keeps to the bottom and spans the width.
    struct Anchor
    {
        double x = 0;
        double y = 0;
        double cx = 0;
        double cy = 0;
    };
    void Place(QWidget* control, int x, int y, int cx, int cy, Anchor anchor);
    void Place(QWidget* control, int x, int y, int cx, int cy) { Place(control, x, y, cx, cy, Anchor()); }
    // Lays the form out with pLayout (the form takes it over) rather than
    // by placed rectangles.
    void SetFormLayout(QLayout* pLayout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed
    {
        QWidget* control;
        QRect rect;
        Anchor anchor;
    };
    void LayOut();

    std::vector<Placed> m_placed;
    QWidget* m_pForm;
    CDialogUnits m_units;
    // The written size, which a new document window is fitted to.
    QSize m_writtenSize;
    CDocument* m_pDocument = nullptr;
};
