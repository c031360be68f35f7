// The document core on a 100,000-picture gallery, each measurement next to
// the plainest code that does the same work, so the overhead of the
// framework shows as a ratio:
//   sort:  SortPictures             vs std::stable_sort of the same strings
//   load:  OnOpenDocument from disk vs parsing the same bytes from memory
//          (into plain strings, and into the document's own records)
//   save:  OnSaveDocument           vs writing the same bytes with one write
//          (the save flushes the file to the device before it replaces the
//          old one; the one-write baseline is given with and without that)
//
// Files go to $LUMIGROVE_BENCH_DIR, or to the system's temporary folder.
// The machine's speed drifts; compare ratios from one run with interleaved
// repetitions:
//   core_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "doc/LumigroveDoc.h"
#include "framework/UiServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictures = 100000;

struct Picture
{
    std::string path;
    std::string caption;
};

// Paths as a photo folder tree gives them: a few dozen folders, camera
// file names, some duplicates; about half the pictures have a caption.
const std::vector<Picture>& RandomPictures()
{
    static const std::vector<Picture> pictures = [] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> folder(0, 39), number(0, 99999), coin(0, 1);
        std::vector<Picture> out;
        out.reserve(kPictures);
        for (int i = 0; i < kPictures; ++i) {
            char name[96];
            std::snprintf(name, sizeof name, "/home/user/Pictures/%s %02d/IMG_%05d.jpg",
                          coin(random) ? "Holiday" : "holiday", folder(random), number(random));
            out.push_back({ name, coin(random) ? "Caption number " + std::to_string(i) : std::string() });
        }
        return out;
    }();
    return pictures;
}

std::unique_ptr<CLumigroveDoc> MakeDocument()
{
    auto doc = std::make_unique<CLumigroveDoc>();
    doc->SetHtmlFile("/home/user/Web/index.html");
    doc->SetStyleSheet("/home/user/Web/style.css");
    doc->SetPageTitle("A hundred thousand pictures");
    doc->SetIcons("/home/user/Web/l.gif", "/home/user/Web/r.gif", "/home/user/Web/h.gif");
    doc->SetBigHtmlFile("/home/user/Web/all.html");
    int i = 0;
    for (const Picture& p : RandomPictures()) {
        doc->AddPicture(p.path);
        doc->SetPictureCaption(i++, p.caption);
    }
    return doc;
}

