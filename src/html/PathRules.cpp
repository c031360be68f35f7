#include "html/PathRules.h"

#include "html/PublishReport.h"

namespace {

constexpr char kLinkSeparator = '/';

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && mbcs::Compare(text.substr(0, prefix.size()), prefix) == 0;
}

// Appends piece, each sep in it read as a link's '/'.
void AppendPiece(std::string& out, std::string_view piece, char sep)
{
    const std::size_t start = out.size();
    out += piece;
    if (sep != kLinkSeparator) {
        for (std::size_t pos = mbcs::FindChar(out, sep, start); pos != mbcs::npos;
             pos = mbcs::FindChar(out, sep, pos + 1))
            out[pos] = kLinkSeparator;
    }
}

// What a link leads to: the file itself, the thumbnail beside it ("tn_" +
// its file name) or its slide page (its extension replaced by "html", or,
// without a dot in its file name, ".html" appended).
enum class LinkTarget { file, thumbnail, slidePage };

// The link is made in one go: the climb out of from's folder, then the rest
// of to, with the file name changed as target says.
bool AppendLink(std::string& out, std::string_view from, std::string_view to, char sep, CPublishReport* report,
                LinkTarget target)
{
    const std::size_t lastSep = mbcs::ReverseFindChar(from, sep);
    std::string_view base = lastSep == mbcs::npos ? std::string_view {} : from.substr(0, lastSep + 1);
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
                    report->NoCommonFolder(std::string(from), std::string(to));
                return false;
            }
            if (StartsWith(to, base))
                break;
        }
    }

    const std::string_view rest = to.substr(base.size());
    // A link to from's own folder is empty, and stays so whatever it leads to.
    if (levels == 0 && rest.empty())
        return true;
    out.reserve(out.size() + static_cast<std::size_t>(levels) * 3 + rest.size() + 5);
    for (int i = 0; i < levels; ++i)
        out += "../";
    switch (target) {
    case LinkTarget::file:
        AppendPiece(out, rest, sep);
        break;
    case LinkTarget::thumbnail: {
        const std::size_t nameStart = FileNameStart(rest, sep);
        AppendPiece(out, rest.substr(0, nameStart), sep);
        out += kThumbnailPrefix;
        out += rest.substr(nameStart); // a file name holds no separator
        break;
    }
    case LinkTarget::slidePage: {
        const std::size_t extension = ExtensionStart(rest, FileNameStart(rest, sep));
        if (extension == mbcs::npos) {
            AppendPiece(out, rest, sep);
            out += ".html";
        } else {
            AppendPiece(out, rest.substr(0, extension), sep);
            out += "html";
        }
        break;
    }
    }
    return true;
}

} // namespace

bool AppendRelativePath(std::string& out, std::string_view from, std::string_view to, char sep,
                        CPublishReport* report)
{
    return AppendLink(out, from, to, sep, report, LinkTarget::file);
}

bool AppendThumbnailPath(std::string& out, std::string_view from, std::string_view to, char sep,
                         CPublishReport* report)
{
    return AppendLink(out, from, to, sep, report, LinkTarget::thumbnail);
}

bool AppendSlidePagePath(std::string& out, std::string_view from, std::string_view to, char sep,
                         CPublishReport* report)
{
    return AppendLink(out, from, to, sep, report, LinkTarget::slidePage);
}

std::string RelativePath(const std::string& from, const std::string& to, char sep, CPublishReport* report)
{
    std::string link;
    AppendRelativePath(link, from, to, sep, report);
    return link;
}

std::string ThumbnailPath(const std::string& from, const std::string& to, char sep, CPublishReport* report)
{
    std::string link;
    AppendThumbnailPath(link, from, to, sep, report);
    return link;
}

std::string SlidePagePath(const std::string& from, const std::string& to, char sep, CPublishReport* report)
{
    std::string link;
    AppendSlidePagePath(link, from, to, sep, report);
    return link;
}
