#include "File.h"
#include "PageInfo.h"
#include "PathRules.h"
#include "ProduceHtml.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFolders = 100;
constexpr int kPicturesPerFolder = 100;

// A document of 10,000 pictures in 100 folders under one temporary folder,
// and the bytes of every page it publishes.
struct Gallery
{
    TempDir root;
    CPageInfo page;
    std::vector<std::pair<std::string, std::string>> files; // path, bytes

    Gallery()
    {
        const std::string web = root / "Web";
        page.m_strHtmlFile = web + "/index.html";
        page.m_strBigHtmlFile = web + "/all.html";
        page.m_strStyleSheet = web + "/style.css";
        page.m_strTitle = "Ten thousand pictures";
        page.m_strIntroduction = "Everything we shot this year.";
        page.m_strLeftIcon = web + "/icons/left.gif";
        page.m_strHomeIcon = web + "/icons/home.gif";
        page.m_strRightIcon = web + "/icons/right.gif";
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
                page.m_pictures.push_back(std::move(picture));
            }
        }

        // Publish once to learn the bytes the baseline writes.
        if (ProduceHtml(page).status != ProduceStatus::ok)
            throw std::runtime_error("publishing the benchmark gallery failed");
        std::vector<std::string> paths { page.m_strHtmlFile, page.m_strBigHtmlFile };
        for (const auto& picture : page.m_pictures)
            paths.push_back(SlidePageFile(picture->m_strFileName));
        for (auto& path : paths) {
            std::string bytes = ReadFileBytes(path);
            files.emplace_back(std::move(path), std::move(bytes));
        }
    }
};

Gallery& TheGallery()
{
    static Gallery gallery;
    return gallery;
}

void SetCounters(benchmark::State& state, const Gallery& gallery)
{
    std::int64_t bytes = 0;
    for (const auto& file : gallery.files)
        bytes += static_cast<std::int64_t>(file.second.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = static_cast<double>(gallery.files.size());
}

void BM_ProduceHtml(benchmark::State& state)
{
    Gallery& gallery = TheGallery();
    for (auto _ : state) {
        const ProduceResult result = ProduceHtml(gallery.page);
        if (result.status != ProduceStatus::ok ||
            result.pagesWritten != static_cast<int>(gallery.files.size())) {
            state.SkipWithError("publishing failed");
            break;
        }
    }
    SetCounters(state, gallery);
}

// The same files with the same bytes, each created, written in one call and
// closed through the same file class.
void BM_SameBytesOneWritePerFile(benchmark::State& state)
{
    Gallery& gallery = TheGallery();
    for (auto _ : state) {
        for (const auto& [path, bytes] : gallery.files) {
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            file.Write(bytes.data(), bytes.size());
            file.Close();
        }
    }
    SetCounters(state, gallery);
}

// The same files and bytes, one write per line but without any page logic:
// the least that writing line by line costs on this file system.
void BM_SameBytesOneWritePerLine(benchmark::State& state)
{
    Gallery& gallery = TheGallery();
    for (auto _ : state) {
        for (const auto& [path, bytes] : gallery.files) {
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            for (std::size_t start = 0; start < bytes.size();) {
                const std::size_t end = bytes.find('\n', start) + 1;
                file.Write(bytes.data() + start, end - start);
                start = end;
            }
            file.Close();
        }
    }
    SetCounters(state, gallery);
}

} // namespace

BENCHMARK(BM_ProduceHtml)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SameBytesOneWritePerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SameBytesOneWritePerLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
