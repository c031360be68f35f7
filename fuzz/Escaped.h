#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Bytes in double quotes with everything unprintable as \xHH, so a finding's
// report shows exactly which bytes were involved.
inline std::string Escaped(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7F || ch == '"' || ch == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}
