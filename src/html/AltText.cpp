#include "html/AltText.h"

#include "framework/Paths.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void AppendEscaped(std::string& out, char c, bool escapeAmpersand)
{
    switch (c) {
    case '"':
        out += "&quot;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '&':
        out += escapeAmpersand ? "&amp;" : "&";
        break;
    default:
        out += c;
    }
}

} // namespace

void AppendTextAsHtml(std::string& out, std::string_view text)
{
    for (const char c : text)
        AppendEscaped(out, c, true);
}

void MakeAltText(std::string& out, std::string_view caption, std::string_view picturePath)
{
    MakePlainText(out, caption);
    if (!out.empty())
        return;
    AppendTextAsHtml(out, FileNameOf(picturePath));
}

void MakePlainText(std::string& out, std::string_view caption)
{
    out.clear();
    bool pendingSpace = false;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '<') {
            const std::size_t end = caption.find('>', i + 1);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        if (IsSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        AppendEscaped(out, c, false);
    }
}
