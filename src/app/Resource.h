#pragma once

#include "LumigroveDoc.h"

#include <string_view>

// The program's own resource and command numbers.
enum : unsigned {
    IDR_MAINFRAME = 128,
    IDR_LUMIGRTYPE = 129,
    IDD_ABOUTBOX = 100,
    IDD_FILE_INFO = 130,
    IDD_CHANGE_PATH = 132,

    ID_ADD_IMAGE_FILES = 32771,
    ID_REMOVE_IMAGE_FILE = 32772,
    ID_MOVE_IMAGE_FILE_UP = 32773,
    ID_MOVE_IMAGE_FILE_DOWN = 32774,
    ID_EDIT_FILE_INFO = 32775,
    // 32777 and 32780 are the document's own: ID_FILE_PRODUCE_HTML and
    // ID_EDIT_CHANGE_PATH.
    ID_SORT_ASCENDING = 32778,
    ID_SORT_DESCENDING = 32779,
};

// The string of a command: its status-bar prompt, then after a line feed
// its tooltip (the program's own commands have none). Empty when the
// command has no string.
std::string_view CommandString(unsigned nID);
// The two halves of a command's string.
std::string_view CommandPrompt(unsigned nID);
std::string_view CommandToolTip(unsigned nID);
