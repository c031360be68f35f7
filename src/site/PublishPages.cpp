#include "site/PublishPages.h"

#include "html/AllImagesPage.h"
#include "site/GalleryClaims.h"
#include "site/PageBuild.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileReplacement.h"
#include "framework/Paths.h"
#include "framework/WorkThreads.h"
#include "html/GalleryPage.h"
#include "html/HtmlWriter.h"
#include "model/PageInfo.h"
#include "site/PublishPlan.h"
#include "site/PublishRecord.h"
#include "html/SlidePage.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool HasRequiredPaths(const CPageInfo& page)
{
    return MissingRequiredFields(page).empty();
}

// The folders a run's plan read, stamped for its record as they stand at
// its end; false when one may have changed since the plan read it in a way
// the plan would see, so that no record absorbs a change it never saw (a
// thumbnail made or a picture deleted while a long run wrote its pages).
//
// A folder whose stamp is the one it had when read, and whose last change
// was before the clock tick it was read in, is as it was read. Any other
// (this run wrote its pages there, or someone else changed it) is listed
// again and holds what it held then besides the run's pages. That second
// look waits until the clock has passed every such folder's last change:
// a change later in the same tick would leave no new stamp to tell it by.
bool StampFolders(const PlanBasis& basis, std::vector<PublishRecord::Folder>& stamped)
{
    stamped.clear();
    stamped.reserve(basis.folders.size());
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < basis.folders.size(); ++i) {
        const ListedFolder& listed = basis.folders[i];
        stamped.push_back(FolderStateOf(listed.path));
        const PublishRecord::Folder& now = stamped.back();
        if (now.error != listed.error)
            return false;
        if (now.error != 0)
            continue;
        const std::int64_t last = std::max(now.stamp.modified, now.stamp.changed);
        if (!(now.stamp == listed.stamp && last < listed.listedAt))
            again.push_back(i);
    }
    for (const std::size_t i : again) {
        const ListedFolder& listed = basis.folders[i];
        PublishRecord::Folder& now = stamped[i];
        const std::int64_t last = std::max(now.stamp.modified, now.stamp.changed);
        if (last >= FileClockNow()) {
            // Changed in this tick: looked at again once it is past. A tick
            // is a few milliseconds; a clock that does not move is not
            // waited for.
            for (int wait = 0; FileClockNow() <= last; ++wait) {
                if (wait == 100)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            now = FolderStateOf(listed.path);
            if (now.error != 0 || std::max(now.stamp.modified, now.stamp.changed) >= FileClockNow())
                return false;
        }
        const std::optional<std::uint64_t> contents = DigestFolderNow(listed);
        if (!contents || *contents != listed.contents)
            return false;
    }
    return true;
}

// After a run that wrote: a record of it when it published every page and
// its findings can be checked again cheaply, or else no record at all, so
// that no older one outlives the pages it described. The record serves the
// document, or the gallery page of a document never saved.
void KeepRecord(const std::string& file, bool wanted, const InputsDigest& inputs, const std::string& document,
                const PlanBasis& basis, const std::vector<PlannedPage>& pages, const std::vector<FileStamp>& stamps,
                const std::vector<Diagnostic>& warnings)
{
    bool stamped = wanted && stamps.size() == pages.size();
    for (std::size_t i = 0; stamped && i < stamps.size(); ++i)
        stamped = stamps[i].inode != 0;
    PublishRecord record;
    if (stamped)
        stamped = StampFolders(basis, record.folders);
    if (!stamped || !KeepsFineTimes(record.folders)) {
        ::unlink(file.c_str());
        return;
    }
    record.inputs = inputs.hash;
    std::error_code ec;
    record.document = std::filesystem::absolute(document, ec).string();
    record.pages.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        record.pages.push_back({ pages[i].kind, pages[i].picture, stamps[i] });
    record.warnings = warnings;
    // Taken last: a page stamped in this tick may yet change within it.
    record.taken = FileClockNow();
    record.Save(file);
}

