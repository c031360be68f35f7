#include "site/PageBuild.h"

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileReplacement.h"
#include "framework/Paths.h"
#include "framework/WorkThreads.h"
#include "html/AllImagesPage.h"
#include "html/GalleryPage.h"
#include "html/HtmlWriter.h"
#include "html/SlidePage.h"
#include "model/PageInfo.h"
#include "site/PublishRecord.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
} // namespace

class PageBuildAhead
{
public:
    PageBuildAhead(const CPageInfo& page, const std::vector<PlannedPage>* only) : m_page(page)
    {
        // Without a thread (one thread asked for, or none to be had):
        // each page is built when it is asked for instead.
        if (!m_builder.Start())
            return;
        using Kind = PlannedPage::Kind;
        if (only) {
            m_order.reserve(only->size());
            for (const PlannedPage& planned : *only)
                m_order.emplace_back(planned.kind, planned.picture);
            // Nothing to build: each page asked for (none) is built then.
            if (m_order.empty())
                return;
            while (m_queued < kAhead / kBatch && QueueBatch()) {
            }
            return;
        }
        m_order.emplace_back(Kind::gallery, -1);
        if (!m_page.m_strBigHtmlFile.empty())
            m_order.emplace_back(Kind::allImages, -1);
        const int pictures = m_page.GetPictureCount();
        m_order.reserve(m_order.size() + static_cast<std::size_t>(pictures));
        for (int i = 0; i < pictures; ++i)
            m_order.emplace_back(Kind::slide, i);
        while (m_queued < kAhead / kBatch && QueueBatch()) {
        }
    }
    PageBuildAhead(const PageBuildAhead&) = delete;
    PageBuildAhead& operator=(const PageBuildAhead&) = delete;

    // The planned page, once built.
    BuiltPage Take(const PlannedPage& planned)
    {
        if (m_order.empty())
            return BuildWithDiagnostics(m_page, planned.kind, planned.picture);
        for (;;) {
            if (!m_frontBuilt) {
                // Every page the plan can ask for is built: running out
                // would be a fault here, not a reason to wait for ever.
                if (m_queued == 0)
                    throw std::logic_error("publishing asked for a page that was not built");
                const Batch& batch = m_batches[m_front];
                batch.built.wait(false, std::memory_order_acquire);
                if (batch.failure)
                    std::rethrow_exception(batch.failure);
                m_frontBuilt = true;
                m_taken = 0;
            }
            Batch& batch = m_batches[m_front];
            if (m_taken == batch.pages.size()) {
                // Batches taken whole make room for the next, which get the
                // memory of the pages written since to build into. They are
                // queued kAhead pages at a time: the builder wakes once for
                // them all, not once a batch.
                m_front = (m_front + 1) % kBatches;
                --m_queued;
                m_frontBuilt = false;
                if (m_queued <= kBatches / 2)
                    while (m_queued < kBatches && QueueBatch()) {
                    }
                continue;
            }
            BuiltPage& built = batch.pages[m_taken++];
            if (built.kind == planned.kind && built.picture == planned.picture)
                return std::move(built);
        }
    }

    // The memory of a page that was written, for a page yet to be built:
    // memory freed on another thread than the one that took it costs a
    // lock the builder holds most of the time.
    void GiveBack(std::string bytes)
    {
        if (!m_order.empty() && m_written.size() < kAhead)
            m_written.push_back(std::move(bytes));
    }

private:
    // Pages built at a time, and queued to be built at a time, at most
    // twice that many built and waiting: enough to keep the writing busy,
    // little memory.
    static constexpr std::size_t kBatch = 16;
    static constexpr std::size_t kAhead = 128;
    static constexpr std::size_t kBatches = 2 * kAhead / kBatch;

    // Pages built together and handed over at once: one wait a batch, not
    // one a page. A batch's place is used again for a later one, never
    // freed while the builder may still be telling that it is built.
    struct Batch
    {
        std::vector<std::string> memory; // of pages written, to build into
        std::vector<BuiltPage> pages;
        std::exception_ptr failure;
        std::atomic<bool> built { false };
    };

