/*
 * Runs a command, or refreshes its menu state, through the first table row whose id matches; a
 * later row with the same id is never reached.
 */
#include "framework/CmdTarget.h"

bool CCmdTarget::Dispatch(std::span<const CommandEntry> table, CCmdTarget& target, unsigned nID, CCmdUI* pCmdUI)
{
    for (const CommandEntry& entry : table) {
        if (entry.id != nID)
            continue;
        if (pCmdUI) {
            // Needed because a CCmdUI starts out disabled.
            if (entry.update)
                entry.update(target, *pCmdUI);
            else
                pCmdUI->Enable(true);
        } else {
            entry.handler(target);
        }
        return true;
    }
    return false;
}

bool CCmdTarget::OnCmdMsg(unsigned nID, CCmdUI* pCmdUI)
{
    return Dispatch(GetCommandTable(), *this, nID, pCmdUI);
}
