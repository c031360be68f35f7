#pragma once

#include <string>
#include <vector>

// Exit codes of the command-line tool, stable for scripts.
enum CliExit : int {
    kExitOk = 0,
    kExitValidation = 1, // the document lacks a required path
    kExitWriteFailed = 2, // a file could not be written
    kExitOpenFailed = 3, // the document could not be opened
    kExitWarnings = 4, // published, but some pages will show a missing image or a broken link
    kExitRefused = 5, // publishing would have harmed a file; nothing was written
    kExitUsage = 64,
    kExitInterrupted = 130, // stopped by Ctrl-C or a termination; what was written is whole
    kExitInternal = 70, // a failure the command did not expect, told on standard error
};

// Runs one invocation (arguments without the program name). Output goes to
// standard output, messages to standard error.
int RunCli(const std::vector<std::string>& args);
