// MakeAltText on an arbitrary caption and picture path (the input's bytes
// up to its first line break, and the rest). The result goes between the
// double quotes of an ALT, so it must keep the attribute closed and hold no
// tag; it is one line of words, single spaces between them; and read back
// as the caption's words (entities and all, as they work in the caption
// itself) or, when the caption has none, as the picture's file name.

#include "Escaped.h"
#include "html/AltText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what, std::string_view input, const std::string& output)
{
    if (condition)
        return;
    std::fprintf(stderr, "alt_text_fuzz: %s\n  input  %s\n  output %s\n", what, Escaped(input).c_str(),
                 Escaped(output).c_str());
    std::abort();
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The caption's words as a reader sees them, markup aside: the text outside
// every complete tag, its runs of white space made one space, trimmed.
std::string Words(std::string_view caption)
{
    std::string text;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '<' && caption.find('>', i) != std::string_view::npos) {
            i = caption.find('>', i);
            continue;
        }
        text += IsSpace(caption[i]) ? ' ' : caption[i];
    }
    std::string words;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ' || (!words.empty() && i + 1 < text.size() && text[i + 1] != ' ' && words.back() != ' '))
            words += text[i];
    while (!words.empty() && words.back() == ' ')
        words.pop_back();
    return words;
}

// text with '"', '<' and '>' written as entities, and '&' too when asked:
// how the attribute carries a character that would end it or open a tag.
std::string Escape(std::string_view text, bool ampersandToo)
{
    std::string out;
    for (const char c : text) {
        if (c == '"')
            out += "&quot;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&' && ampersandToo)
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string_view caption = input.substr(0, cut);
    const std::string_view picture = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    std::string alt = "left over";
    MakeAltText(alt, caption, picture);

    Require(alt.find_first_of("\"<>") == std::string::npos, "a quote or angle bracket stands unescaped", input, alt);
    const std::string words = Words(caption);
    if (!words.empty()) {
        Require(alt.find_first_of("\t\r\n") == std::string::npos, "white space other than a space", input, alt);
        Require(alt.find("  ") == std::string::npos && alt.front() != ' ' && alt.back() != ' ',
                "spaces doubled or at an end", input, alt);
        Require(alt == Escape(words, false), "the words differ from the caption's", input, alt);
    } else {
        const std::string_view name = picture.substr(picture.rfind('/') == std::string_view::npos ? 0
                                                                                                : picture.rfind('/') + 1);
        Require(alt == Escape(name, true), "without words, the file name is not what names the picture", input,
                alt);
    }
    return 0;
}
