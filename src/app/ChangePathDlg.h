#pragma once

#include "framework/qt/Dialog.h"

#include <string>

class QLineEdit;

// Edit > Change Path: the folder to replace and what replaces it.
class CChangePathDlg : public CDialog
{
    Q_OBJECT

public:
    explicit CChangePathDlg(QWidget* pParent = nullptr);
    ~CChangePathDlg() override;

    int DoModal() override;

    std::string m_strNewPath;
    std::string m_strOriginalPath;

    QLineEdit* OriginalPathField() const { return m_pOriginal; }
    QLineEdit* NewPathField() const { return m_pNew; }

protected:
    bool OnOK() override;

private:
    QLineEdit* m_pOriginal;
    QLineEdit* m_pNew;
};