    // Queues the next pages of m_order to be built; false when none is left.
    bool QueueBatch()
    {
        if (m_next == m_order.size())
            return false;
        Batch& batch = m_batches[(m_front + m_queued) % kBatches];
        ++m_queued;
        batch.pages.clear();
        batch.failure = nullptr;
        batch.built.store(false, std::memory_order_relaxed);
        const std::size_t begin = m_next;
        m_next = std::min(m_next + kBatch, m_order.size());
        const std::size_t spare = std::min(m_written.size(), kBatch);
        batch.memory.assign(std::make_move_iterator(m_written.end() - static_cast<std::ptrdiff_t>(spare)),
                            std::make_move_iterator(m_written.end()));
        m_written.resize(m_written.size() - spare);
        m_builder.Queue([this, &batch, begin, end = m_next] {
            try {
                batch.pages.reserve(end - begin);
                for (std::size_t i = begin; i < end; ++i) {
                    std::string room;
                    if (!batch.memory.empty()) {
                        room = std::move(batch.memory.back());
                        batch.memory.pop_back();
                    }
                    batch.pages.push_back(BuildWithDiagnostics(m_page, m_order[i].first, m_order[i].second, std::move(room)));
                }
            } catch (...) {
                batch.failure = std::current_exception();
            }
            batch.built.store(true, std::memory_order_release);
            batch.built.notify_one();
        });
        return true;
    }

    const CPageInfo& m_page;
    // Every page to build, in order; empty when each is built as it is asked for.
    std::vector<std::pair<PlannedPage::Kind, int>> m_order;
    std::size_t m_next = 0; // the first of m_order in no batch yet
    std::array<Batch, kBatches> m_batches; // a ring, in order from m_front
    std::size_t m_front = 0; // the batch being taken, or waited for
    std::size_t m_queued = 0; // batches from m_front on, built or to be
    bool m_frontBuilt = false; // the front batch was waited for, and is the writing's alone
    std::size_t m_taken = 0; // of the front batch's pages
    std::vector<std::string> m_written; // memory of pages written
    CWorkQueue m_builder; // last: stopped before what its tasks use goes
};

namespace {

// New pages are finished, given their names, their status taken for the
// record and then closed, on a thread of their own while the next pages
// are written: for a large gallery those calls are a good part of the
// writing's time. A page counts as written once it is finished, so the
// writing asks before each page whether one failed, and waits for every
// page to be finished before it replaces a file that was there, or ends.
// The pages it began meanwhile after one that failed never get their
// names, so nothing after the first failure is touched.
class NewPageFinisher
{
public:
    // With stamps (one a page of the plan), each finished page's status goes
    // into its place there.
    // notice, when set, is told of each page before it takes its name.
    NewPageFinisher(std::vector<FileStamp>* stamps, const NamingNotice& notice) : m_stamps(stamps), m_notice(notice) {}
    ~NewPageFinisher()
    {
        // A run left by an exception still finishes the pages it added, as
        // a run that ends on its own does: none is left half made.
        try {
            Wait();
        } catch (...) {
        }
    }
    NewPageFinisher(const NewPageFinisher&) = delete;
    NewPageFinisher& operator=(const NewPageFinisher&) = delete;

    // The new file of the plan's page, begun (CFile::StartNewFile), to finish.
    void Add(CFile file, std::size_t page)
    {
        m_batch.push_back({ std::move(file), page });
        // Handed over a batch at a time, not a page at a time; without a
        // thread, each page is finished at once.
        if (m_batch.size() == kBatch || !m_finisher.Start())
            Hand();
    }

    // Whether a page failed to finish; cheap enough to ask before each page.
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }

    // Waits until every page added is finished: the first of them that
    // failed, if any, and why (Failure).
    std::optional<std::size_t> Wait()
    {
        if (!m_batch.empty())
            Hand();
        m_finisher.Drain();
        return m_failedPage;
    }
    std::exception_ptr Failure() const { return m_failure; }

private:
    struct Pending
    {
        CFile file;
        std::size_t page;
    };
    static constexpr std::size_t kBatch = 32;
    // Every page waiting holds a file open: a bounded few batches.
    static constexpr std::size_t kBatchesAhead = 8;

