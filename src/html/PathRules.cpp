#include "PathRules.h"

#include "PublishReport.h"

#include <string_view>

namespace {

constexpr char kLinkSeparator = '/';

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && mbcs::Compare(text.substr(0, prefix.size()), prefix) == 0;
}

// Where the file name of a path starts: after its last separator. Paths
// with backslashes are Windows paths, where '/' separates too; links use '/'.
std::size_t FileNameStart(std::string_view path, char sep)
{
    std::size_t last = mbcs::ReverseFindChar(path, sep);
    if (sep != kLinkSeparator) {
        const std::size_t slash = mbcs::ReverseFindChar(path, kLinkSeparator);
        if (slash != mbcs::npos && (last == mbcs::npos || slash > last))
            last = slash;
    }
    return last == mbcs::npos ? 0 : last + 1;
}

// The file name's extension becomes "html"; a file name without a dot gets
// ".html" appended.
std::string ReplaceExtensionWithHtml(const std::string& path, char sep)
{
    const std::size_t nameStart = FileNameStart(path, sep);
    const std::size_t dot = mbcs::ReverseFindChar(std::string_view(path).substr(nameStart), '.');
    if (dot == mbcs::npos)
        return path + ".html";
    return path.substr(0, nameStart + dot + 1) + "html";
}

} // namespace

std::string RelativePath(const std::string& from, const std::string& to, char sep, CPublishReport* report)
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
                if (report)
                    report->NoCommonFolder(from, to);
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

std::string ThumbnailPath(const std::string& from, const std::string& to, char sep, CPublishReport* report)
{
    std::string link = RelativePath(from, to, sep, report);
    if (link.empty())
        return link;
    const std::size_t slash = mbcs::ReverseFindChar(link, kLinkSeparator);
    link.insert(slash == mbcs::npos ? 0 : slash + 1, "tn_");
    return link;
}

std::string SlidePagePath(const std::string& from, const std::string& to, char sep, CPublishReport* report)
{
    std::string link = RelativePath(from, to, sep, report);
    if (link.empty())
        return link;
    return ReplaceExtensionWithHtml(link, kLinkSeparator);
}

std::string SlidePageFile(const std::string& picturePath, char sep)
{
    return ReplaceExtensionWithHtml(picturePath, sep);
}

std::string ThumbnailFile(const std::string& picturePath, char sep)
{
    std::string path = picturePath;
    path.insert(FileNameStart(path, sep), "tn_");
    return path;
}
