/*
 * Sends messages and questions for the user to whichever IUiServices is installed, or to a
 * headless one that writes to stderr and answers by itself. The Afx functions look the service up
 * at each call, so a change by SetUiServices takes effect from the next message on. The
 * IUiServices bodies here are fallbacks for services that do not override them.
 */
#include "framework/UiServices.h"

#include <cstdio>

namespace {

CHeadlessUiServices& Headless()
{
    static CHeadlessUiServices services;
    return services;
}

// Returned by reference so that SetUiServices can assign to it. The pointer is not owned: an
// installed service must outlive its use.
IUiServices*& Current()
{
    static IUiServices* current = nullptr;
    return current;
}

} // namespace

int IUiServices::MessageList(const std::string& text, const std::vector<std::string>& items, unsigned type)
{
    std::string all = text;
    for (const std::string& item : items)
        all += "\n\n" + item;
    return MessageBox(all, type);
}

bool IUiServices::OpenWithDesktop(const std::string&)
{
    return false;
}

void IUiServices::StatusMessage(const std::string&)
{
}

void IUiServices::RunWithProgress(const std::string&, ProgressTask&, const std::function<void()>& work)
{
    // Runs on the calling thread and returns when work does; an exception from work reaches the
    // caller.
    work();
}

int CHeadlessUiServices::MessageBox(const std::string& text, unsigned type)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // With nobody to ask, the answer is the one that declines, where the type offers it; other
    // types get IDOK.
    switch (type & MB_TYPEMASK) {
    case MB_YESNOCANCEL:
    case MB_OKCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

bool CHeadlessUiServices::ChangePathDialog(std::string&, std::string&)
{
    return false;
}

std::vector<std::string> CHeadlessUiServices::FileDialog(const FileDialogRequest&)
{
    return {};
}

IUiServices* SetUiServices(IUiServices* services)
{
    IUiServices* previous = Current();
    Current() = services;
    // Null if none was installed; passing it back later restores the headless fallback.
    return previous;
}

IUiServices& GetUiServices()
{
    IUiServices* current = Current();
    return current ? *current : Headless();
}

unsigned EffectiveIcon(unsigned type)
{
    // Only the icon bits are returned, without the button type.
    return (type & MB_ICONMASK) ? (type & MB_ICONMASK) : MB_ICONEXCLAMATION;
}

int AfxMessageBox(const std::string& text, unsigned type)
{
    return GetUiServices().MessageBox(text, type);
}

int AfxMessageList(const std::string& text, const std::vector<std::string>& items, unsigned type)
{
    return GetUiServices().MessageList(text, items, type);
}

std::string NoProgramCouldOpen(const std::string& path)
{
    return "No program could open " + path + ". Its path is below, to copy.";
}
