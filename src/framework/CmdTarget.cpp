#include "CmdTarget.h"

bool CCmdTarget::OnCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
    for (const CommandEntry& entry : GetCommandTable()) {
        if (entry.id != nID)
            continue;
        if (pCmdUI) {
            if (entry.update)
                entry.update(*this, *pCmdUI);
            else
                pCmdUI->Enable(true);
        } else {
            entry.handler(*this);
        }
        return true;
    }
    return false;
}
