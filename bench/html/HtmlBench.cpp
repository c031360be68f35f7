// Publishing a gallery of 10,000 pictures, against baselines that put the
// same bytes into the same files with the least work a program can do.
//
// The folder the gallery is made in comes from LUMIGROVE_BENCH_DIR (default:
// the system's temporary folder), so the same run can be made on a disk file
// system and on tmpfs; the file system's type is shown beside every result.
// Every benchmark uses real time; the CPU column beside it is the time the
// whole process spent on the processor, in the program and in the kernel for
// it, on all its threads (publishing builds pages on a thread of its own).
//
// Pages are built whole in memory and written with one call, so the
// baselines write each file with one call too; writing line by line is no
// longer a cost anything pays.

#include "framework/LocalDate.h"
#include "model/PageInfo.h"
#include "html/PathRules.h"
#include "site/PublishPages.h"
#include "site/PublishPlan.h"
#include "html/PublishReport.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kPicturesPerFolder = 100;

// Two footer dates a day apart. Every page published on one differs from its
// page published on the other, in a few bytes and not in length, as when a
// document is published again the next day: each run finds the pages there,
// of the right size, and must read them to see they differ.
constexpr LocalDate kDates[2] = { { 1, 3, 2024 }, { 2, 3, 2024 } };
int g_date = 0;

std::string BenchBase()
{
    if (const char* dir = std::getenv("LUMIGROVE_BENCH_DIR"); dir && *dir)
        return dir;
    return std::filesystem::temp_directory_path().string();
}

std::string FileSystemName(const std::string& path)
{
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return std::string("unknown (") + std::strerror(errno) + ")";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
        return "ext4"; // ext2 and ext3 share the magic number
    case 0x01021994:
        return "tmpfs";
    case 0x58465342:
        return "xfs";
    case 0x9123683E:
        return "btrfs";
    case 0x794C7630:
        return "overlayfs";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(fs.f_type));
        return text;
    }
    }
}

// A fresh folder under the benchmark folder, removed afterwards.
class BenchFolder
{
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::path(BenchBase()) / "lumigrove-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder under " + BenchBase() + ": " + std::strerror(errno));
        m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A document of 10,000 pictures in 100 folders, with every picture,
// thumbnail, icon and the style sheet on disk, so that publishing has
// nothing to warn about; and the bytes of every page on each footer date.
struct Gallery
{
    BenchFolder root;
    CPageInfo page;
    std::vector<std::string> pages;        // in the order they are published
    std::vector<std::string> bytes[2];     // of each page, on each date
    std::int64_t totalBytes = 0;           // of all pages on one date
    int held = -1;                         // the date whose pages are on disk; -1 none
    // Where publishing keeps its record, as the programs keep theirs in the
    // user's cache folder.
    std::string record = root / "publish.record";

    Gallery()
    {
        const std::string web = root / "Web";
        std::filesystem::create_directories(web + "/icons");
        page.m_strHtmlFile = web + "/index.html";
        page.m_strBigHtmlFile = web + "/all.html";
        page.m_strStyleSheet = web + "/style.css";
        page.m_strTitle = "Ten thousand pictures";
        page.m_strIntroduction = "Everything we shot this year.";
        page.m_strLeftIcon = web + "/icons/left.gif";
        page.m_strHomeIcon = web + "/icons/home.gif";
        page.m_strRightIcon = web + "/icons/right.gif";
        WriteFileBytes(page.m_strStyleSheet, "BODY { color: black }\n");
        for (const std::string* icon : { &page.m_strLeftIcon, &page.m_strHomeIcon, &page.m_strRightIcon })
            WriteFileBytes(*icon, "GIF89a");
        char name[64];
        for (int f = 0; f < kFolders; ++f) {
            std::snprintf(name, sizeof name, "/album%03d", f);
            const std::string folder = web + name;
            std::filesystem::create_directories(folder);
            for (int p = 0; p < kPicturesPerFolder; ++p) {
                auto picture = std::make_unique<CPictureInfo>();
                std::snprintf(name, sizeof name, "/img_%05d.jpg", f * kPicturesPerFolder + p);
                picture->m_strFileName = folder + name;
                if (p % 4 != 0)
                    picture->m_strCaption = "Picture " + std::to_string(f * kPicturesPerFolder + p);
                WriteFileBytes(picture->m_strFileName, "\xFF\xD8\xFF\xE0 picture");
                WriteFileBytes(ThumbnailFile(picture->m_strFileName), "\xFF\xD8\xFF\xE0 thumbnail");
                page.m_pictures.push_back(std::move(picture));
            }
        }
        pages = { page.m_strHtmlFile, page.m_strBigHtmlFile };
        for (const auto& picture : page.m_pictures)
            pages.push_back(SlidePageFile(picture->m_strFileName));

        SetLocalDateSource([] { return kDates[g_date]; });
        // Publish on each date to learn the bytes the baselines write.
        for (int date = 0; date < 2; ++date) {
            g_date = date;
            const PublishResult result = PublishPages(page);
            if (result.status != PublishStatus::ok || result.written != PageCount())
                throw std::runtime_error("publishing the benchmark gallery failed");
            held = date;
            for (const auto& path : pages)
                bytes[date].push_back(ReadFileBytes(path));
        }
        for (const auto& text : bytes[0])
            totalBytes += static_cast<std::int64_t>(text.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (bytes[0][i] == bytes[1][i] || bytes[0][i].size() != bytes[1][i].size())
                throw std::runtime_error("the two dates do not give pages of one length that differ: " + pages[i]);
        }
    }

