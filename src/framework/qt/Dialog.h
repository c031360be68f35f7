#pragma once

#include "DialogUnits.h"

#include <QDialog>

class QPushButton;
class QLabel;
class QLineEdit;

// A modal dialog laid out from a template in dialog units.
class CDialog : public QDialog
{
    Q_OBJECT

public:
    // A dialog of cx x cy units with the given caption.
    CDialog(const QString& caption, int cx, int cy, QWidget* pParent = nullptr);

    // Runs the dialog; IDOK after OK, IDCANCEL otherwise.
    virtual int DoModal();

protected:
    // Places a control at template coordinates.
    void Place(QWidget* control, int x, int y, int cx, int cy) const;
    QPushButton* AddButton(int id, const QString& text, int x, int y, int cx, int cy, bool bDefault = false);
    QLabel* AddStatic(const QString& text, int x, int y, int cx, int cy);
    QLineEdit* AddEdit(int x, int y, int cx, int cy);

    // Called on OK before the dialog closes; return false to keep it open.
    virtual bool OnOK() { return true; }

    const CDialogUnits& Units() const { return m_units; }

private:
    CDialogUnits m_units;
};
