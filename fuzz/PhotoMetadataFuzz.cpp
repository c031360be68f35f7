// ParsePhotoMetadata on arbitrary blocks: the input's first two bytes
// (little-endian) give the length of the EXIF block that follows them, the
// next two that of the XMP block after it, and the rest is the IPTC block;
// a length past the input's end takes what is left. The blocks come from
// files anyone can write, so besides never reading outside them (the
// sanitizers watch that) the result must be one a caption can take as it
// is: valid UTF-8, one line of words with single spaces between them, and
// a date either absent or in the one form the reader writes.

#include "Escaped.h"
#include "framework/Mbcs.h"
#include "thumbs/PhotoMetadata.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what, std::string_view input, const std::string& value)
{
    if (condition)
        return;
    std::fprintf(stderr, "photo_metadata_fuzz: %s\n  input %s\n  value %s\n", what, Escaped(input).c_str(),
                 Escaped(value).c_str());
    std::abort();
}

// Cuts the next block off input: its length in two bytes, then the block.
std::string_view Block(std::string_view& input)
{
    if (input.size() < 2) {
        input = {};
        return {};
    }
    const std::size_t length =
        static_cast<unsigned char>(input[0]) | static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8;
    input.remove_prefix(2);
    const std::string_view block = input.substr(0, length);
    input.remove_prefix(block.size());
    return block;
}

void CheckWords(const std::string& text, std::string_view input)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = mbcs::Utf8SequenceLength(text, i);
        Require(length > 0, "not valid UTF-8", input, text);
        const auto c = static_cast<unsigned char>(text[i]);
        Require(c > 0x20 || (c == ' ' && i > 0 && text[i - 1] != ' '), "a control character or doubled space",
                input, text);
        Require(c != 0x7F && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0),
                "a control character", input, text);
        i += length;
    }
    Require(text.empty() || text.back() != ' ', "a space at the end", input, text);
    Require(text.empty() || text.find_first_not_of("? ") != std::string::npos, "only question marks", input, text);
}

bool IsDigits(std::string_view text, std::size_t at, std::size_t count)
{
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// "YYYY-MM-DDTHH:MM:SS", maybe followed by "+HH:MM" or "-HH:MM".
bool IsTakenText(std::string_view t)
{
    if (t.size() != 19 && t.size() != 25)
        return false;
    if (!IsDigits(t, 0, 4) || t[4] != '-' || !IsDigits(t, 5, 2) || t[7] != '-' || !IsDigits(t, 8, 2) || t[10] != 'T' ||
        !IsDigits(t, 11, 2) || t[13] != ':' || !IsDigits(t, 14, 2) || t[16] != ':' || !IsDigits(t, 17, 2))
        return false;
    return t.size() == 19 ||
           ((t[19] == '+' || t[19] == '-') && IsDigits(t, 20, 2) && t[22] == ':' && IsDigits(t, 23, 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view rest = input;
    const std::string_view exif = Block(rest);
    const std::string_view xmp = Block(rest);
    const std::string_view iptc = rest;

    const PhotoMetadata m = ParsePhotoMetadata(exif, xmp, iptc);
    Require(m.readable && m.cause.empty(), "blocks given but not readable", input, m.cause);
    CheckWords(m.title, input);
    CheckWords(m.description, input);
    Require(CaptionFromMetadata(m) == (m.description.empty() ? m.title : m.description),
            "the caption is neither the description nor the title", input, CaptionFromMetadata(m));
    using Source = TakenDate::Source;
    Require(m.taken.source != Source::fileTime, "a file time without a file", input, m.taken.text);
    if (m.taken.source == Source::none)
        Require(m.taken.text.empty() && m.taken.instant == 0, "a date from no source", input, m.taken.text);
    else
        Require(IsTakenText(m.taken.text), "a date in another form", input, m.taken.text);
    return 0;
}
