#pragma once

#include <string>
#include <string_view>

// Appends text as the markup that shows its characters: '&', '<', '>' and
// '"' become character references, every other byte stays.
void AppendTextAsHtml(std::string& out, std::string_view text);

// The text a page gives a picture for those who cannot see it (ALT): its
// caption as words, markup taken out, safe inside a double-quoted
// attribute. Every tag ('<' up to the next '>') goes, each run of spaces,
// tabs and line breaks becomes one space, the ends are trimmed, and '"',
// '<' and '>' become entities; an '&' stays as written, since captions are
// markup and their entities must keep working. A caption that leaves
// nothing gives the picture's file name (without its folder), with '&'
// escaped too. Written into out, which is cleared first.
void MakeAltText(std::string& out, std::string_view caption, std::string_view picturePath);

// The same words without the file name to fall back on: empty when the
// markup says nothing. What a page's description line says of its text.
void MakePlainText(std::string& out, std::string_view markup);
