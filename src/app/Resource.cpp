#include "Resource.h"

#include "AfxRes.h"

namespace {

struct StringEntry
{
    unsigned id;
    std::string_view text;
};

constexpr StringEntry kCommandStrings[] = {
    { ID_FILE_NEW, "Create a new document\nNew" },
    { ID_FILE_OPEN, "Open an existing document\nOpen" },
    { ID_FILE_CLOSE, "Close the active document\nClose" },
    { ID_FILE_SAVE, "Save the active document\nSave" },
    { ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As" },
    { ID_FILE_MRU_FILE1, "Open this document" },
    { ID_FILE_MRU_FILE1 + 1, "Open this document" },
    { ID_FILE_MRU_FILE1 + 2, "Open this document" },
    { ID_FILE_MRU_FILE4, "Open this document" },
    { ID_APP_EXIT, "Quit the application; prompts to save documents\nExit" },
    { ID_EDIT_UNDO, "Undo the last action\nUndo" },
    { ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut" },
    { ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy" },
    { ID_EDIT_PASTE, "Insert Clipboard contents\nPaste" },
    { ID_EDIT_CHANGE_PATH, "Changes All Occurrences of One File Path to a Different Path" },
    { ID_SORT_ASCENDING, "Sort in Ascending Order by Filename" },
    { ID_SORT_DESCENDING, "Sort in Descending Order by Filename" },
    { ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar" },
    { ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar" },
    { ID_WINDOW_NEW, "Open another window for the active document\nNew Window" },
    { ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows" },
    { ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows" },
    { ID_WINDOW_ARRANGE, "Arrange icons at the bottom of the window\nArrange Icons" },
    { ID_APP_ABOUT, "Display program information, version number and copyright\nAbout" },
    { ID_EDIT_FILE_INFO, "Edit global file information" },
    { ID_ADD_IMAGE_FILES, "Add Image Files" },
    { ID_REMOVE_IMAGE_FILE, "Remove Image File" },
    { ID_MOVE_IMAGE_FILE_UP, "Move Image File Up" },
    { ID_MOVE_IMAGE_FILE_DOWN, "Move Image File Down" },
    { ID_FILE_PRODUCE_HTML, "Update / produce the associated HTML File" },
    { ID_FILE_MAKE_THUMBNAILS, "Make the missing thumbnails (tn_ files) beside the pictures\nMake Thumbnails" },
    { ID_NEXT_PANE, "Switch to the next window pane\nNext Pane" },
    { ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane" },
};

} // namespace

std::string_view CommandString(unsigned nID)
{
    for (const StringEntry& entry : kCommandStrings)
        if (entry.id == nID)
            return entry.text;
    return {};
}

std::string_view CommandPrompt(unsigned nID)
{
    const std::string_view text = CommandString(nID);
    return text.substr(0, text.find('\n'));
}

std::string_view CommandToolTip(unsigned nID)
{
    const std::string_view text = CommandString(nID);
    const auto lf = text.find('\n');
    return lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
}
