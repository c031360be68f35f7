// The input as a picture, its metadata read with Exiv2 as the image module
// reads it, and made into what a caption and an order take. Pictures come
// from anyone, so besides never reading outside them (the sanitizers watch
// that) and never throwing, the result must be one a caption can take as
// it is: valid UTF-8, one line of words with single spaces between them,
// and a date either absent or in the one form the reader writes.

#include "Escaped.h"
#include "framework/Mbcs.h"
#include "imaging/ExivReader.h"
#include "imaging/PhotoMetadata.h"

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
    MetadataFields fields;
    if (ReadExivMetadata(data, size, fields) != ExivRead::read)
        return 0;
    const PhotoMetadata m = PhotoMetadataFromFields(fields);
    Require(m.readable && m.cause.empty(), "fields given but not readable", input, m.cause);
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
