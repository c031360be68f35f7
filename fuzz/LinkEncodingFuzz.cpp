// EncodeLink on arbitrary bytes. The result goes between the double quotes
// of an HREF or SRC, so it must keep the attribute closed and the URL's
// meaning intact, and decoding it the way a browser does (entities first,
// then %XX) must give back the path exactly. Only the bytes that need it may
// be encoded: a %XX or an entity for any other byte fails too.

#include "Escaped.h"
#include "html/LinkEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what, std::string_view input, const std::string& output,
             std::size_t at)
{
    if (condition)
        return;
    std::fprintf(stderr, "link_encoding_fuzz: %s (at byte %zu)\n  input  %s\n  output %s\n", what, at,
                 Escaped(input).c_str(), Escaped(output).c_str());
    std::abort();
}

bool IsControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// The bytes that become %XX: they would cut the path ('%' '#' '?'), read as
// a scheme (':'), read as '/' ('\'), have no place in a URL, or would be
// read in whatever encoding a browser guesses (from 0x80).
bool NeedsPercent(unsigned char byte)
{
    return byte == '%' || byte == '#' || byte == '?' || byte == ':' || byte == '\\' || IsControl(byte) ||
           byte >= 0x80;
}

int HexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1; // lower case included: the encoder writes upper case only
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string output = EncodeLink(input);

    static constexpr struct
    {
        std::string_view entity;
        char ch;
    } kEntities[] = { { "&amp;", '&' }, { "&quot;", '"' }, { "&lt;", '<' }, { "&gt;", '>' } };

    // Undo the entities, checking what the attribute sees on the way.
    std::string url;
    bool sawSlash = false;
    for (std::size_t i = 0; i < output.size();) {
        const char ch = output[i];
        const auto byte = static_cast<unsigned char>(ch);
        Require(ch != '"' && ch != '<' && ch != '>', "a raw quote or angle bracket", input, output, i);
        Require(!IsControl(byte), "a raw control byte", input, output, i);
        Require(byte < 0x80, "a raw byte from 0x80: links are plain ASCII", input, output, i);
        Require(ch != '#' && ch != '?', "a raw '#' or '?'", input, output, i);
        Require(ch != '\\', "a raw backslash", input, output, i);
        Require(ch != ':' || sawSlash, "a raw ':' before the first '/'", input, output, i);
        sawSlash = sawSlash || ch == '/';
        if (ch != '&') {
            url += ch;
            ++i;
            continue;
        }
        bool known = false;
        for (const auto& e : kEntities) {
            if (output.compare(i, e.entity.size(), e.entity) == 0) {
                url += e.ch;
                i += e.entity.size();
                known = true;
                break;
            }
        }
        Require(known, "an '&' that starts no &amp; &quot; &lt; &gt;", input, output, i);
    }

    // Undo the %XX.
    std::string decoded;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] != '%') {
            decoded += url[i];
            continue;
        }
        const int high = i + 1 < url.size() ? HexValue(url[i + 1]) : -1;
        const int low = i + 2 < url.size() ? HexValue(url[i + 2]) : -1;
        Require(high >= 0 && low >= 0, "a '%' without two upper-case hex digits", input, output, i);
        const auto value = static_cast<unsigned char>(high * 16 + low);
        Require(NeedsPercent(value), "a %XX for a byte that may stand as it is", input, output, i);
        decoded += static_cast<char>(value);
        i += 2;
    }
    Require(decoded == input, "decoding does not give back the input", input, output, 0);
    // The program's own reading of a link, which publishing uses to tell
    // where an old slide page leads, agrees.
    Require(DecodeLink(output) == input, "DecodeLink does not give back the input", input, output, 0);
    return 0;
}
