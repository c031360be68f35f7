/*
 * Turns the argument list into one shell command and up to four names. ParseCommandLine classifies
 * each argument and strips a flag's first character, then ParseParam updates the fields. The order
 * counts: what a plain argument means depends on the flags and parameters before it, and the last
 * one settles whether a new document or an existing file is wanted.
 */
#include "framework/CommandLineInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// A '/' starts a flag, but it also starts every absolute path here: a
// slash argument is a flag only when it is one word and names no file.
bool IsFlag(std::string_view arg)
{
    // A lone "-" or "/" counts as a parameter.
    if (arg.size() < 2)
        return false;
    if (arg.front() == '-')
        return true;
    // "/home/a.lgf" stops here because of its second slash; "/p" goes on to the file check.
    if (arg.front() != '/' || arg.find('/', 1) != std::string_view::npos)
        return false;
    // With an error code exists does not throw; a failed check returns false, so the argument is
    // taken as a flag.
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::path(arg), ec);
}

} // namespace

void CCommandLineInfo::ParseParam(std::string_view param, bool bFlag, bool bLast)
{
    if (bFlag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(std::string_view flag)
{
    // The shell's own verbs come in lower case only; the others are typed
    // by people, in any case.
    if (flag == "pt")
        m_nShellCommand = ShellCommand::FilePrintTo;
    else if (flag == "p")
        m_nShellCommand = ShellCommand::FilePrint;
    else if (flag == "dde")
        m_nShellCommand = ShellCommand::FileDDE;
    else if (EqualsNoCase(flag, "Register") || EqualsNoCase(flag, "Regserver"))
        m_nShellCommand = ShellCommand::AppRegister;
    else if (EqualsNoCase(flag, "Unregister") || EqualsNoCase(flag, "Unregserver"))
        m_nShellCommand = ShellCommand::AppUnregister;
}

void CCommandLineInfo::ParseParamNotFlag(std::string_view param)
{
    // After "/pt", the arguments "a.lgf lp drv port" fill the four names in that order. Without
    // it, whatever follows the file name is dropped.
    if (m_strFileName.empty())
        m_strFileName = param;
    else if (m_nShellCommand == ShellCommand::FilePrintTo && m_strPrinterName.empty())
        m_strPrinterName = param;
    else if (m_nShellCommand == ShellCommand::FilePrintTo && m_strDriverName.empty())
        m_strDriverName = param;
    else if (m_nShellCommand == ShellCommand::FilePrintTo && m_strPortName.empty())
        m_strPortName = param;
}

void CCommandLineInfo::ParseLast(bool bLast)
{
    // Only the default command becomes an open, so "/p a.lgf" stays a print.
    if (bLast && m_nShellCommand == ShellCommand::FileNew && !m_strFileName.empty())
        m_nShellCommand = ShellCommand::FileOpen;
}

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        const bool bFlag = IsFlag(arg);
        if (bFlag)
            arg.remove_prefix(1);
        info.ParseParam(arg, bFlag, i + 1 == args.size());
    }
}