// Answers the run from the record of the last one when it still holds: the
// same inputs, every folder the plan read unchanged, and every page the
// file the last run left. A page stamped in the clock tick the record was
// made in could have been written again within that tick without a new
// stamp, so it is read and compared instead.
std::optional<PublishResult> AnswerFromRecord(const CPageInfo& page, const std::string& file,
                                              const InputsDigest& inputs)
{
    // The inputs and the folders are checked before the pages are read.
    const std::optional<PublishRecord> record =
        PublishRecord::Load(file, inputs.recordLimit, [&](const PublishRecord& head) {
            if (head.inputs != inputs.hash)
                return false;
            for (const PublishRecord::Folder& folder : head.folders) {
                const PublishRecord::Folder now = FolderStateOf(folder.path);
                if (now.error != folder.error || now.stamp != folder.stamp)
                    return false;
            }
            return true;
        });
    if (!record)
        return std::nullopt;
    // Whether the pages in [begin, end) are all as the last run left them;
    // a look that fails counts as a difference.
    std::atomic<bool> differs { false };
    const auto lookAt = [&](std::size_t begin, std::size_t end) noexcept {
        try {
            FolderAtHand folders;
            std::string path;
            for (std::size_t i = begin; i < end && !differs.load(std::memory_order_relaxed); ++i) {
                const PublishRecord::Page& recorded = record->pages[i];
                bool same = PathOfPage(page, recorded.kind, recorded.picture, path);
                const std::optional<FileStamp> now = same ? folders.StampOf(path) : std::nullopt;
                same = now && *now == recorded.stamp && S_ISREG(now->mode);
                if (same && recorded.stamp.changed >= record->taken) {
                    const PlannedPage planned { recorded.kind, recorded.picture, path,
                                                PlannedPage::Existing::regularFile };
                    same = PageHoldsItsBytes(page, planned);
                }
                if (!same)
                    differs.store(true, std::memory_order_relaxed);
            }
        } catch (...) {
            differs.store(true, std::memory_order_relaxed);
        }
    };
    // A look is a call to the system each: a large gallery's pages are
    // shared with a second thread, and either stops at a difference.
    constexpr std::size_t kSharedFrom = 128;
    const std::size_t count = record->pages.size();
    std::size_t mine = count;
    CWorkQueue other;
    // Without a thread, this one looks at every page.
    if (count >= kSharedFrom && other.Start()) {
        other.Queue([&] { lookAt(count / 2, count); });
        mine = count / 2;
    }
    lookAt(0, mine);
    other.Drain();
    if (differs.load(std::memory_order_relaxed))
        return std::nullopt;
    record->MarkUsed(file);
    PublishResult result;
    result.unchanged = static_cast<int>(record->pages.size());
    result.fromRecord = true;
    result.diagnostics = record->warnings;
    result.status = StatusOf(result.diagnostics);
    return result;
}

} // namespace

PublishResult PublishPages(const CPageInfo& page, const PublishOptions& options)
{
    PublishResult result;
    if (!HasRequiredPaths(page)) {
        result.status = PublishStatus::incomplete;
        result.diagnostics.push_back(IncompleteFieldsDiagnostic());
        return result;
    }

    // Held until the run ends: no pruning removes the record meanwhile.
    const RecordFolderHold held(options.recordFile, !options.checkOnly);
    const bool recording = held.Usable();
    InputsDigest inputs;
    if (recording) {
        inputs = DigestInputs(page, options.documentPath);
        if (std::optional<PublishResult> known = AnswerFromRecord(page, options.recordFile, inputs))
            return *known;
    }

    PageWriting writing(page);
    CPublishReport report;
    PlanBasis basis;
    std::vector<std::string> leftovers;
    std::vector<PlannedPage> pages = PlanPublishing(page, options.documentPath, report, &basis, &leftovers);
    FindSlidePagesOfOtherGalleries(page, pages, report);
    for (const Diagnostic& d : report.Items()) {
        if (d.kind == DiagnosticKind::conflict) {
            result.diagnostics = report.Take();
            result.status = PublishStatus::refused;
            return result;
        }
    }
    // What a killed run left beside the pages goes before any is written.
    if (!options.checkOnly)
        for (const std::string& leftover : leftovers)
            CFileReplacement::RemoveLeftover(leftover);

    // Only a run that writes keeps a record: a check leaves things as they are.
    const bool keep = recording && !options.checkOnly && basis.exact;
    // One a page, in the plan's order.
    std::vector<FileStamp> stamps(keep ? pages.size() : 0);
    writing.Write(pages, { options.checkOnly, {}, keep ? &stamps : nullptr }, report, result);
    result.diagnostics = report.Take();
    result.status = StatusOf(result.diagnostics);
    if (recording && !options.checkOnly)
        KeepRecord(options.recordFile, keep && Published(result.status), inputs,
                   options.documentPath.empty() ? page.m_strHtmlFile : options.documentPath, basis, pages, stamps,
                   result.diagnostics);
    return result;
}

Diagnostic IncompleteFieldsDiagnostic()
{
    return { DiagnosticKind::incomplete, {}, "a required page field is empty", "Not All File Information Is Complete" };
}

std::vector<std::string> MissingRequiredFields(const CPageInfo& page)
{
    std::vector<std::string> missing;
    for (const PageField& field : kPageFields)
        if (field.requiredLabel && (page.*field.member).empty())
            missing.emplace_back(field.requiredLabel);
    return missing;
}
