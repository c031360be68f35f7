/*
 * Asks for two folder paths and carries them through two public strings. The caller fills the
 * strings, DoModal copies them into the fields, and OnOK copies the fields back once both hold
 * text.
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
    m_pOriginal->setToolTip(QStringLiteral(
        "The folder that moved. Every path that is this folder or lies inside it changes; a folder whose "
        "name only starts the same (trip-2019 for trip) stays as it is."));
    Anchor(m_pOriginal, GrowWidth);
    AddStatic(QStringLiteral("New Path:"), 5, 20, 55, 12);
    m_pNew = AddEdit(70, 20, 185, 12);
    m_pNew->setObjectName(QStringLiteral("NewPath"));
    Anchor(m_pNew, GrowWidth);
}

CChangePathDlg::~CChangePathDlg() = default;

int CChangePathDlg::DoModal()
{
    // The fields are filled here and not in the constructor, because the caller can set the
    // strings only once the object exists. Each call starts again from the strings.
    m_pOriginal->setText(QString::fromStdString(m_strOriginalPath));
    m_pNew->setText(QString::fromStdString(m_strNewPath));
    m_pOriginal->setFocus();
    return CDialog::DoModal();
}

bool CChangePathDlg::OnOK()
{
    // An empty field names no folder: nothing would move, or every path
    // would move into the root.
    for (QLineEdit* pField : { m_pOriginal, m_pNew }) {
        // Original Path is tested first, so with both fields empty the user sees one message,
        // about that field, and the focus goes there.
        if (pField->text().isEmpty()) {
            AfxMessageBox(pField == m_pOriginal ? "Original Path is empty: type the folder the files moved from."
                                                : "New Path is empty: type the folder they moved to.",
                          MB_ICONEXCLAMATION);
            pField->setFocus();
            return false;
        }
    }
    // Reached only when both fields have text, so the two strings change together or not at all.
    m_strNewPath = m_pNew->text().toStdString();
    m_strOriginalPath = m_pOriginal->text().toStdString();
    return true;
}
