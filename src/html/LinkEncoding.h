#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Makes a link built from a file path safe inside a double-quoted HREF or
// SRC. First the bytes that would change what a URL means become %XX: '%',
// '#' and '?' would cut the path, ':' before the first '/' would read as a
// scheme, '\' reads as '/', control bytes (0x00-0x1F, 0x7F) have no place
// in a URL, and bytes from 0x80 would be read in whatever encoding the
// browser guesses (as %XX they are read as the UTF-8 they are). Then '&',
// '"', '<' and '>' become entities so the attribute stays intact. Spaces
// and '/' stay as they are: every link is plain ASCII.
std::string EncodeLink(std::string_view link);

// The same, done in place on text from position from on. Text that needs no
// change, the usual case, is only read.
void EncodeLinkInPlace(std::string& text, std::size_t from = 0);

// A link as a browser reads it out of an HREF or SRC: the entities the
// pages write ("&amp;", "&quot;", "&lt;", "&gt;") first, then every %XX.
// Gives back the path EncodeLink was given.
std::string DecodeLink(std::string_view href);
