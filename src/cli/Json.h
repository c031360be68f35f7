#pragma once

#include <string>
#include <string_view>

// Appends text as a JSON string literal. Valid UTF-8 passes through; bytes
// that are not valid UTF-8 become U+FFFD so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);
