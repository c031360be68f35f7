#include "html/ProduceHtml.h"

#include "html/AllImagesPage.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileReplacement.h"
#include "html/GalleryPage.h"
#include "html/HtmlWriter.h"
#include "doc/PageInfo.h"
#include "html/PublishPlan.h"
#include "html/PublishRecord.h"
#include "html/SlidePage.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool HasRequiredPaths(const CPageInfo& page)
{
    return MissingRequiredFields(page).empty();
}

std::string BuildPage(const CPageInfo& page, PlannedPage::Kind kind, int picture, CPublishReport& report,
                      std::string memory = {})
{
    CHtmlWriter writer(std::move(memory));
    switch (kind) {
    case PlannedPage::Kind::gallery:
        WriteGalleryPage(writer, page, report);
        break;
    case PlannedPage::Kind::allImages:
        WriteAllImagesPage(writer, page, report);
        break;
    case PlannedPage::Kind::slide:
        WriteSlidePage(writer, page, picture, report);
        break;
    }
    return writer.TakeText();
}

struct BuiltPage
{
    PlannedPage::Kind kind = PlannedPage::Kind::gallery;
    int picture = -1;
    std::string bytes;
    std::vector<Diagnostic> diagnostics; // met while building it, told when it is written
};

BuiltPage BuildWithDiagnostics(const CPageInfo& page, PlannedPage::Kind kind, int picture, std::string memory = {})
{
    CPublishReport report;
    BuiltPage built { kind, picture, BuildPage(page, kind, picture, report, std::move(memory)), {} };
    built.diagnostics = report.Take();
    return built;
}

// Builds the pages of a run on a thread of its own, a little ahead of the
// writing, from the moment the run starts: a page's bytes rest on the
// document alone, so the pages are built while the plan looks at the file
// system, and then while the pages before them are written. Pages are still
// written one by one in order, and what building a page found is told only
// when that page is written, so a run that stops at a page tells nothing of
// the pages after it.
//
// Every page the document could give is built, in the order of the plan:
// the gallery page, the all-images page when named, then a slide page for
// each entry. The plan leaves out the slide page of an entry listed again
// later; its bytes are built and dropped.
class PageBuildAhead
{
public:
    explicit PageBuildAhead(const CPageInfo& page) : m_page(page)
    {
        try {
            m_worker = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had (the user's limit on processes reached,
            // say): each page is built when it is asked for instead.
        }
    }
    ~PageBuildAhead()
    {
        if (!m_worker.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
    PageBuildAhead(const PageBuildAhead&) = delete;
    PageBuildAhead& operator=(const PageBuildAhead&) = delete;

    // The planned page, once built.
    BuiltPage Take(const PlannedPage& planned)
    {
        if (!m_worker.joinable())
            return BuildWithDiagnostics(m_page, planned.kind, planned.picture);
        for (;;) {
            if (m_taken.empty()) {
                // Every page built so far is taken over at once, and the
                // memory of the pages written is handed back with it: one
                // lock a batch, not one a page.
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_ready.empty() || m_failure || m_built; });
                if (m_ready.empty() && m_failure)
                    std::rethrow_exception(m_failure);
                // Every page the plan can ask for is built: running out
                // would be a fault here, not a reason to wait for ever.
                if (m_ready.empty())
                    throw std::logic_error("publishing asked for a page that was not built");
                m_taken.swap(m_ready);
                if (m_spare.empty())
                    m_spare.swap(m_written);
                lock.unlock();
                m_changed.notify_all();
            }
            BuiltPage built = std::move(m_taken.front());
            m_taken.pop_front();
            if (built.kind == planned.kind && built.picture == planned.picture)
                return built;
        }
    }

    // The memory of a page that was written, for a page yet to be built:
    // memory freed on another thread than the one that took it costs a
    // lock the builder holds most of the time.
    void GiveBack(std::string bytes)
    {
        if (m_worker.joinable() && m_written.size() < kAhead)
            m_written.push_back(std::move(bytes));
    }

private:
    // Pages handed over at a time, and at most this many built and waiting:
    // enough to keep the writing busy, little memory.
    static constexpr std::size_t kBatch = 16;
    static constexpr std::size_t kAhead = 128;

    void Run()
    {
        try {
            using Kind = PlannedPage::Kind;
            std::vector<std::pair<Kind, int>> order { { Kind::gallery, -1 } };
            if (!m_page.m_strBigHtmlFile.empty())
                order.emplace_back(Kind::allImages, -1);
            const int pictures = m_page.GetPictureCount();
            order.reserve(order.size() + static_cast<std::size_t>(pictures));
            for (int i = 0; i < pictures; ++i)
                order.emplace_back(Kind::slide, i);

            std::vector<BuiltPage> batch;
            std::vector<std::string> memory; // of pages written, to build into
            for (std::size_t i = 0; i < order.size();) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_stop || m_ready.size() + kBatch <= kAhead; });
                    if (m_stop)
                        return;
                    if (memory.empty())
                        memory.swap(m_spare);
                }
                for (const std::size_t end = std::min(i + kBatch, order.size()); i < end; ++i) {
                    std::string room;
                    if (!memory.empty()) {
                        room = std::move(memory.back());
                        memory.pop_back();
                    }
                    batch.push_back(BuildWithDiagnostics(m_page, order[i].first, order[i].second, std::move(room)));
                }
                {
                    const std::lock_guard lock(m_mutex);
                    for (BuiltPage& built : batch)
                        m_ready.push_back(std::move(built));
                }
                batch.clear();
                m_changed.notify_all();
            }
            {
                const std::lock_guard lock(m_mutex);
                m_built = true;
            }
            m_changed.notify_all();
        } catch (...) {
            {
                const std::lock_guard lock(m_mutex);
                m_failure = std::current_exception();
            }
            m_changed.notify_all();
        }
    }

    const CPageInfo& m_page;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<BuiltPage> m_ready;
    std::deque<BuiltPage> m_taken; // by the writing, which alone uses it
    std::vector<std::string> m_written; // memory of pages written; the writing's alone
    std::vector<std::string> m_spare;   // memory handed to the builder
    std::exception_ptr m_failure;
    bool m_built = false; // every page is in m_ready or was taken
    bool m_stop = false;
    std::thread m_worker; // last: started once everything it uses is there
};

