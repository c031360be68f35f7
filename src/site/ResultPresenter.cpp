#include "site/ResultPresenter.h"

#include "model/PageInfo.h"
#include "site/SiteExport.h"
#include "site/ProduceHtml.h"
#include "imaging/ThumbnailMaker.h"

#include <algorithm>
#include <unordered_set>

namespace {

const char* const kRefusal = "Nothing was published: a page would take the place of another file.";

std::string PublishSummary(const CPageInfo& page, const ProduceResult& result, bool checkOnly)
{
    const int total = result.pagesWritten + result.pagesUnchanged;
    return std::string(checkOnly ? "Would publish " : "Published ") + std::to_string(total) +
           (total == 1 ? " page (" : " pages (") + std::to_string(result.pagesUnchanged) + " unchanged) to " +
           page.m_strHtmlFile;
}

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

} // namespace

Presentation PresentPublishing(const CPageInfo& page, const ProduceResult& result, bool checkOnly)
{
    Presentation shown;
    const bool thumbnailsMissing = ListDiagnostics(page, result.diagnostics, kRefusal, shown);
    switch (result.status) {
    case ProduceStatus::ok:
        shown.summary = PublishSummary(page, result, checkOnly);
        shown.lead.clear();
        break;
    case ProduceStatus::warnings:
        shown.summary = PublishSummary(page, result, checkOnly);
        shown.lead = shown.summary + ".\nSome pages will show a missing image or a broken link:";
        shown.look = Presentation::Look::warning;
        // The pages already link to the missing thumbnails, so making them
        // and publishing again only confirms it.
        if (thumbnailsMissing && !checkOnly)
            shown.offer = "Make the missing thumbnails now?";
        if (!shown.unreadable.empty() && !checkOnly)
            shown.removal = shown.unreadable.size() == 1
                                ? "Remove the picture that cannot be read from the document?"
                                : "Remove the " + std::to_string(shown.unreadable.size()) +
                                      " pictures that cannot be read from the document?";
        break;
    case ProduceStatus::refused:
        shown.lead = kRefusal;
        shown.look = Presentation::Look::error;
        break;
    case ProduceStatus::incomplete:
    case ProduceStatus::fileError:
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

Presentation PresentExport(const CPageInfo& page, const ExportResult& result, bool checkOnly)
{
    Presentation shown;
    constexpr const char* kExportRefusal = "Nothing was exported.";
    ListDiagnostics(page, result.diagnostics, kExportRefusal, shown);
    const int total = result.written + result.unchanged;
    std::string summary = std::string(checkOnly ? "Would export " : "Exported ") + std::to_string(total) +
                          (total == 1 ? " file (" : " files (") + std::to_string(result.unchanged) + " unchanged";
    if (result.removed > 0)
        summary += ", " + std::to_string(result.removed) + (checkOnly ? " to remove" : " removed");
    summary += ") to " + result.folder;
    switch (result.status) {
    case ExportStatus::ok:
        shown.summary = summary;
        break;
    case ExportStatus::warnings:
        shown.summary = summary;
        shown.lead = summary + ".\nSome of the gallery's files could not be read:";
        shown.look = Presentation::Look::warning;
        break;
    case ExportStatus::refused:
        shown.lead = kExportRefusal;
        shown.look = Presentation::Look::error;
        break;
    case ExportStatus::cancelled:
        shown.summary = "Export stopped: " + std::to_string(result.written) +
                        " files written, each whole; export again to finish the site";
        break;
    case ExportStatus::incomplete:
    case ExportStatus::fileError:
        break;
    }
    return shown;
}