    void Hand()
    {
        m_finisher.Queue([this, batch = std::move(m_batch)]() mutable {
            for (Pending& pending : batch)
                Finish(pending);
        });
        m_batch.clear();
    }

    // Pages come in order, one thread at a time: the first failure met is
    // the first in the plan.
    void Finish(Pending& pending)
    {
        // The pages after one that failed are dropped unnamed: the run
        // stops at the first failure, and their paths keep what they held.
        if (m_failedPage) {
            pending.file.Abort();
            return;
        }
        try {
            struct stat written {};
            // Something that came to stand at the page's path since the
            // plan looked is replaced, as a page that was there would be.
            // Pages come folder by folder: each is named from its folder,
            // kept at hand.
            const std::string& path = pending.file.GetFilePath();
            const auto [folder, name] = m_folders.Reach(path);
            if (m_notice)
                m_notice(path, pending.file.GetIdentity());
            pending.file.FinishNewFile(m_stamps ? &written : nullptr, CFile::Placing::createOrReplace, folder, name);
            if (m_stamps)
                (*m_stamps)[pending.page] = StampOf(written);
        } catch (...) {
            if (!m_failedPage) {
                m_failedPage = pending.page;
                m_failure = std::current_exception();
                m_failed.store(true, std::memory_order_release);
            }
        }
    }

    std::vector<FileStamp>* m_stamps;
    const NamingNotice& m_notice;
    FolderAtHand m_folders; // the finishing's alone
    // Read by the writing only once Wait has seen every page finished.
    std::optional<std::size_t> m_failedPage;
    std::exception_ptr m_failure;
    std::atomic<bool> m_failed { false };
    std::vector<Pending> m_batch; // added and not yet handed over; the writing's alone
    CWorkQueue m_finisher { 1, kBatchesAhead }; // last: stopped before what its tasks use goes
};

// What stands at a page's path, looked at before the page is written.
struct PageOnDisk
{
    bool holdsBytes = false;        // exactly the page's bytes: nothing to write
    std::optional<FileStamp> file;  // the regular file there, when it could be read
};

// Reads the file at the page's path when it is there. A file that cannot be
// read counts as different: writing it anew is always right. With counts,
// a page opened to be compared counts as read back.
PageOnDisk LookAtPage(const PlannedPage& planned, const std::string& bytes, PublishResult* counts = nullptr)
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
        if (counts)
            ++counts->readBack; // read unless its size tells it apart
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
    const std::string folder = CFile::FolderOf(planned.path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw CFileException::FromErrno(errno, planned.path);
    const long maxName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameLength = FileNameOf(planned.path).size();
    if (maxName > 0 && nameLength > static_cast<std::size_t>(maxName))
        throw CFileException::FromErrno(ENAMETOOLONG, planned.path);
}

// Begins a page where nothing stood: its file is made without a name, so
// that a run stopped at any point leaves no part of a page at the page's
// name, and its bytes written; file is left open, to be named and finished.
// Pages come folder by folder: a new one is made from its folder, kept at
// hand. False when the page replaces a file that is there.
bool StartNewPage(const PlannedPage& planned, const std::string& bytes, FolderAtHand& folders, CFile& file)
{
    if (planned.existing != PlannedPage::Existing::none)
        return false;
    file.StartNewFile(planned.path, bytes.data(), bytes.size(), folders.Reach(planned.path).first);
    return true;
}

