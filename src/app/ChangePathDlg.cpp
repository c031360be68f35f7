/*
 * Lets the user edit two paths, which callers set in the public strings before DoModal and read
 * back after it returns IDOK.
 */
#include "app/ChangePathDlg.h"

#include "framework/UiServices.h"

#include <QLineEdit>
#include <QPushButton>

CChangePathDlg::CChangePathDlg(QWidget* pParent)
    : CDialog(QStringLiteral("Change Path"), 259, 61, pParent)
{
    // Tab order is creation order, as laid out. A wider dialog shows more of
    // the paths.
    AddButton(IDOK, QStringLiteral("OK"), 76, 40, 50, 14, true);
    AddButton(IDCANCEL, QStringLiteral("Cancel"), 133, 40, 50, 14);
    AddStatic(QStringLiteral("Original Path:"), 5, 5, 55, 12);
    m_pOriginal = AddEdit(70, 5, 185, 12);
    m_pOriginal->setObjectName(QStringLiteral("OriginalPath"));
    Anchor(m_pOriginal, GrowWidth);
    AddStatic(QStringLiteral("New Path:"), 5, 20, 55, 12);
    m_pNew = AddEdit(70, 20, 185, 12);
    m_pNew->setObjectName(QStringLiteral("NewPath"));
    Anchor(m_pNew, GrowWidth);
}

CChangePathDlg::~CChangePathDlg() = default;

// The fields are refilled on each run, since the strings may have changed after construction.
// Focus is set explicitly because the OK button was created first.
int CChangePathDlg::DoModal()
{
    m_pOriginal->setText(QString::fromStdString(m_strOriginalPath));
    m_pNew->setText(QString::fromStdString(m_strNewPath));
    m_pOriginal->setFocus();
    return CDialog::DoModal();
}

// The strings are written only here, so until OK is accepted they keep the caller's values.
bool CChangePathDlg::OnOK()
{
    m_strNewPath = m_pNew->text().toStdString();
    m_strOriginalPath = m_pOriginal->text().toStdString();
    return true;
}
