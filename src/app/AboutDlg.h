#pragma once

#include "framework/qt/Dialog.h"

// Help > About: the icon, the version and OK.
class CAboutDlg : public CDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
    ~CAboutDlg() override;
};