// Replaces what stands at the page's path with the page, whole or not at
// all; with stamp, also says what the page's file is now (an empty stamp
// when that cannot be told).
void ReplacePage(const PlannedPage& planned, const PageOnDisk& disk, const std::string& bytes, FileStamp* stamp,
                 const NamingNotice& notice)
{
    CheckWritable(planned, disk);
    const std::optional<unsigned> mode = disk.file ? std::optional<unsigned>(disk.file->mode) : std::nullopt;
    for (int attempt = 1;; ++attempt) {
        try {
            CFileReplacement replacement(planned.path, CFileReplacement::kNewFileTag, mode);
            replacement.File().Write(bytes.data(), bytes.size());
            if (notice)
                notice(planned.path, replacement.File().GetIdentity());
            // Pages are made again from the document at will: not worth a
            // flush to the device each.
            replacement.Commit(false);
            break;
        } catch (const CFileException& e) {
            // A run started beside this one sweeps what it takes for killed
            // runs' temporaries, this page's among them: it is written again.
            const bool swept = e.m_lOsError == ENOENT && ::access(CFile::FolderOf(planned.path).c_str(), F_OK) == 0;
            if (!swept || attempt == 3)
                throw;
        }
    }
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

} // namespace

PageWriting::PageWriting(const CPageInfo& page, const std::vector<PlannedPage>* only)
    : m_ahead(std::make_unique<PageBuildAhead>(page, only))
{
}

PageWriting::~PageWriting() = default;

void PageWriting::Write(const std::vector<PlannedPage>& pages, const PageWriteOptions& options,
                        CPublishReport& report, PublishResult& result)
{
    FolderAtHand folders;
    NewPageFinisher finisher(options.stamps, options.beforeNaming);
    // Each new page not known to be finished, with the run's counts and
    // report as they stood when it was written: what a failure to finish
    // it takes the run back to.
    struct Unfinished
    {
        std::size_t page;
        int written;
        int unchanged;
        std::size_t reported;
    };
    std::vector<Unfinished> unfinished;
    const PlannedPage* current = nullptr; // the page the run stopped at
    std::string cause;
    try {
        for (std::size_t at = 0; at < pages.size() && !finisher.Failed(); ++at) {
            const PlannedPage& planned = pages[at];
            current = &planned;
            BuiltPage next = m_ahead->Take(planned);
            ++result.built;
            for (Diagnostic& d : next.diagnostics)
                report.Add(std::move(d));
            const std::string& bytes = next.bytes;
            const PageOnDisk disk = LookAtPage(planned, bytes, &result);
            if (disk.holdsBytes) {
                ++result.unchanged;
                if (options.stamps)
                    (*options.stamps)[at] = *disk.file;
                continue;
            }
            CFile file;
            if (options.checkOnly) {
                ProbeWrite(planned, disk);
            } else if (StartNewPage(planned, bytes, folders, file)) {
                unfinished.push_back({ at, result.written, result.unchanged, report.Items().size() });
                finisher.Add(std::move(file), at);
            } else {
                // A file that was there cannot be put back: every page
                // before it must be finished before it is replaced.
                if (finisher.Wait())
                    break;
                unfinished.clear();
                ReplacePage(planned, disk, bytes, options.stamps ? &(*options.stamps)[at] : nullptr, options.beforeNaming);
            }
            ++result.written;
            m_ahead->GiveBack(std::move(next.bytes));
        }
        current = nullptr;
    } catch (const CFileException& e) {
        cause = Cause(e);
    }
    if (const std::optional<std::size_t> first = finisher.Wait()) {
        // The run stops at the first page that failed to finish; the new
        // pages begun after it were dropped.
        const auto from = std::find_if(unfinished.begin(), unfinished.end(),
                                       [&](const Unfinished& u) { return u.page == *first; });
        result.written = from->written;
        result.unchanged = from->unchanged;
        report.Rewind(from->reported);
        current = &pages[*first];
        try {
            std::rethrow_exception(finisher.Failure());
        } catch (const CFileException& e) {
            cause = Cause(e);
        }
    }
    if (current)
        report.Add({ DiagnosticKind::fileError, { current->path }, cause,
                     "Failed to create all HTML files.\nCannot create " + current->path + ": " + cause });
}

bool PageHoldsItsBytes(const CPageInfo& page, const PlannedPage& planned, PublishResult* counts)
{
    CPublishReport scratch;
    if (counts)
        ++counts->built;
    return LookAtPage(planned, BuildPage(page, planned.kind, planned.picture, scratch), counts).holdsBytes;
}
