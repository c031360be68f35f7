/*
 * Looks through the arguments for a help or version flag, prints the matching text to the given
 * stream and turns the outcome into an exit code. With neither flag present it prints nothing and
 * returns an empty optional.
 */
#include "app/HelpAndVersion.h"

#include "LumigroveVersion.h"

#include <algorithm>
#include <ostream>

namespace {

// Also the source of the manual page, which is made from this text: keep
// its shape (a usage line, a one-line summary, headed lists of two-column
// items).
const char* const kHelp =
    "Usage: lumigrove [DOCUMENT.lgf]\n"
    "       lumigrove -Register | -Unregister\n"
    "       lumigrove --help | --version\n"
    "Publishes photographs as a small web site: the desktop program.\n"
    "\n"
    "Opens DOCUMENT.lgf, or a new untitled document, in the main window; one\n"
    "window per document, and Window > New Window adds another view of it.\n"
    "The command-line tool lumigrove-cli edits and publishes the same documents.\n"
    "\n"
    "Options:\n"
    "  -dde DOCUMENT.lgf      hands the document to the program already running\n"
    "                         for this user, or opens it here; the desktop entry\n"
    "                         starts the program this way\n"
    "  -Register              registers the .lgf type, its icon and the desktop\n"
    "                         entry for the current user, and ends\n"
    "  -Unregister            removes that registration and the settings, and ends\n"
    "  --help, -h             prints this help\n"
    "  --version              prints the version\n"
    "Flags may start with '/' too; -Register and -Unregister are read in any case.\n"
    "\n"
    "A start from the build tree registers the .lgf type for the current user\n"
    "as -Register does, so a document opens in the program just built; an\n"
    "installed program leaves that to the files installed with it.\n"
    "\n"
    "Files:\n"
    "  ~/.config/Lumigrove/Lumigrove.conf\n"
    "                         the four most recent documents\n"
    "  ~/.local/share/applications/org.lumigrove.Lumigrove.desktop\n"
    "                         the registration of -Register, with\n"
    "                         mime/packages/lumigrove-document.xml and the icons\n"
    "                         under icons/hicolor/scalable beside it\n"
    "($XDG_CONFIG_HOME and $XDG_DATA_HOME, when set, stand for ~/.config and\n"
    "~/.local/share.)\n";

} // namespace

// Help is tested first, so "--version --help" prints the help alone. A result of 0 means the text
// was written, 2 that the stream failed, and an empty optional that neither flag was given.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args, std::ostream& out)
{
    const auto asked = [&](auto... names) {
        // The fold compares one argument with every name passed in, for exact equality. The flag
        // may stand anywhere: "trip.lgf --version" still prints the version.
        return std::any_of(args.begin(), args.end(), [&](const std::string& arg) { return ((arg == names) || ...); });
    };
    if (asked("--help", "-h")) {
        out << kHelp;
        // Output may sit in a buffer, so a failure such as a full disk may show only when it is
        // flushed. Testing the stream after the flush lets the exit code report it.
        return out.flush() ? 0 : 2;
    }
    if (asked("--version")) {
        out << "lumigrove " << kLumigroveVersion << "\n" << kLumigroveLicenseNotice;
        return out.flush() ? 0 : 2;
    }
    return std::nullopt;
}
