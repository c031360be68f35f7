#pragma once

#include <string>
#include <string_view>

// Makes a link built from a file path safe inside a double-quoted HREF or
// SRC. First the bytes that would change what a URL means become %XX: '%',
// '#' and '?' would cut the path, ':' before the first '/' would read as a
// scheme, '\' reads as '/', and control bytes (0x00-0x1F, 0x7F) have no
// place in a URL. Then '&', '"', '<' and '>' become entities so the
// attribute stays intact. Spaces, '/' and bytes from 0x80 stay as they are.
std::string EncodeLink(std::string_view link);
