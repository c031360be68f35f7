#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Message box types and results, with the values the program's texts and
// tests are written against.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_TYPEMASK = 0x0F,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// The file dialog flags that change what a dialog does here (a read-only
// box, the dialog's look and its sizing are the toolkit's own).
enum : unsigned {
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_ALLOWMULTISELECT = 0x00000200,
    OFN_FILEMUSTEXIST = 0x00001000,
};

// What a file dialog is asked for. The filter is the "text|patterns|...||"
// form; the answer is the chosen full paths, in the dialog's order.
struct FileDialogRequest
{
    bool bOpenFileDialog = true;
    std::string defaultExtension;
    std::string initialFileName;
    unsigned flags = 0;
    std::string filter;
    // The window's title; empty: the toolkit's own ("Open", "Save As").
    std::string title;
    // Dialogs of one kind ("Pictures", "Documents") start in the folder the
    // last of them ended in, in this run or an earlier one; empty: not kept.
    std::string folderKey;
    // An option shown in the dialog as a check box, when pChecked is set:
    // it opens as *pChecked and, on OK, leaves the user's choice there.
    std::string checkBoxText;
    bool* pChecked = nullptr;
};

// A long piece of work as the one who shows it sees it: how far it got, and
// whether the user asked it to stop. The work sets done and total as it
// goes and looks at cancel between its steps; both sides may run on
// different threads.
struct ProgressTask
{
    std::atomic<int> done { 0 };
    std::atomic<int> total { 0 };
    std::atomic<bool> cancel { false };
};

// The windows the core needs from whoever runs it: the desktop program shows
// real dialogs, the command-line tool writes to standard error, tests script
// the answers. Installed once at start.
class IUiServices
{
public:
    virtual ~IUiServices() = default;

    virtual int MessageBox(const std::string& text, unsigned type) = 0;

    // One message with a list of items below it, in one window the user can
    // scroll, instead of a box for each item. Without items it is a message
    // box; by default the items are appended to its text.
    virtual int MessageList(const std::string& text, const std::vector<std::string>& items, unsigned type);

    // A passing note in the main window's status bar; nothing by default.
    virtual void StatusMessage(const std::string& text);

    // Runs work while showing label and the task's progress with a way to
    // cancel; returns when work has returned, and rethrows what it threw.
    // A desktop runs work on another thread, so its windows stay
    // responsive; by default it runs here and now.
    virtual void RunWithProgress(const std::string& label, ProgressTask& task, const std::function<void()>& work);

    // Runs the Change Path dialog with both fields pre-filled; on OK the
    // fields hold the texts as the dialog returned them.
    virtual bool ChangePathDialog(std::string& originalPath, std::string& newPath) = 0;

    // Runs a file dialog; returns the chosen paths, empty when cancelled.
    virtual std::vector<std::string> FileDialog(const FileDialogRequest& request) = 0;

    // Opens a local file in the program the desktop uses for it (a page in
    // the web browser); false when nothing could open it. Nothing by default.
    virtual bool OpenWithDesktop(const std::string& path);
};

// Writes every message to standard error and answers no question with yes.
class CHeadlessUiServices : public IUiServices
{
public:
    int MessageBox(const std::string& text, unsigned type) override;
    bool ChangePathDialog(std::string& originalPath, std::string& newPath) override;
    std::vector<std::string> FileDialog(const FileDialogRequest& request) override;
};

// Installs the services (null restores the headless default); returns the
// previous ones.
IUiServices* SetUiServices(IUiServices* services);
IUiServices& GetUiServices();

// A box with no icon of its own gets the exclamation icon.
unsigned EffectiveIcon(unsigned type);

// What the user is told when OpenWithDesktop found no program for path.
std::string NoProgramCouldOpen(const std::string& path);

int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
int AfxMessageList(const std::string& text, const std::vector<std::string>& items, unsigned type = MB_OK);
