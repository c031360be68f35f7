#pragma once

#include <ostream>

// The bash completion of the tool, made from the declarations of its
// commands: the build installs what this prints, so completing can never
// offer what the parser does not take, nor miss what it does.
void PrintBashCompletion(std::ostream& out);
