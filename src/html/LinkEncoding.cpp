#include "LinkEncoding.h"

std::string EncodeLink(std::string_view link)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(link.size());
    // One pass does both steps: no %XX contains a character of the second
    // step, and no entity contains one of the first.
    for (const char ch : link) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '%':
        case '#':
        case '?':
        case ':':
        case '\\':
            break;
        case '&':
            out += "&amp;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                out += ch;
                continue;
            }
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}