// What stands at a page's path, looked at before the page is written.
struct PageOnDisk
{
    bool holdsBytes = false;        // exactly the page's bytes: nothing to write
    std::optional<FileStamp> file;  // the regular file there, when it could be read
};

// Reads the file at the page's path when it is there. A file that cannot be
// read counts as different: writing it anew is always right.
PageOnDisk LookAtPage(const PlannedPage& planned, const std::string& bytes)
{
    PageOnDisk disk;
    if (planned.existing != PlannedPage::Existing::regularFile)
        return disk;
    const int fd = ::open(planned.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return disk;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        disk.file = StampOf(st);
        if (static_cast<std::uint64_t>(st.st_size) == bytes.size()) {
            // The buffer lives from page to page: pages are alike in size.
            thread_local std::string held;
            held.resize(bytes.size());
            std::size_t got = 0;
            while (got < held.size()) {
                const ssize_t n = ::read(fd, held.data() + got, held.size() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            disk.holdsBytes = got == bytes.size() && held == bytes;
        }
    }
    ::close(fd);
    return disk;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A page the user made read-only is not replaced, though its folder would
// allow it: the file's own permissions say it is not to be written.
void CheckWritable(const PlannedPage& planned, const PageOnDisk& disk)
{
    if (disk.file && !CFile::MayWrite(planned.path, disk.file->mode))
        throw CFileException(CFileException::accessDenied, planned.path, EACCES);
}

// What writing the page would run into, found without writing: a folder
// that is missing or closed to us, or a name too long for it.
void ProbeWrite(const PlannedPage& planned, const PageOnDisk& disk)
{
    CheckWritable(planned, disk);
    const std::string folder = FolderOf(planned.path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw CFileException::FromErrno(errno, planned.path);
    const long maxName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const auto slash = planned.path.rfind('/');
    const std::size_t nameLength = slash == std::string::npos ? planned.path.size() : planned.path.size() - slash - 1;
    if (maxName > 0 && nameLength > static_cast<std::size_t>(maxName))
        throw CFileException::FromErrno(ENAMETOOLONG, planned.path);
}

// Writes the page; with stamp, also says what the page's file is now (an
// empty stamp when that cannot be told). Pages come folder by folder: a
// new one is made from its folder, kept at hand.
void WritePage(const PlannedPage& planned, const PageOnDisk& disk, const std::string& bytes, FileStamp* stamp,
               FolderAtHand& folders)
{
    // A page where nothing stood is created in place: there is no old page
    // to keep whole. Something that appeared there meanwhile is replaced
    // like any page.
    if (planned.existing == PlannedPage::Existing::none) {
        struct stat written {};
        const auto [folder, name] = folders.Reach(planned.path);
        if (CFile::WriteNewFile(planned.path, bytes.data(), bytes.size(), stamp ? &written : nullptr, folder, name)) {
            if (stamp)
                *stamp = StampOf(written);
            return;
        }
    }
    CheckWritable(planned, disk);
    CFileReplacement replacement(planned.path, {},
                                 disk.file ? std::optional<unsigned>(disk.file->mode) : std::nullopt);
    replacement.File().Write(bytes.data(), bytes.size());
    // Pages are made again from the document at will: not worth a flush
    // to the device each.
    replacement.Commit(false);
    // The rename changes the file's times; its status is read after it.
    if (stamp)
        *stamp = StampOfPath(planned.path).value_or(FileStamp {});
}

std::string Cause(const CFileException& e)
{
    if (e.m_lOsError != 0)
        return std::strerror(e.m_lOsError);
    return CFileException::MessageFor(e.m_cause, e.m_strFileName);
}

ProduceStatus StatusOf(const std::vector<Diagnostic>& diagnostics)
{
    ProduceStatus status = ProduceStatus::ok;
    for (const Diagnostic& d : diagnostics) {
        switch (d.kind) {
        case DiagnosticKind::incomplete:
            return ProduceStatus::incomplete;
        case DiagnosticKind::conflict:
            return ProduceStatus::refused;
        case DiagnosticKind::fileError:
            return ProduceStatus::fileError;
        case DiagnosticKind::missingInput:
        case DiagnosticKind::missingThumbnail:
        case DiagnosticKind::noCommonFolder:
            status = ProduceStatus::warnings;
            break;
        }
    }
    return status;
}

bool IsError(ProduceStatus status)
{
    return status != ProduceStatus::ok && status != ProduceStatus::warnings;
}

// After a run that wrote: a record of it when it published every page and
// its findings can be checked again cheaply, or else no record at all, so
// that no older one outlives the pages it described.
void KeepRecord(const std::string& file, bool wanted, std::string inputs, const PlanBasis& basis,
                const std::vector<PlannedPage>& pages, const std::vector<FileStamp>& stamps,
                const std::vector<Diagnostic>& warnings)
{
    bool stamped = wanted && stamps.size() == pages.size();
    for (std::size_t i = 0; stamped && i < stamps.size(); ++i)
        stamped = stamps[i].inode != 0;
    PublishRecord record;
    if (stamped) {
        record.folders.reserve(basis.folders.size());
        for (const std::string& folder : basis.folders)
            record.folders.push_back(FolderStateOf(folder));
    }
    if (!stamped || !KeepsFineTimes(record.folders)) {
        ::unlink(file.c_str());
        return;
    }
    record.inputs = std::move(inputs);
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
std::optional<ProduceResult> AnswerFromRecord(const CPageInfo& page, const std::string& file,
                                              const std::string& inputs)
{
    // The inputs and the folders are checked before the pages are read.
    const std::optional<PublishRecord> record = PublishRecord::Load(file, [&](const PublishRecord& head) {
        if (head.inputs != inputs)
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
    FolderAtHand folders;
    std::string path;
    for (const PublishRecord::Page& recorded : record->pages) {
        if (!PathOfPage(page, recorded.kind, recorded.picture, path))
            return std::nullopt;
        const std::optional<FileStamp> now = folders.StampOf(path);
        if (!now || *now != recorded.stamp || !S_ISREG(now->mode))
            return std::nullopt;
        if (recorded.stamp.changed >= record->taken) {
            const PlannedPage planned { recorded.kind, recorded.picture, path, PlannedPage::Existing::regularFile };
            CPublishReport scratch;
            if (!LookAtPage(planned, BuildPage(page, planned.kind, planned.picture, scratch)).holdsBytes)
                return std::nullopt;
        }
    }
    ProduceResult result;
    result.pagesUnchanged = static_cast<int>(record->pages.size());
    result.fromRecord = true;
    result.diagnostics = record->warnings;
    result.status = StatusOf(result.diagnostics);
    return result;
}

} // namespace

ProduceResult ProduceHtml(const CPageInfo& page, const PublishOptions& options)
{
    ProduceResult result;
    if (!HasRequiredPaths(page)) {
        result.status = ProduceStatus::incomplete;
        result.diagnostics.push_back({ DiagnosticKind::incomplete, {}, "a required page field is empty",
                                       "Not All File Information Is Complete" });
        return result;
    }

    const bool recording = !options.recordFile.empty();
    std::string inputs;
    if (recording) {
        inputs = PublishInputs(page, options.documentPath);
        if (std::optional<ProduceResult> known = AnswerFromRecord(page, options.recordFile, inputs))
            return *known;
    }

    PageBuildAhead built(page);
    CPublishReport report;
    PlanBasis basis;
    std::vector<PlannedPage> pages = PlanPublishing(page, options.documentPath, report, &basis);
    for (const Diagnostic& d : report.Items()) {
        if (d.kind == DiagnosticKind::conflict) {
            result.diagnostics = report.Take();
            result.status = ProduceStatus::refused;
            return result;
        }
    }

    // Only a run that writes keeps a record: a check leaves things as they are.
    const bool keep = recording && !options.checkOnly && basis.exact;
    std::vector<FileStamp> stamps;
    if (keep)
        stamps.reserve(pages.size());
    FolderAtHand folders;
    const PlannedPage* current = nullptr;
    try {
        for (const PlannedPage& planned : pages) {
            current = &planned;
            BuiltPage next = built.Take(planned);
            for (Diagnostic& d : next.diagnostics)
                report.Add(std::move(d));
            const std::string& bytes = next.bytes;
            const PageOnDisk disk = LookAtPage(planned, bytes);
            if (disk.holdsBytes) {
                ++result.pagesUnchanged;
                if (keep)
                    stamps.push_back(*disk.file);
                continue;
            }
            if (options.checkOnly)
                ProbeWrite(planned, disk);
            else
                WritePage(planned, disk, bytes, keep ? &stamps.emplace_back() : nullptr, folders);
            ++result.pagesWritten;
            built.GiveBack(std::move(next.bytes));
        }
    } catch (const CFileException& e) {
        const std::string cause = Cause(e);
        report.Add({ DiagnosticKind::fileError, { current->path }, cause,
                     "Failed to create all HTML files.\nCannot create " + current->path + ": " + cause });
    }
    result.diagnostics = report.Take();
    result.status = StatusOf(result.diagnostics);
    if (recording && !options.checkOnly)
        KeepRecord(options.recordFile, keep && !IsError(result.status), std::move(inputs), basis, pages, stamps,
                   result.diagnostics);
    return result;
}

std::vector<std::string> MissingRequiredFields(const CPageInfo& page)
{
    const std::pair<const std::string*, const char*> fields[] = {
        { &page.m_strHtmlFile, "HTML File" },
        { &page.m_strStyleSheet, "Stylesheet" },
        { &page.m_strLeftIcon, "Left icon" },
        { &page.m_strRightIcon, "Right icon" },
        { &page.m_strHomeIcon, "Home icon" },
    };
    std::vector<std::string> missing;
    for (const auto& [value, label] : fields)
        if (value->empty())
            missing.emplace_back(label);
    return missing;
}

std::string PublishSummary(const CPageInfo& page, const ProduceResult& result, bool checkOnly)
{
    const int total = result.pagesWritten + result.pagesUnchanged;
    return std::string(checkOnly ? "Would publish " : "Published ") + std::to_string(total) +
           (total == 1 ? " page (" : " pages (") + std::to_string(result.pagesUnchanged) + " unchanged) to " +
           page.m_strHtmlFile;
}