    int PageCount() const { return static_cast<int>(pages.size()); }
};

std::unique_ptr<Gallery> g_gallery;

// The gallery, made on first use; null, with the benchmark skipped, when it
// cannot be made.
Gallery* TheGallery(benchmark::State& state)
{
    if (!g_gallery) {
        try {
            g_gallery = std::make_unique<Gallery>();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return nullptr;
        }
    }
    state.SetLabel(FileSystemName(g_gallery->root / "Web"));
    return g_gallery.get();
}

void SetCounters(benchmark::State& state, const Gallery& gallery)
{
    state.SetBytesProcessed(state.iterations() * gallery.totalBytes);
    state.counters["pages"] = gallery.PageCount();
}

// Publishes on date; the whole run must be clean and every page must be
// written (or, with unchanged, left alone). Otherwise skips the benchmark and
// says why.
// An unchanged run must be answered from the record of the last run, or not,
// as fromRecord says (either, when it says nothing).
bool Publish(benchmark::State& state, Gallery& gallery, int date, bool unchanged,
             std::optional<bool> fromRecord = false, bool withRecord = true)
{
    g_date = date;
    const PublishResult result = PublishPages(gallery.page, { "", false, withRecord ? gallery.record : "" });
    const int pages = gallery.PageCount();
    const bool counted = unchanged ? result.written == 0 && result.unchanged == pages &&
                                         (!fromRecord || result.fromRecord == *fromRecord)
                                   : result.written == pages && result.unchanged == 0;
    if (result.status != PublishStatus::ok || !counted) {
        const std::string why = "status " + std::to_string(static_cast<int>(result.status)) + ", " +
                                std::to_string(result.written) + " written, " +
                                std::to_string(result.unchanged) + " unchanged of " + std::to_string(pages) +
                                (result.diagnostics.empty() ? std::string() : ": " + result.diagnostics[0].text);
        state.SkipWithError(why.c_str());
        gallery.held = -1;
        return false;
    }
    gallery.held = date;
    return true;
}

// Brings the pages of some date onto the disk, untimed.
bool EnsurePages(benchmark::State& state, Gallery& gallery)
{
    return gallery.held >= 0 || Publish(state, gallery, 0, false);
}

// Creates or truncates each page's file, writes the bytes of date with one
// call and closes it: what putting these files on disk costs at the least.
bool WritePlainly(benchmark::State& state, Gallery& gallery, int date)
{
    const auto& bytes = gallery.bytes[date];
    for (std::size_t i = 0; i < gallery.pages.size(); ++i) {
        const int fd = ::open(gallery.pages[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const ssize_t written = fd >= 0 ? ::write(fd, bytes[i].data(), bytes[i].size()) : -1;
        const bool closed = fd >= 0 && ::close(fd) == 0;
        if (written != static_cast<ssize_t>(bytes[i].size()) || !closed) {
            state.SkipWithError(("writing " + gallery.pages[i] + " failed: " + std::strerror(errno)).c_str());
            gallery.held = -1;
            return false;
        }
    }
    gallery.held = date;
    return true;
}

// Writes each page's bytes of date to a new file beside it with one call,
// closes it and renames it over the page: the least that replacing a page
// whole costs, whatever a publisher does besides.
bool ReplacePlainly(benchmark::State& state, Gallery& gallery, int date)
{
    const auto& bytes = gallery.bytes[date];
    for (std::size_t i = 0; i < gallery.pages.size(); ++i) {
        const std::string& page = gallery.pages[i];
        const auto slash = page.rfind('/');
        const std::string temporary = page.substr(0, slash + 1) + "." + page.substr(slash + 1) + ".new";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const ssize_t written = fd >= 0 ? ::write(fd, bytes[i].data(), bytes[i].size()) : -1;
        const bool closed = fd >= 0 && ::close(fd) == 0;
        if (written != static_cast<ssize_t>(bytes[i].size()) || !closed ||
            ::rename(temporary.c_str(), page.c_str()) != 0) {
            state.SkipWithError(("replacing " + page + " failed: " + std::strerror(errno)).c_str());
            ::unlink(temporary.c_str());
            gallery.held = -1;
            return false;
        }
    }
    gallery.held = date;
    return true;
}

void RemovePages(const Gallery& gallery)
{
    for (const auto& path : gallery.pages)
        ::unlink(path.c_str());
}

// Waits until the gallery's file system has stored everything written to
// it. Run untimed before each timed run, so that the run meets its old pages
// on the disk, as a publish the next day does, and does not wait for the
// writing of the run before it.
void Settle(const Gallery& gallery)
{
    const std::string folder = gallery.root / "Web";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::syncfs(fd);
        ::close(fd);
    }
}

// Before each timed run: the pages gone (when fresh) and the disk settled.
void Prepare(benchmark::State& state, Gallery& gallery, bool fresh)
{
    state.PauseTiming();
    if (fresh) {
        RemovePages(gallery);
        gallery.held = -1;
    }
    Settle(gallery);
    state.ResumeTiming();
}

// Publishing again after the document changed: every page is there, is
// read, differs and is replaced.
void BM_PublishChanged(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery || !EnsurePages(state, *gallery))
        return;
    for (auto _ : state) {
        Prepare(state, *gallery, false);
        if (!Publish(state, *gallery, 1 - gallery->held, false))
            break;
    }
    SetCounters(state, *gallery);
}

