#pragma once

#include "framework/qt/DialogUnits.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QPushButton;
class QLabel;
class QLineEdit;
class QScrollArea;

// A modal dialog laid out from a template in dialog units.
//
// The controls live on a page of the template's size inside a scroll area
// that fills the dialog. Where the screen has room the dialog opens at the
// template's size and never gets smaller; on a screen too small for it the
// dialog is held to the screen and the page scrolls, so that every control,
// OK and Cancel too, can be reached. A dialog made larger than its template
// moves and stretches the controls given anchors; the rest stay where the
// template puts them.
class CDialog : public QDialog
{
    Q_OBJECT

public:
    // How a control follows the page when the page is larger than the template.
    enum AnchorFlag
    {
        GrowWidth = 0x1,
        GrowHeight = 0x2,
        MoveRight = 0x4,
        MoveDown = 0x8,
    };
    Q_DECLARE_FLAGS(Anchors, AnchorFlag)

    // A dialog of cx x cy units with the given caption.
    CDialog(const QString& caption, int cx, int cy, QWidget* pParent = nullptr);

    // Runs the dialog; IDOK after OK, IDCANCEL otherwise.
    virtual int DoModal();

    // Sizes the dialog for its screen before it first shows, so that the
    // placement over the parent keeps the whole frame on the screen.
    void setVisible(bool visible) override;

    // The template's size in pixels.
    QSize TemplateSize() const { return m_templateSize; }
    // The scroll area that holds the template's page.
    QScrollArea* ScrollArea() const { return m_pScrollArea; }

protected:
    // The page the template's controls belong on.
    QWidget* TemplatePage() const { return m_pPage; }

    // Places a control at template coordinates.
    void Place(QWidget* control, int x, int y, int cx, int cy);
    // Lets a placed control move or stretch with a page larger than the template.
    void Anchor(QWidget* control, Anchors anchors);
    QPushButton* AddButton(int id, const QString& text, int x, int y, int cx, int cy, bool bDefault = false);
    QLabel* AddStatic(const QString& text, int x, int y, int cx, int cy);
    QLineEdit* AddEdit(int x, int y, int cx, int cy);

    // Called on OK before the dialog closes; return false to keep it open.
    virtual bool OnOK() { return true; }

    const CDialogUnits& Units() const { return m_units; }

private:
    struct Placed
    {
        QPointer<QWidget> control;
        QRect rect; // in pixels, at the template's size
        Anchors anchors;
    };

    void FitToScreen();
    void LayOutPage(QSize pageSize);

    CDialogUnits m_units;
    QSize m_templateSize;
    QScrollArea* m_pScrollArea;
    QWidget* m_pPage;
    std::vector<Placed> m_placed;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CDialog::Anchors)

// The room a top-level window's client area has on the screen it opens on:
// the screen's available geometry less the window's frame (as far as it is
// known before the window shows: its own, else that of a window already on
// the screen).
QSize ClientRoomOnScreen(const QWidget& window);

// Before a top-level window shows: shrinks its size, and its minimum size,
// to what its screen has room for. A window that fits is left as it is.
void CapToScreen(QWidget& window);
