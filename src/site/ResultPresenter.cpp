#include "site/ResultPresenter.h"

#include "model/PageInfo.h"
#include "site/SiteExport.h"
#include "site/PublishPages.h"
#include "imaging/ThumbnailMaker.h"

#include <algorithm>
#include <unordered_set>

namespace {

// "Still empty: Title, Style Sheet."
std::string StillEmpty(const CPageInfo& page)
{
    std::string names;
    for (const std::string& field : MissingRequiredFields(page))
        names += (names.empty() ? "" : ", ") + field;
    return "Still empty: " + names + ".";
}

// Lays out a run's diagnostics in shown as both front ends tell them: the
// error that stopped the run leads the box, each refusal is listed under
// refusal (told once, first), each warning after them; the pictures that
// cannot be read are gathered. Whether a thumbnail is missing that could be
// made: its picture is neither unreadable nor missing.
bool ListDiagnostics(const CPageInfo& page, const std::vector<Diagnostic>& diagnostics, const char* refusal,
                     Presentation& shown)
{
    std::unordered_set<std::string> missing;
    for (const Diagnostic& d : diagnostics)
        if (d.kind == DiagnosticKind::missingInput && !d.files.empty())
            missing.insert(d.files[0]);
    std::vector<std::string> warnings;
    bool thumbnailsMissing = false;
    bool refusalTold = false;
    for (const Diagnostic& d : diagnostics) {
        switch (d.kind) {
        case DiagnosticKind::incomplete:
            shown.lead = d.text + "\n\n" + StillEmpty(page);
            shown.look = Presentation::Look::error;
            shown.problems.push_back(d.text);
            break;
        case DiagnosticKind::fileError:
            shown.lead = d.text;
            shown.problems.push_back(d.text);
            break;
        case DiagnosticKind::conflict:
            if (!refusalTold)
                shown.problems.emplace_back(refusal);
            refusalTold = true;
            shown.listed.push_back(d.text);
            shown.problems.push_back("  " + d.text);
            break;
        case DiagnosticKind::unreadablePicture:
            if (std::find(shown.unreadable.begin(), shown.unreadable.end(), d.files[0]) == shown.unreadable.end())
                shown.unreadable.push_back(d.files[0]);
            [[fallthrough]];
        case DiagnosticKind::missingThumbnail:
            if (d.kind == DiagnosticKind::missingThumbnail && (d.files.size() < 2 || !missing.contains(d.files[1])))
                thumbnailsMissing = true;
            [[fallthrough]];
        case DiagnosticKind::missingInput:
        case DiagnosticKind::noCommonFolder:
        case DiagnosticKind::thumbnailClash:
        case DiagnosticKind::pictureFailed:
            warnings.push_back(d.text);
            shown.problems.push_back("Warning: " + d.text);
            break;
        }
    }
    shown.listed.insert(shown.listed.end(), warnings.begin(), warnings.end());
    return thumbnailsMissing;
}

// The words a run is told in: what it made, and what each way it ends says.
struct RunWords
{
    const char* done;     // "Published"
    const char* would;    // "Would publish"
    const char* one;      // " page ("
    const char* many;     // " pages ("
    const char* refusal;  // what a refused run leads with, and lists under
    const char* warnings; // what a run with warnings says after its summary
};

constexpr RunWords kPagesWords = { "Published ", "Would publish ", " page (", " pages (",
                                   "Nothing was published: a page would take the place of another file.",
                                   ".\nSome pages will show a missing image or a broken link:" };
constexpr RunWords kSiteWords = { "Exported ", "Would export ", " file (", " files (", "Nothing was exported.",
                                  ".\nSome of the gallery's files could not be read:" };

} // namespace

Presentation Present(const CPageInfo& page, const PublishResult& result, PublishRun run)
{
    const RunWords& words = run.site ? kSiteWords : kPagesWords;
    Presentation shown;
    const bool thumbnailsMissing = ListDiagnostics(page, result.diagnostics, words.refusal, shown);
    const int total = result.written + result.unchanged;
    std::string summary = std::string(run.checkOnly ? words.would : words.done) + std::to_string(total) +
                          (total == 1 ? words.one : words.many) + std::to_string(result.unchanged) + " unchanged";
    if (result.removed > 0)
        summary += ", " + std::to_string(result.removed) + (run.checkOnly ? " to remove" : " removed");
    summary += ") to " + (run.site ? result.folder : page.m_strHtmlFile);
    // Only pages beside the pictures link to thumbnails there to be made,
    // and only a run of the document's own tells unreadable pictures.
    const bool offers = !run.site && !run.checkOnly;
    switch (result.status) {
    case PublishStatus::ok:
        shown.summary = summary;
        shown.lead.clear();
        break;
    case PublishStatus::warnings:
        shown.summary = summary;
        shown.lead = summary + words.warnings;
        shown.look = Presentation::Look::warning;
        // The pages already link to the missing thumbnails, so making them
        // and publishing again only confirms it.
        if (thumbnailsMissing && offers)
            shown.offer = "Make the missing thumbnails now?";
        if (!shown.unreadable.empty() && offers)
            shown.removal = shown.unreadable.size() == 1
                                ? "Remove the picture that cannot be read from the document?"
                                : "Remove the " + std::to_string(shown.unreadable.size()) +
                                      " pictures that cannot be read from the document?";
        break;
    case PublishStatus::refused:
        shown.lead = words.refusal;
        shown.look = Presentation::Look::error;
        break;
    case PublishStatus::cancelled:
        shown.summary = std::string(run.site ? "Export" : "Publishing") + " stopped: " +
                        std::to_string(result.written) + " files written, each whole; " +
                        (run.site ? "export" : "publish") + " again to finish the site";
        break;
    case PublishStatus::incomplete:
    case PublishStatus::fileError:
        break;
    }
    return shown;
}

Presentation PresentThumbnails(const ThumbnailResult& result)
{
    Presentation shown;
    shown.summary = "Thumbnails: " + std::to_string(result.made) + " made, " + std::to_string(result.alreadyThere) +
                    " already there";
    if (!result.failed.empty())
        shown.summary += ", " + std::to_string(result.failed.size()) + " failed";
    if (result.cancelled)
        shown.summary += " (stopped before the end)";
    if (result.failed.empty())
        return shown;
    shown.lead = shown.summary + ".\nThe thumbnails of these pictures could not be made:";
    shown.look = Presentation::Look::warning;
    for (const ThumbnailFailure& failure : result.failed) {
        shown.listed.push_back(failure.picture + ": " + failure.cause);
        shown.problems.push_back("Cannot make the thumbnail of " + failure.picture + ": " + failure.cause);
    }
    return shown;
}
