#pragma once

#include "doc/LumigroveDoc.h"
#include "view/LumigroveView.h"

#include <span>
#include <string_view>

// The program's commands are declared by those who handle them: 32771 to
// 32775, 32778, 32779 and 32783 by the view, 32777 and 32780 to 32782 by
// the document.

// Where a command's keys work.
enum class KeyScope {
    window,   // anywhere in the main window (text fields keep the keys they use)
    fileList, // only while a picture list has the focus
};

// Everything the program says and shows about one command, in one place:
// menus, the toolbar, keys, the status bar and the tests all read this row.
struct CommandRow
{
    unsigned id;
    std::string_view menuText = {}; // with its access key; empty when the prompt names it
    std::string_view keys = {};     // portable key names, "; " between several
    std::string_view prompt = {};   // the status-bar prompt
    std::string_view toolTip = {};  // empty: none
    std::string_view icon = {};     // toolbar image; empty when not on the toolbar
    int toolBarSlot = 0;       // left-to-right place on the toolbar; a skipped number is a gap
    KeyScope scope = KeyScope::window;
    bool bCheckable = false;
};

std::span<const CommandRow> CommandTable();
// The row of a command, or null.
const CommandRow* FindCommand(unsigned nID);

// A command's status-bar prompt and tooltip; empty when it has none.
std::string_view CommandPrompt(unsigned nID);
std::string_view CommandToolTip(unsigned nID);
