#include "app/ChildFrame.h"

#include <QIcon>

CChildFrame::CChildFrame()
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/document.svg")));
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::ActivateFrame(int)
{
    // Whatever state was asked for, a document window opens maximized.
    CMDIChildWnd::ActivateFrame(SW_SHOWMAXIMIZED);
}