std::string BenchFolder()
{
    const char* configured = std::getenv("LUMIGROVE_BENCH_DIR");
    return configured ? configured : std::filesystem::temp_directory_path().string();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string g_savedPath;

// A saved 100,000-picture document and its bytes, made once.
struct SavedDocument
{
    std::string path;
    std::string bytes;
};

const SavedDocument& Saved()
{
    static const SavedDocument saved = [] {
        SavedDocument s;
        s.path = BenchFolder() + "/core_bench_" + std::to_string(::getpid()) + ".lgf";
        auto doc = MakeDocument();
        if (!doc->OnSaveDocument(s.path))
            throw std::runtime_error("cannot save the benchmark document");
        g_savedPath = s.path;
        s.bytes = ReadAll(s.path);
        return s;
    }();
    return saved;
}

// ---------------------------------------------------------------- sort

void BM_SortPictures(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = MakeDocument();
        state.ResumeTiming();
        doc->SortPictures(state.range(0) != 0);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_SortPictures)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StableSortStrings(benchmark::State& state)
{
    const bool ascending = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> paths;
        paths.reserve(kPictures);
        for (const Picture& p : RandomPictures())
            paths.push_back(p.path);
        state.ResumeTiming();
        if (ascending)
            std::stable_sort(paths.begin(), paths.end());
        else
            std::stable_sort(paths.begin(), paths.end(), std::greater<>());
        benchmark::DoNotOptimize(paths.data());
        state.PauseTiming();
        paths = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_StableSortStrings)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- load

void BM_OpenDocument(benchmark::State& state)
{
    const SavedDocument& saved = Saved();
    for (auto _ : state) {
        auto doc = std::make_unique<CLumigroveDoc>();
        if (!doc->OnOpenDocument(saved.path) || doc->GetPictureCount() != kPictures)
            state.SkipWithError("open failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(saved.bytes.size()));
}
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond);

// The least a reader of these bytes must do: walk the prefixes and copy
// every string out. Knows only the forms the program writes.
struct MemoryReader
{
    const unsigned char* p;
    const unsigned char* end;

    void Need(std::size_t n) const
    {
        if (static_cast<std::size_t>(end - p) < n)
            throw std::runtime_error("end of data");
    }
    unsigned Byte()
    {
        Need(1);
        return *p++;
    }
    unsigned Word()
    {
        Need(2);
        const unsigned v = p[0] | (p[1] << 8);
        p += 2;
        return v;
    }
    std::uint32_t DWord()
    {
        Need(4);
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    std::string String()
    {
        std::size_t n = Byte();
        if (n == 0xFF) {
            n = Word();
            if (n == 0xFFFF)
                n = DWord();
        }
        Need(n);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
};

// Walks the bytes and hands each picture's two strings to add, which keeps
// them in whatever shape the caller measures.
template <class Pictures, class Add>
void ParseDocumentBytes(const std::string& bytes, std::string (&fields)[8], Pictures& pictures, Add add)
{
    MemoryReader in { reinterpret_cast<const unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() };
    in.p += 15; // the page class record
    for (std::string& field : fields)
        field = in.String();
    std::size_t count = in.Word();
    if (count == 0xFFFF)
        count = in.DWord();
    pictures.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (in.Word() == 0xFFFF) { // the picture class record
            in.Word();
            const unsigned length = in.Word();
            in.Need(length);
            in.p += length;
        }
        std::string path = in.String();
        add(pictures, std::move(path), in.String());
    }
}

std::string CutAtZero(std::string s)
{
    if (const auto zero = s.find('\0'); zero != std::string::npos)
        s.resize(zero);
    return s;
}

struct ParsedDocument
{
    std::string fields[8];
    std::vector<Picture> pictures;
    std::vector<std::unique_ptr<CPictureInfo>> records;
};

// Arg 0: the strings only, into a vector of plain structs.
// Arg 1: the document's own shape, one record per picture: the least any reader of
// this model must do, so what is left of the gap is the framework's.
void BM_ParseFromMemory(benchmark::State& state)
{
    const std::string& bytes = Saved().bytes;
    const bool records = state.range(0) != 0;
    for (auto _ : state) {
        auto doc = std::make_unique<ParsedDocument>();
        std::size_t parsed;
        if (records) {
            // The document's own shape: one heap record per picture, each
            // string cut at a zero byte as the format wants.
            ParseDocumentBytes(bytes, doc->fields, doc->records, [](auto& v, std::string&& path, std::string&& caption) {
                auto record = std::make_unique<CPictureInfo>();
                record->m_strFileName = CutAtZero(std::move(path));
                record->m_strCaption = CutAtZero(std::move(caption));
                v.push_back(std::move(record));
            });
            parsed = doc->records.size();
        } else {
            ParseDocumentBytes(bytes, doc->fields, doc->pictures, [](auto& v, std::string&& path, std::string&& caption) {
                v.push_back({ std::move(path), std::move(caption) });
            });
            parsed = doc->pictures.size();
        }
        if (parsed != kPictures)
            state.SkipWithError("parse failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- save

void BM_SaveDocument(benchmark::State& state)
{
    const std::string path = BenchFolder() + "/core_bench_save_" + std::to_string(::getpid()) + ".lgf";
    auto doc = MakeDocument();
    for (auto _ : state) {
        if (!doc->OnSaveDocument(path))
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Saved().bytes.size()));
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond);

// Arg 0: one write and close. Arg 1: the same into a temporary, flushed to
// the device and renamed over the target, as a safe save must.
void BM_WriteOnce(benchmark::State& state)
{
    const std::string& bytes = Saved().bytes;
    const bool safe = state.range(0) != 0;
    const std::string path = BenchFolder() + "/core_bench_write_" + std::to_string(::getpid()) + ".lgf";
    const std::string temp = path + ".tmp";
    for (auto _ : state) {
        const std::string& target = safe ? temp : path;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write failed");
        if (safe && ::fsync(fd) != 0)
            state.SkipWithError("fsync failed");
        ::close(fd);
        if (safe && std::rename(temp.c_str(), path.c_str()) != 0)
            state.SkipWithError("rename failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    std::remove(path.c_str());
}
BENCHMARK(BM_WriteOnce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The saved document is removed when the run ends.
struct CleanUp
{
    ~CleanUp()
    {
        if (!g_savedPath.empty())
            std::remove(g_savedPath.c_str());
    }
} g_cleanUp;

} // namespace

BENCHMARK_MAIN();
