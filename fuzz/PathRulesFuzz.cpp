// The links between two arbitrary paths. Input: one byte choosing the
// separator ('/' picks '/', any other byte '\'), then the page path, a
// newline, and the target path (the target may hold newlines itself).
//
// How a link is read back here, which is how the rules build it: start from
// the folder of from (from up to and including its last separator, or
// nothing when it has none); each leading "../" climbs one folder (drop the
// trailing separator, cut after the separator before it), and a climb never
// ends at nothing, since the rules report a problem instead; the rest is
// appended with each '/' read as the separator. That gives back to exactly,
// except that with '\' as the separator a '/' after the shared folder comes
// back as '\' (links have one separator, and both name the same folder
// there). When the part of to after the shared folder itself starts with
// "../", a link cannot say whether that climbs, so every reading is tried.

#include "Escaped.h"
#include "html/PathRules.h"
#include "html/PublishReport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Case
{
    std::string from;
    std::string to;
    char sep;
};

void Require(bool condition, const Case& c, const char* what, const std::string& link)
{
    if (condition)
        return;
    std::fprintf(stderr, "path_rules_fuzz: %s\n  separator '%c'\n  from %s\n  to   %s\n  got  %s\n", what, c.sep,
                 Escaped(c.from).c_str(), Escaped(c.to).c_str(), Escaped(link).c_str());
    std::abort();
}

std::string FolderOf(const std::string& path, char sep)
{
    const std::size_t last = path.rfind(sep);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// One folder up, or empty when folder is the last one.
std::string Climb(std::string folder, char sep)
{
    folder.pop_back();
    const std::size_t cut = folder.rfind(sep);
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

bool SamePlace(const std::string& reached, std::size_t folderSize, const Case& c)
{
    if (reached.size() != c.to.size())
        return false;
    for (std::size_t i = 0; i < reached.size(); ++i) {
        if (reached[i] == c.to[i])
            continue;
        if (c.sep == '\\' && i >= folderSize && reached[i] == '\\' && c.to[i] == '/')
            continue;
        return false;
    }
    return true;
}

// The number of climbs of the reading of link that leads to c.to, or -1.
int ClimbsToTarget(const std::string& link, const Case& c)
{
    std::size_t ups = 0;
    while (link.compare(ups * 3, 3, "../") == 0)
        ++ups;
    std::string folder = FolderOf(c.from, c.sep);
    for (std::size_t climbs = 0; climbs <= ups; ++climbs) {
        if (climbs > 0) {
            if (folder.empty())
                return -1;
            folder = Climb(folder, c.sep);
            if (folder.empty())
                return -1;
        }
        std::string reached = folder + link.substr(climbs * 3);
        for (std::size_t i = folder.size(); i < reached.size(); ++i)
            if (reached[i] == '/')
                reached[i] = c.sep;
        if (SamePlace(reached, folder.size(), c))
            return static_cast<int>(climbs);
    }
    return -1;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Case c;
    c.sep = data[0] == '/' ? '/' : '\\';
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t newline = rest.find('\n');
    c.from = std::string(rest.substr(0, newline));
    c.to = newline == std::string_view::npos ? std::string() : std::string(rest.substr(newline + 1));

    // Each rule runs with a report of its own: at most one problem per call,
    // naming both paths.
    auto told = [&c](const char* rule, const CPublishReport& report, const std::string& result) {
        Require(report.Items().size() <= 1, c, "a rule reported more than one problem for one call", result);
        if (report.Items().empty())
            return false;
        const Diagnostic& d = report.Items()[0];
        Require(d.kind == DiagnosticKind::noCommonFolder && d.files == std::vector<std::string> { c.from, c.to }, c,
                "the problem does not name the two paths", result);
        Require(result.empty(), c, rule, result);
        return true;
    };

    CPublishReport linkReport;
    const std::string link = RelativePath(c.from, c.to, c.sep, &linkReport);
    const bool shown = told("RelativePath reported a problem and still gave a link", linkReport, link);
    Require(c.sep != '\\' || link.find('\\') == std::string::npos, c, "a link holds a backslash", link);

    if (shown) {
        // Reported only when not even the outermost folder of from starts to.
        const std::size_t first = c.from.find(c.sep);
        Require(first != std::string::npos && !StartsWith(c.to, c.from.substr(0, first + 1)), c,
                "RelativePath said there is no shared folder where there is one", link);
    } else {
        const int climbs = ClimbsToTarget(link, c);
        Require(climbs >= 0, c, "the link does not lead from the folder of from to to", link);
        // The shortest link: one climb fewer would be a folder to starts with.
        if (climbs > 0) {
            std::string deeper = FolderOf(c.from, c.sep);
            for (int i = 1; i < climbs; ++i)
                deeper = Climb(deeper, c.sep);
            Require(!StartsWith(c.to, deeper), c, "the link climbs past a folder that holds to", link);
        }
    }

    CPublishReport thumbnailReport;
    const std::string thumbnail = ThumbnailPath(c.from, c.to, c.sep, &thumbnailReport);
    Require(told("ThumbnailPath reported a problem and still gave a link", thumbnailReport, thumbnail) == shown, c,
            "ThumbnailPath and RelativePath differ in reporting", thumbnail);
    if (link.empty()) {
        Require(thumbnail.empty(), c, "a thumbnail link where there is no link", thumbnail);
    } else {
        const std::size_t slash = link.rfind('/');
        const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
        Require(thumbnail == link.substr(0, at) + "tn_" + link.substr(at), c,
                "the thumbnail link is not the link with tn_ before its file name", thumbnail);
        // It leads to the thumbnail file beside the picture.
        CPublishReport fileReport;
        const std::string toFile = RelativePath(c.from, ThumbnailFile(c.to, c.sep), c.sep, &fileReport);
        Require(fileReport.Items().empty() && thumbnail == toFile, c,
                "the thumbnail link does not lead to the thumbnail file", thumbnail + " vs " + toFile);
    }

    CPublishReport slideReport;
    const std::string slide = SlidePagePath(c.from, c.to, c.sep, &slideReport);
    Require(told("SlidePagePath reported a problem and still gave a link", slideReport, slide) == shown, c,
            "SlidePagePath and RelativePath differ in reporting", slide);
    if (link.empty()) {
        Require(slide.empty(), c, "a slide link where there is no link", slide);
    } else {
        // The extension of the link's file name becomes "html"; a file name
        // without a dot gets ".html" appended.
        const std::size_t slash = link.rfind('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const std::size_t dot = link.find('.', nameStart) == std::string::npos ? std::string::npos : link.rfind('.');
        Require(slide == (dot == std::string::npos ? link + "." : link.substr(0, dot + 1)) + "html", c,
                "the slide link is not the link with its file name's extension replaced by html", slide);

        // It leads where the slide page is written.
        CPublishReport fileReport;
        const std::string toPage = RelativePath(c.from, SlidePageFile(c.to, c.sep), c.sep, &fileReport);
        Require(fileReport.Items().empty() && slide == toPage, c,
                "the slide link does not lead to the slide page file", slide + " vs " + toPage);
    }
    return 0;
}
