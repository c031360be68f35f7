#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the program was started to do, parsed from its arguments: an
// argument starting with '/' or '-' is a flag, anything else a parameter,
// and the first parameter names the document.
class CCommandLineInfo
{
public:
    enum class ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing,
    };

    virtual ~CCommandLineInfo() = default;

    // Called once per argument, in order; bLast is true for the last one.
    virtual void ParseParam(std::string_view param, bool bFlag, bool bLast);

    ShellCommand m_nShellCommand = ShellCommand::FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

private:
    void ParseParamFlag(std::string_view flag);
    void ParseParamNotFlag(std::string_view param);
    void ParseLast(bool bLast);
};

// Feeds every argument after the program name to info.ParseParam.
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& args);
