/*
 * Turns file paths into link text for quoted attributes and back. Encoding rests on one table of
 * output lengths: it finds the first byte that changes, sizes the result exactly and tells the
 * fill loop how far to step. Decoding undoes the two layers in reverse order, entities before %XX.
 */
#include "html/LinkEncoding.h"

#include <array>
#include <cstdint>

namespace {

// How many bytes each byte becomes. One pass does both steps: no %XX
// contains a character of the second step, and no entity contains one of
// the first.
constexpr std::array<std::uint8_t, 256> MakeEncodedLengths()
{
    std::array<std::uint8_t, 256> lengths {};
    for (int byte = 0; byte < 256; ++byte)
        lengths[byte] = byte >= 0x20 && byte < 0x7F ? 1 : 3;
    // The table knows a byte but not its place, so ':' is encoded wherever it stands.
    for (const char ch : { '%', '#', '?', ':', '\\' })
        lengths[static_cast<unsigned char>(ch)] = 3;
    // These four must equal the entity sizes in WriteEncoded, or the fill in EncodeLinkInPlace
    // would leave gaps or overlap.
    lengths['&'] = 5;
    lengths['"'] = 6;
    lengths['<'] = 4;
    lengths['>'] = 4;
    return lengths;
}

constexpr std::array<std::uint8_t, 256> kEncodedLength = MakeEncodedLengths();

std::size_t EncodedLength(char ch)
{
    // Where char is signed, bytes from 0x80 would be negative indexes without the cast.
    return kEncodedLength[static_cast<unsigned char>(ch)];
}

// Writes the encoding of a byte that changes (EncodedLength above 1) at to.
void WriteEncoded(char ch, char* to)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string_view entity;
    switch (ch) {
    case '&':
        entity = "&amp;";
        break;
    case '"':
        entity = "&quot;";
        break;
    case '<':
        entity = "&lt;";
        break;
    case '>':
        entity = "&gt;";
        break;
    default: {
        const auto byte = static_cast<unsigned char>(ch);
        to[0] = '%';
        // High half first: '#' is 0x23 and gives "%23".
        to[1] = kHex[byte >> 4];
        to[2] = kHex[byte & 0x0F];
        return;
    }
    }
    entity.copy(to, entity.size());
}

std::size_t FirstToEncode(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (EncodedLength(text[i]) != 1)
            return i;
    }
    return std::string_view::npos;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string EncodeLink(std::string_view link)
{
    std::string out(link);
    EncodeLinkInPlace(out);
    return out;
}

// Encoding twice is not harmless, as "%" becomes "%25" and then "%2525"; from lets a caller skip
// text already encoded.
void EncodeLinkInPlace(std::string& text, std::size_t from)
{
    const std::size_t first = FirstToEncode(text, from);
    if (first == std::string_view::npos)
        return;
    std::size_t length = text.size();
    for (std::size_t i = first; i < text.size(); ++i)
        length += EncodedLength(text[i]) - 1;
    // Filled from the back, so that every byte is read before its place is
    // written over.
    std::size_t read = text.size();
    text.resize(length);
    char* const data = text.data();
    std::size_t write = length;
    // With "a&b", length is 7: 'b' moves to 6, "&amp;" fills 1 to 5, and 'a' before first is never
    // touched.
    while (read > first) {
        const char ch = data[--read];
        const std::size_t n = EncodedLength(ch);
        write -= n;
        if (n == 1)
            data[write] = ch;
        else
            WriteEncoded(ch, data + write);
    }
}

std::string DecodeLink(std::string_view href)
{
    std::string unescaped;
    for (std::size_t i = 0; i < href.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : { std::pair<std::string_view, char> { "&amp;", '&' }, { "&quot;", '"' },
                                         { "&lt;", '<' }, { "&gt;", '>' } }) {
            if (href.substr(i).starts_with(entity)) {
                unescaped += c;
                // Stepping past the whole entity keeps its result from being read again:
                // "&amp;lt;" gives "&lt;", not "<".
                i += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            unescaped += href[i];
    }
    std::string decoded;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        // A '%' without two hex digits after it is kept as it is.
        if (unescaped[i] == '%' && i + 2 < unescaped.size() && HexValue(unescaped[i + 1]) >= 0 &&
            HexValue(unescaped[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(unescaped[i + 1]) * 16 + HexValue(unescaped[i + 2]));
            i += 2;
        } else {
            decoded += unescaped[i];
        }
    }
    return decoded;
}
