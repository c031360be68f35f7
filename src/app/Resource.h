#pragma once

#include "LumigroveDoc.h"
#include "LumigroveView.h"

#include <string_view>

// The program's commands are declared by those who handle them: 32771 to
// 32775, 32778 and 32779 by the view, 32777 and 32780 by the document.

// The string of a command: its status-bar prompt, then after a line feed
// its tooltip (the program's own commands have none). Empty when the
// command has no string.
std::string_view CommandString(unsigned nID);
// The two halves of a command's string.
std::string_view CommandPrompt(unsigned nID);
std::string_view CommandToolTip(unsigned nID);
