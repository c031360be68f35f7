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
#include <string_view>
#include <unordered_map>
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

// Whether the document's file is the only name of its own (or is not
// there): then a new file saved at its name is no other file of the
// gallery, and the plan's findings do not rest on which file it is.
bool DocumentStandsAlone(const std::string& documentPath)
{
    if (documentPath.empty())
        return true;
    struct stat st {};
    if (::lstat(documentPath.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// Where each page stands among the folders the plan read: its folder's
// place there, told by the page's path made absolute and lexically normal
// as the plan makes it; false when a page's folder or name is not among
// them.
bool PlaceInFolders(const PlanBasis& basis, const std::vector<PlannedPage>& pages, std::vector<std::uint32_t>& placed)
{
    std::unordered_map<std::string_view, std::uint32_t> byPath;
    byPath.reserve(basis.folders.size());
    for (std::size_t i = 0; i < basis.folders.size(); ++i)
        byPath.emplace(basis.folders[i].path, static_cast<std::uint32_t>(i));
    std::error_code ec;
    const std::string currentFolder = std::filesystem::current_path(ec).string();
    placed.resize(pages.size());
    std::string_view last;
    std::uint32_t lastAt = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string normal = AbsolutePath(pages[i].path, currentFolder);
        const auto [folder, name] = SplitFolderAndName(normal);
        if (folder != last || last.empty()) {
            const auto found = byPath.find(folder);
            if (found == byPath.end())
                return false;
            last = found->first;
            lastAt = found->second;
        }
        const std::vector<std::string>& names = basis.folders[lastAt].pages;
        if (!std::binary_search(names.begin(), names.end(), name, std::less<>()))
            return false;
        placed[i] = lastAt;
    }
    return true;
}

// After a run that wrote: a record of it when it published every page and
// its findings can be checked again cheaply, or else no record at all, so
// that no older one outlives the pages it described. The record serves the
// document, or the gallery page of a document never saved. A run that
// reused the last one's plan gives what it knows of each page (its folder
// and content digest); any other run's are worked out here.
struct KnownPages
{
    std::vector<std::uint32_t> folders;
    std::vector<std::uint64_t> contents;
};

void KeepRecord(const std::string& file, bool wanted, const CPageInfo& page, const InputsDigest& inputs,
                const std::string& documentPath, const std::string& document, const PlanBasis& basis, const std::vector<PlannedPage>& pages,
                const std::vector<FileStamp>& stamps, const std::vector<Diagnostic>& warnings,
                KnownPages known = {})
{
    bool stamped = wanted && stamps.size() == pages.size();
    for (std::size_t i = 0; stamped && i < stamps.size(); ++i)
        stamped = stamps[i].inode != 0;
    PublishRecord record;
    // A document that is another name of a file too leaves no record: the
    // next run could not tell a new file saved at its name.
    stamped = stamped && DocumentStandsAlone(documentPath);
    if (stamped && known.folders.empty())
        stamped = PlaceInFolders(basis, pages, known.folders);
    if (stamped)
        stamped = StampFolders(basis, record.folders);
    if (!stamped || !KeepsFineTimes(record.folders)) {
        ::unlink(file.c_str());
        return;
    }
    for (std::size_t i = 0; i < record.folders.size(); ++i)
        record.folders[i].contents = basis.folders[i].contents;
    if (known.contents.empty()) {
        known.contents.reserve(pages.size());
        for (const PlannedPage& planned : pages)
            known.contents.push_back(DigestPageContent(page, inputs, planned.kind, planned.picture));
    }
    record.inputs = inputs.hash;
    record.plan = inputs.plan;
    std::error_code ec;
    record.document = std::filesystem::absolute(document, ec).string();
    record.pages.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        record.pages.push_back({ pages[i].kind, pages[i].picture, stamps[i], known.folders[i], known.contents[i] });
    record.warnings = warnings;
    // Taken last: a page stamped in this tick may yet change within it.
    record.taken = FileClockNow();
    record.Save(file);
}

// Fills, for each folder of the record marked in wanted, the names its
// contents leave out: the record's pages in it and the document's file.
void NameLeftOut(const CPageInfo& page, const PublishRecord& record, const std::string& documentPath,
                 const std::vector<bool>& wanted, std::vector<ListedFolder>& folders)
{
    std::error_code ec;
    const std::string currentFolder = std::filesystem::current_path(ec).string();
    std::string path;
    for (const PublishRecord::Page& recorded : record.pages)
        if (wanted[recorded.folder] && PathOfPage(page, recorded.kind, recorded.picture, path))
            folders[recorded.folder].pages.emplace_back(FileNameOf(AbsolutePath(path, currentFolder)));
    if (!documentPath.empty()) {
        const std::string normal = AbsolutePath(documentPath, currentFolder);
        const auto [folder, name] = SplitFolderAndName(normal);
        for (std::size_t f = 0; f < record.folders.size(); ++f)
            if (wanted[f] && record.folders[f].path == folder)
                folders[f].pages.emplace_back(name);
    }
    for (std::size_t f = 0; f < folders.size(); ++f)
        if (wanted[f])
            std::sort(folders[f].pages.begin(), folders[f].pages.end());
}

// The record of the last run when its plan still holds: the same plan
// inputs, and every folder the plan read as it was, or changed only in the
// record's pages and the document's file (a document saved anew).
std::optional<PublishRecord> LoadHoldingRecord(const CPageInfo& page, const std::string& file,
                                               const InputsDigest& inputs, const std::string& documentPath)
{
    if (!DocumentStandsAlone(documentPath))
        return std::nullopt;
    std::vector<bool> changed;
    // The plan's inputs and the folders' stamps are checked before the
    // pages are read.
    std::optional<PublishRecord> record =
        PublishRecord::Load(file, inputs.recordLimit, [&](const PublishRecord& head) {
            if (head.plan != inputs.plan)
                return false;
            changed.assign(head.folders.size(), false);
            for (std::size_t f = 0; f < head.folders.size(); ++f) {
                const PublishRecord::Folder& folder = head.folders[f];
                const PublishRecord::Folder now = FolderStateOf(folder.path);
                if (now.error != folder.error)
                    return false;
                changed[f] = now.error == 0 && now.stamp != folder.stamp;
            }
            return true;
        });
    if (!record || std::find(changed.begin(), changed.end(), true) == changed.end())
        return record;
    std::vector<ListedFolder> folders(record->folders.size());
    NameLeftOut(page, *record, documentPath, changed, folders);
    for (std::size_t f = 0; f < folders.size(); ++f) {
        if (!changed[f])
            continue;
        folders[f].path = record->folders[f].path;
        const std::optional<std::uint64_t> now = DigestFolderNow(folders[f]);
        if (!now || *now != record->folders[f].contents)
            return std::nullopt;
    }
    return record;
}

// Runs look(begin, end) over [0, count): a large gallery's pages are shared
// with a second thread, as each look is a call to the system or a digest.
template <class Look>
void LookAtPages(std::size_t count, const Look& look)
{
    constexpr std::size_t kSharedFrom = 128;
    std::size_t mine = count;
    CWorkQueue other;
    // Without a thread, this one looks at every page.
    if (count >= kSharedFrom && other.Start()) {
        other.Queue([&] { look(count / 2, count); });
        mine = count / 2;
    }
    look(0, mine);
    other.Drain();
}

// Answers the run from the record when its inputs are the ones it was made
// from and every page the file the last run left. A page stamped in the
// clock tick the record was made in could have been written again within
// that tick without a new stamp, so it is read and compared instead.
std::optional<PublishResult> AnswerFromRecord(const CPageInfo& page, const std::string& file,
                                              const PublishRecord& record, const InputsDigest& inputs)
{
    if (record.inputs != inputs.hash)
        return std::nullopt;
    // Whether the pages in [begin, end) are all as the last run left them;
    // a look that fails counts as a difference.
    std::atomic<bool> differs { false };
    std::atomic<int> built { 0 };
    LookAtPages(record.pages.size(), [&](std::size_t begin, std::size_t end) noexcept {
        try {
            FolderAtHand folders;
            std::string path;
            for (std::size_t i = begin; i < end && !differs.load(std::memory_order_relaxed); ++i) {
                const PublishRecord::Page& recorded = record.pages[i];
                bool same = PathOfPage(page, recorded.kind, recorded.picture, path);
                const std::optional<FileStamp> now = same ? folders.StampOf(path) : std::nullopt;
                same = now && *now == recorded.stamp && S_ISREG(now->mode);
                if (same && recorded.stamp.changed >= record.taken) {
                    const PlannedPage planned { recorded.kind, recorded.picture, path,
                                                PlannedPage::Existing::regularFile };
                    same = PageHoldsItsBytes(page, planned);
                    built.fetch_add(1, std::memory_order_relaxed);
                }
                if (!same)
                    differs.store(true, std::memory_order_relaxed);
            }
        } catch (...) {
            differs.store(true, std::memory_order_relaxed);
        }
    });
    if (differs.load(std::memory_order_relaxed))
        return std::nullopt;
    record.MarkUsed(file);
    PublishResult result;
    result.unchanged = static_cast<int>(record.pages.size());
    result.built = result.readBack = built.load(std::memory_order_relaxed);
    result.fromRecord = true;
    result.diagnostics = record.warnings;
    result.status = StatusOf(result.diagnostics);
    return result;
}

// Publishes on the last run's plan, which still holds: its findings and
// warnings are the ones a new plan would give. Only the pages whose content
// digest differs from the recorded one, whose file is not the one the last
// run left, or whose stamp falls in the record's clock tick, are built (and
// written, unless they hold their bytes); no other is built or read.
// Nothing when a page's path no longer leads to a regular file: the long
// way then finds what stands there.
std::optional<PublishResult> PublishOnRecordedPlan(const CPageInfo& page, const PublishOptions& options,
                                                   const PublishRecord& record, const InputsDigest& inputs)
{
    const std::size_t count = record.pages.size();
    KnownPages known;
    known.folders.reserve(count);
    for (const PublishRecord::Page& recorded : record.pages)
        known.folders.push_back(recorded.folder);
    known.contents.resize(count);
    std::vector<std::uint8_t> same(count, 0);
    std::atomic<bool> gone { false };
    LookAtPages(count, [&](std::size_t begin, std::size_t end) noexcept {
        try {
            FolderAtHand folders;
            std::string path;
            for (std::size_t i = begin; i < end && !gone.load(std::memory_order_relaxed); ++i) {
                const PublishRecord::Page& recorded = record.pages[i];
                const std::optional<FileStamp> now =
                    PathOfPage(page, recorded.kind, recorded.picture, path) ? folders.StampOf(path) : std::nullopt;
                if (!now || !S_ISREG(now->mode)) {
                    gone.store(true, std::memory_order_relaxed);
                    break;
                }
                known.contents[i] = DigestPageContent(page, inputs, recorded.kind, recorded.picture);
                same[i] = known.contents[i] == recorded.content && *now == recorded.stamp &&
                          recorded.stamp.changed < record.taken;
            }
        } catch (...) {
            gone.store(true, std::memory_order_relaxed);
        }
    });
    if (gone.load(std::memory_order_relaxed))
        return std::nullopt;

    PublishResult result;
    std::vector<PlannedPage> build;
    std::vector<std::size_t> builtAt;
    std::vector<PlannedPage> pages(count);
    std::vector<FileStamp> stamps(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PublishRecord::Page& recorded = record.pages[i];
        // A page left alone needs no path: its record is made from its
        // kind, entry and what is known of it.
        PlannedPage& planned = pages[i];
        planned.kind = recorded.kind;
        planned.picture = recorded.picture;
        planned.existing = PlannedPage::Existing::regularFile;
        if (same[i]) {
            stamps[i] = recorded.stamp;
            ++result.unchanged;
        } else {
            PathOfPage(page, recorded.kind, recorded.picture, planned.path);
            build.push_back(planned);
            builtAt.push_back(i);
        }
    }

    PageWriting writing(page, &build);
    CPublishReport report;
    std::vector<FileStamp> builtStamps(options.checkOnly ? 0 : build.size());
    writing.Write(build, { options.checkOnly, {}, options.checkOnly ? nullptr : &builtStamps }, report, result);
    // The warnings are the plan's and the pages', as the last run met them;
    // what this run adds is a failure to write.
    result.diagnostics = record.warnings;
    for (Diagnostic& d : report.Take())
        if (d.kind == DiagnosticKind::fileError)
            result.diagnostics.push_back(std::move(d));
    result.status = StatusOf(result.diagnostics);
    if (options.checkOnly)
        return result;

    for (std::size_t j = 0; j < builtAt.size(); ++j)
        stamps[builtAt[j]] = builtStamps[j];
    // The folders as the record has them: any this run changed besides its
    // pages is told by its contents.
    PlanBasis basis;
    basis.folders.resize(record.folders.size());
    std::vector<bool> looked(record.folders.size(), false);
    for (std::size_t f = 0; f < record.folders.size(); ++f) {
        const PublishRecord::Folder& recorded = record.folders[f];
        ListedFolder& listed = basis.folders[f];
        listed.path = recorded.path;
        listed.error = recorded.error;
        listed.stamp = recorded.stamp;
        listed.listedAt = record.taken;
        listed.contents = recorded.contents;
        // Only a folder that StampFolders lists again needs its pages named.
        const PublishRecord::Folder now = FolderStateOf(recorded.path);
        looked[f] = recorded.error == 0 &&
                    (now.stamp != recorded.stamp ||
                     std::max(recorded.stamp.modified, recorded.stamp.changed) >= record.taken);
    }
    NameLeftOut(page, record, options.documentPath, looked, basis.folders);
    KeepRecord(options.recordFile, Published(result.status), page, inputs, options.documentPath,
               options.documentPath.empty() ? page.m_strHtmlFile : options.documentPath, basis, pages, stamps,
               result.diagnostics, std::move(known));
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
        if (const std::optional<PublishRecord> record =
                LoadHoldingRecord(page, options.recordFile, inputs, options.documentPath)) {
            if (std::optional<PublishResult> known = AnswerFromRecord(page, options.recordFile, *record, inputs))
                return *known;
            if (std::optional<PublishResult> known = PublishOnRecordedPlan(page, options, *record, inputs))
                return *known;
        }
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
        KeepRecord(options.recordFile, keep && Published(result.status), page, inputs, options.documentPath,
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
