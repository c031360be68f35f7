#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text helpers for the byte strings the program keeps. Strings hold the bytes
// of the locale's multibyte code page; on our platforms that is UTF-8, whose
// continuation bytes are all 0x80 and above, so a search for a separator or a
// dot can never land inside a character. The helpers are named for the rule
// they serve so that a double-byte code page could be honoured in one place.
namespace mbcs {

inline constexpr std::size_t npos = std::string_view::npos;

// The separator of the paths the document holds on this platform.
#ifdef _WIN32
inline constexpr char kNativeSeparator = '\\';
#else
inline constexpr char kNativeSeparator = '/';
#endif

// Position of the first / last occurrence of an ASCII byte, or npos.
std::size_t FindChar(std::string_view text, char ch, std::size_t from = 0);
std::size_t ReverseFindChar(std::string_view text, char ch);

// The first position at or after pos where a character starts, so a cut
// there never splits one (text.size() when none is left).
std::size_t NextCharStart(std::string_view text, std::size_t pos);

// Ordinal comparison: byte order, a proper prefix sorts first.
int Compare(std::string_view a, std::string_view b);

// Converts UTF-16 code units to the code page; characters the code page
// cannot hold (unpaired surrogates) become unpaired, by default its default
// character '?'.
std::string FromUtf16(const char16_t* units, std::size_t count, std::string_view unpaired = "?");

// The length of the well-formed UTF-8 sequence that starts at text[i] (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 when none does.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Appends the UTF-8 form of the code point cp (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

} // namespace mbcs
