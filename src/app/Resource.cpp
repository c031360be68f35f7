/*
 * Keeps one constant table with a row for each command and answers lookups in it by command id.
 * CommandTable hands out the whole table; FindCommand scans it, and the prompt and tooltip
 * functions go through that scan. Nothing here changes at run time, so the functions need no
 * set-up and may be called in any order, and what they return stays valid for the whole run. Rows
 * are filled by position, so their values must follow the field order of CommandRow, and a field
 * left off the end takes its default.
 */
#include "app/Resource.h"

#include "framework/AfxRes.h"

namespace {

using K = KeyScope;

// Toolbar slots: 1-3 files, 5-7 clipboard, 9 page fields, 11-14 the list,
// 16-18 thumbnails, publishing and the published gallery, 20 about.
constexpr CommandRow kCommands[] = {
    { ID_FILE_NEW, "&New", "Ctrl+N", "Create a new document", "New", "new", 1 },
    { ID_FILE_OPEN, "&Open...", "Ctrl+O", "Open an existing document", "Open", "open", 2 },
    { ID_FILE_CLOSE, "&Close", "", "Close the active document", "Close" },
    { ID_FILE_SAVE, "&Save", "Ctrl+S", "Save the active document", "Save", "save", 3 },
    { ID_FILE_SAVE_AS, "Save &As...", "", "Save the active document with a new name", "Save As" },
    { ID_FILE_EXPORT_SITE, "&Export Site...", "",
      "Export the gallery into one folder, with web-sized copies of the photos, to put on any web server",
      "Export Site" },
    { ID_FILE_MRU_FILE1, "", "", "Open this document" },
    { ID_FILE_MRU_FILE1 + 1, "", "", "Open this document" },
    { ID_FILE_MRU_FILE1 + 2, "", "", "Open this document" },
    { ID_FILE_MRU_FILE4, "", "", "Open this document" },
    { ID_APP_EXIT, "E&xit", "Ctrl+Q", "Quit the application; prompts to save documents", "Exit" },
    { ID_EDIT_UNDO, "&Undo", "Ctrl+Z; Alt+Backspace", "Undo the last action", "Undo" },
    { ID_EDIT_REDO, "&Redo", "Ctrl+Shift+Z; Ctrl+Y", "Redo the previously undone action", "Redo" },
    { ID_EDIT_CUT, "Cu&t", "Ctrl+X; Shift+Del", "Cut the selection and put it on the Clipboard", "Cut", "cut", 5 },
    { ID_EDIT_COPY, "&Copy", "Ctrl+C; Ctrl+Ins", "Copy the selection and put it on the Clipboard", "Copy", "copy", 6 },
    { ID_EDIT_PASTE, "&Paste", "Ctrl+V; Shift+Ins", "Insert Clipboard contents", "Paste", "paste", 7 },
    { ID_EDIT_CHANGE_PATH, "Change Path", "", "Changes All Occurrences of One File Path to a Different Path" },
    { ID_ADD_IMAGE_FILES, "&Add Pictures...", "Ins", "Add Image Files", "Add Pictures", "add", 11 },
    { ID_REMOVE_IMAGE_FILE, "&Remove", "Del", "Remove Image File", "Remove", "remove", 12, K::fileList },
    { ID_MOVE_IMAGE_FILE_UP, "Move &Up", "Alt+Up", "Move Image File Up", "Move Up", "up", 13 },
    { ID_MOVE_IMAGE_FILE_DOWN, "Move &Down", "Alt+Down", "Move Image File Down", "Move Down", "down", 14 },
    { ID_CAPTIONS_FROM_METADATA, "&Captions from Photo Metadata", "",
      "Fill the selected pictures' captions from their metadata: the description or title the camera or photo manager wrote",
      "Captions from Photo Metadata" },
    { ID_EDIT_FILE_INFO, "File &Information...", "", "Edit global file information", "File Information", "info", 9 },
    { ID_FILE_PRODUCE_HTML, "&Publish", "F5", "Update / produce the associated HTML File", "Publish", "html", 17 },
    { ID_VIEW_PUBLISHED_GALLERY, "&View Published Gallery", "",
      "Open the published gallery page in the web browser", "View Published Gallery", "gallery", 18 },
    { ID_FILE_MAKE_THUMBNAILS, "Make &Thumbnails...", "",
      "Make the missing thumbnails (tn_ files) beside the pictures", "Make Thumbnails", "thumbs", 16 },
    { ID_SORT_ASCENDING, "&Ascending", "", "Sort in Ascending Order by Filename" },
    { ID_SORT_DESCENDING, "&Descending", "", "Sort in Descending Order by Filename" },
    { ID_SORT_BY_DATE, "By &Date Taken", "", "Sort by the date each photo was taken, the earliest first" },
    { ID_SORT_NATURAL, "By Name as &Numbers Count", "",
      "Sort by file name as people count: IMG_2 before IMG_10, case and accents aside" },
    { ID_VIEW_TOOLBAR, "&Toolbar", "", "Show or hide the toolbar", "Toggle ToolBar", "", 0, K::window, true },
    { ID_VIEW_STATUS_BAR, "&Status Bar", "", "Show or hide the status bar", "Toggle StatusBar", "", 0, K::window, true },
    { ID_VIEW_COMPACT_LIST, "&Compact List", "", "Show the pictures as a compact list of their paths",
      "Compact List", "", 0, K::window, true },
    { ID_WINDOW_NEW, "&New Window", "", "Open another window for the active document", "New Window" },
    { ID_WINDOW_CASCADE, "&Cascade", "", "Arrange windows so they overlap", "Cascade Windows" },
    { ID_WINDOW_TILE_HORZ, "&Tile", "", "Arrange windows as non-overlapping tiles", "Tile Windows" },
    { ID_WINDOW_ARRANGE, "&Arrange Icons", "", "Arrange icons at the bottom of the window", "Arrange Icons" },
    { ID_APP_ABOUT, "&About Lumigrove...", "", "Display program information, version number and copyright", "About", "about", 20 },
    { ID_NEXT_PANE, "", "F6", "Switch to the next window pane", "Next Pane" },
    { ID_PREV_PANE, "", "Shift+F6", "Switch back to the previous window pane", "Previous Pane" },
};

} // namespace

// The span refers to the static array itself, not to a copy, so a caller may keep it and sees the
// rows in the order written above.
std::span<const CommandRow> CommandTable()
{
    // The length comes from the initialiser, so a new row needs no count to be updated.
    return kCommands;
}

// A plain scan: the table has a few dozen rows and needs no sorting by id. If two rows had the
// same id, the first would win and the second could be reached only through CommandTable.
const CommandRow* FindCommand(unsigned nID)
{
    // The loop variable must stay a reference: its address is returned, and the address of a copy
    // would dangle.
    for (const CommandRow& row : kCommands)
        if (row.id == nID)
            return &row;
    // An id without a row is an ordinary result, so callers test for null before they read a
    // field.
    return nullptr;
}

// Each row above has a prompt, so for this table an empty result means that the id is unknown.
std::string_view CommandPrompt(unsigned nID)
{
    const CommandRow* pRow = FindCommand(nID);
    // The view for an unknown id has a null data pointer as well as zero length, so test it with
    // empty() and don't pass data() on as a C string.
    return pRow ? pRow->prompt : std::string_view();
}

// Empty has two meanings here: ID_SORT_ASCENDING has a row without a tooltip and gives the same
// result as an unknown id. Use FindCommand to tell them apart.
std::string_view CommandToolTip(unsigned nID)
{
    const CommandRow* pRow = FindCommand(nID);
    return pRow ? pRow->toolTip : std::string_view();
}
