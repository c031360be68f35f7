#include "Dialog.h"

#include "UiServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDialog::CDialog(const QString& caption, int cx, int cy, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_units(font())
{
    setWindowTitle(caption);
    setFixedSize(m_units.Size(cx, cy));
}

int CDialog::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialog::Place(QWidget* control, int x, int y, int cx, int cy) const
{
    control->setGeometry(m_units.Rect(x, y, cx, cy));
}

QPushButton* CDialog::AddButton(int id, const QString& text, int x, int y, int cx, int cy, bool bDefault)
{
    auto* button = new QPushButton(text, this);
    Place(button, x, y, cx, cy);
    button->setDefault(bDefault);
    button->setAutoDefault(bDefault);
    if (id == IDOK)
        connect(button, &QPushButton::clicked, this, [this] {
            if (OnOK())
                accept();
        });
    else if (id == IDCANCEL)
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    return button;
}

QLabel* CDialog::AddStatic(const QString& text, int x, int y, int cx, int cy)
{
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(label, x, y, cx, cy);
    return label;
}

QLineEdit* CDialog::AddEdit(int x, int y, int cx, int cy)
{
    auto* edit = new QLineEdit(this);
    Place(edit, x, y, cx, cy);
    return edit;
}
