/*
 * Feeds argument lists to ParseCommandLine() and checks the command, file name and printer that it
 * leaves in a CCommandLineInfo. One parameterised test covers each form, so a new form needs only
 * a new row. The arguments start after the program name, which is why an empty list means a new
 * document.
 */
#include "framework/CommandLineInfo.h"

#include <gtest/gtest.h>

namespace {

using Cmd = CCommandLineInfo::ShellCommand;

struct CommandLineCase
{
    const char* name;
    std::vector<std::string> args;
    Cmd command;
    std::string fileName;
    std::string printer;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLineTest, ParsesTheWrittenForms)
{
    const CommandLineCase& c = GetParam();
    // A fresh object for each case, so the expected values include the defaults that parsing
    // leaves alone.
    CCommandLineInfo info;
    ParseCommandLine(info, c.args);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_EQ(info.m_strFileName, c.fileName);
    EXPECT_EQ(info.m_strPrinterName, c.printer);
}

// With "-P" the flag is ignored and the path after it still opens, whereas "/DDE" alone leaves the
// default command. The first plain argument is the file, and "-pt" takes the next one as the
// printer. The case names become part of the test names, so they must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, CommandLineTest,
    ::testing::Values(
        CommandLineCase { "Nothing", {}, Cmd::FileNew, "", "" },
        CommandLineCase { "Path", { "trip.lgf" }, Cmd::FileOpen, "trip.lgf", "" },
        CommandLineCase { "AbsolutePath", { "/home/me/trip.lgf" }, Cmd::FileOpen, "/home/me/trip.lgf", "" },
        CommandLineCase { "PrintSlash", { "/p", "trip.lgf" }, Cmd::FilePrint, "trip.lgf", "" },
        CommandLineCase { "PrintDash", { "-p", "trip.lgf" }, Cmd::FilePrint, "trip.lgf", "" },
        CommandLineCase { "PrintTo", { "-pt", "trip.lgf", "Laser", "drv", "lpt1" }, Cmd::FilePrintTo, "trip.lgf", "Laser" },
        CommandLineCase { "Dde", { "-dde", "trip.lgf" }, Cmd::FileDDE, "trip.lgf", "" },
        CommandLineCase { "RegisterAnyCase", { "/REGISTER" }, Cmd::AppRegister, "", "" },
        CommandLineCase { "Regserver", { "-regserver" }, Cmd::AppRegister, "", "" },
        CommandLineCase { "UnregisterAnyCase", { "-UnRegister" }, Cmd::AppUnregister, "", "" },
        CommandLineCase { "Unregserver", { "/Unregserver" }, Cmd::AppUnregister, "", "" },
        // The shell's verbs count only in lower case; an unknown flag is ignored.
        CommandLineCase { "UpperCaseP", { "-P", "trip.lgf" }, Cmd::FileOpen, "trip.lgf", "" },
        CommandLineCase { "UpperCaseDde", { "/DDE" }, Cmd::FileNew, "", "" },
        CommandLineCase { "SecondParameterIgnored", { "a.lgf", "b.lgf" }, Cmd::FileOpen, "a.lgf", "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