// The baseline of BM_PublishChanged: the same files, there already,
// truncated and written with the same bytes.
void BM_WriteSameFilesOverOld(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery || !EnsurePages(state, *gallery))
        return;
    for (auto _ : state) {
        Prepare(state, *gallery, false);
        if (!WritePlainly(state, *gallery, 1 - gallery->held))
            break;
    }
    SetCounters(state, *gallery);
}

// Not a limit, but what BM_PublishChanged cannot do without: the same files
// replaced whole through a new file and a rename, as publishing replaces
// them, with nothing else.
void BM_ReplaceSameFilesByRename(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery || !EnsurePages(state, *gallery))
        return;
    for (auto _ : state) {
        Prepare(state, *gallery, false);
        if (!ReplacePlainly(state, *gallery, 1 - gallery->held))
            break;
    }
    SetCounters(state, *gallery);
}

// Publishing for the first time: no page is there yet. The pages are
// removed between runs, untimed.
void BM_PublishFirst(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery)
        return;
    for (auto _ : state) {
        Prepare(state, *gallery, true);
        if (!Publish(state, *gallery, 0, false))
            break;
    }
    SetCounters(state, *gallery);
}

// The baseline of BM_PublishFirst: the same files created in the same
// folders, none there before.
void BM_WriteSameFilesNew(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery)
        return;
    for (auto _ : state) {
        Prepare(state, *gallery, true);
        if (!WritePlainly(state, *gallery, 0))
            break;
    }
    SetCounters(state, *gallery);
}

// Publishing a document again that has not changed since it was last
// published: the record of that run still holds, and answers.
void BM_PublishUnchanged(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery || !EnsurePages(state, *gallery))
        return;
    const int date = gallery->held;
    // The pages may have been written by a baseline since: one run, untimed,
    // finds them unchanged and records so, as the last publish would have.
    if (!Publish(state, *gallery, date, true, std::nullopt))
        return;
    Settle(*gallery);
    for (auto _ : state) {
        if (!Publish(state, *gallery, date, true, true))
            break;
    }
    SetCounters(state, *gallery);
}

// Not a limit: the same without a record (it was lost, or the pages were
// touched since): every page is built, read, found to hold its bytes and
// left alone.
void BM_PublishUnchangedUnrecorded(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery || !EnsurePages(state, *gallery))
        return;
    const int date = gallery->held;
    Settle(*gallery);
    for (auto _ : state) {
        if (!Publish(state, *gallery, date, true, false, false))
            break;
    }
    SetCounters(state, *gallery);
}

// The plan alone, which every run makes before its first write: every
// folder of the gallery listed, every input and page looked up. Argument 1:
// the pages are on disk, as when publishing again; 0: none is there yet.
void BM_Plan(benchmark::State& state)
{
    Gallery* gallery = TheGallery(state);
    if (!gallery)
        return;
    const bool pagesThere = state.range(0) != 0;
    if (pagesThere && !EnsurePages(state, *gallery))
        return;
    if (!pagesThere) {
        RemovePages(*gallery);
        gallery->held = -1;
    }
    Settle(*gallery);
    for (auto _ : state) {
        CPublishReport report;
        const std::vector<PlannedPage> planned = PlanPublishing(gallery->page, std::string(), report);
        const auto expected = pagesThere ? PlannedPage::Existing::regularFile : PlannedPage::Existing::none;
        if (!report.Items().empty() || planned.size() != gallery->pages.size() ||
            planned.back().path != gallery->pages.back() || planned.back().existing != expected) {
            state.SkipWithError(report.Items().empty() ? "the plan does not list every page as it stands"
                                                       : report.Items()[0].text.c_str());
            break;
        }
        benchmark::DoNotOptimize(planned.data());
    }
    state.counters["pages"] = gallery->PageCount();
}

} // namespace

BENCHMARK(BM_Plan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PublishChanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteSameFilesOverOld)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReplaceSameFilesByRename)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PublishFirst)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteSameFilesNew)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PublishUnchanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PublishUnchangedUnrecorded)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string base = BenchBase();
    benchmark::AddCustomContext("bench_dir", base);
    benchmark::AddCustomContext("file_system", FileSystemName(base));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_gallery.reset();
    return 0;
}
