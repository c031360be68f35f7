/*
 * Byte-level helpers for UTF-8 text: searching, cutting, ordering, validating and encoding. They
 * share no state, and their results depend on the arguments alone. Utf8SequenceLength is the one
 * that checks well-formedness; the others take the bytes as they come. FromUtf16 joins surrogate
 * pairs itself and leaves the encoding of each code point to AppendUtf8.
 */
#include "framework/Mbcs.h"

#include <cstring>

namespace mbcs {

std::size_t FindChar(std::string_view text, char ch, std::size_t from)
{
    return text.find(ch, from);
}

std::size_t ReverseFindChar(std::string_view text, char ch)
{
    return text.rfind(ch);
}

std::size_t NextCharStart(std::string_view text, std::size_t pos)
{
    // UTF-8 continuation bytes are 10xxxxxx.
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        ++pos;
    // A pos beyond the end comes back as text.size(), which substr still accepts as a start.
    return pos < text.size() ? pos : text.size();
}

int Compare(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // An empty view may have a null data pointer, which memcmp must not be given even for a length
    // of 0.
    if (n != 0) {
        // memcmp compares unsigned bytes, so non-ASCII text sorts after ASCII even where char is
        // signed.
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    // Read before any bounds check: i must be below text.size().
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80)
        return 1;
    std::size_t len;
    // Only the second byte's range is ever narrowed: a higher lo bars overlong forms, a lower hi
    // bars surrogates and values past U+10FFFF. E0 80 80 fails at k = 1, because 80 is below A0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
            return 0;
    }
    return len;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string FromUtf16(const char16_t* units, std::size_t count, std::string_view unpaired)
{
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only this one unit is replaced; the unit after a lone high surrogate is still
            // converted in its own right.
            out.append(unpaired);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace mbcs
