#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The program's --help and --version, answered before the window system
// starts, so they work without a display. args: the command line after the
// program name. Returns the exit code when one of them was asked for.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string>& args, std::ostream& out);
