#pragma once

#include "framework/qt/MDIChildWnd.h"

// A document window: always shown maximized inside the main window.
class CChildFrame : public CMDIChildWnd
{
    Q_OBJECT

public:
    CChildFrame();
    ~CChildFrame() override;

    void ActivateFrame(int nCmdShow = -1) override;
};
