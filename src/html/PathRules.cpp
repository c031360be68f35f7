#include "PathRules.h"

#include "UiServices.h"

#include <string_view>

namespace {

constexpr char kLinkSeparator = '/';

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && mbcs::Compare(text.substr(0, prefix.size()), prefix) == 0;
}

// Cuts text just after its last dot and appends "html"; without a dot the
// result is "html" alone.
std::string ReplaceExtensionWithHtml(const std::string& text)
{
    const std::size_t dot = mbcs::ReverseFindChar(text, '.');
    if (dot == mbcs::npos)
        return "html";
    return text.substr(0, dot + 1) + "html";
}

void ReportNoCommonFolder(const std::string& from, const std::string& to)
{
    AfxMessageBox("Files are not in the same FileSystem:\n" + from + " and\n" + to, MB_OK);
}

} // namespace

std::string RelativePath(const std::string& from, const std::string& to, char sep)
{
    const std::size_t lastSep = mbcs::ReverseFindChar(from, sep);
    std::string_view base = lastSep == mbcs::npos ? std::string_view {}
                                                   : std::string_view(from).substr(0, lastSep + 1);
    int levels = 0;

    // An empty base is a common prefix only before the climb: it means from
    // names no folder at all.
    if (!StartsWith(to, base)) {
        for (;;) {
            base.remove_suffix(1);
            const std::size_t cut = mbcs::ReverseFindChar(base, sep);
            base = cut == mbcs::npos ? std::string_view {} : base.substr(0, cut + 1);
            ++levels;
            if (base.empty()) {
                ReportNoCommonFolder(from, to);
                return {};
            }
            if (StartsWith(to, base))
                break;
        }
    }

    std::string link;
    link.reserve(static_cast<std::size_t>(levels) * 3 + to.size() - base.size());
    for (int i = 0; i < levels; ++i)
        link += "../";
    const std::size_t restStart = link.size();
    link.append(to, base.size(), std::string::npos);
    if (sep != kLinkSeparator) {
        for (std::size_t pos = mbcs::FindChar(link, sep, restStart); pos != mbcs::npos;
             pos = mbcs::FindChar(link, sep, pos + 1))
            link[pos] = kLinkSeparator;
    }
    return link;
}

std::string ThumbnailPath(const std::string& from, const std::string& to, char sep)
{
    std::string link = RelativePath(from, to, sep);
    if (link.empty())
        return link;
    const std::size_t slash = mbcs::ReverseFindChar(link, kLinkSeparator);
    link.insert(slash == mbcs::npos ? 0 : slash + 1, "tn_");
    return link;
}

std::string SlidePagePath(const std::string& from, const std::string& to, char sep)
{
    std::string link = RelativePath(from, to, sep);
    if (link.empty())
        return link;
    return ReplaceExtensionWithHtml(link);
}

std::string SlidePageFile(const std::string& picturePath)
{
    return ReplaceExtensionWithHtml(picturePath);
}
