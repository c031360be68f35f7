#pragma once

// The commands, by group, each with what it takes declared beside the code
// that runs it.

#include "cli/CliArgs.h"

#include <vector>

// The document every command works on, its first argument.
inline const ArgumentDecl kDocumentArgument = { "FILE", Completion::document };

// new, set, add, remove, move, caption, sort, change-path, show.
std::vector<Command> DocumentCommands();
// publish, check, thumbnails.
std::vector<Command> PublishCommands();

// The page-field options of new and set, one per field of kPageFields,
// which the tool's own help shows too.
const OptionGroup& FieldOptionGroup();
