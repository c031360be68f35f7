// Thumbnails of thousands of small photographs, run again and again on more
// threads than there are cores, with the image module loaded at run time as
// the release programs load it. Built with the sanitizers, where any
// finding (a heap block written after it was freed, a double free) ends
// the run; a crash that strikes one run in a few shows up here.
//
// Such a crash came from liborc, whose code memory libvips uses for the
// vector code of a thumbnail's reductions: it is compiled when a picture's
// pipeline is built and freed when the pipeline is dropped, and liborc
// corrupts its lists when one thread frees while another compiles or
// frees. Heap corruption strikes by chance; the probe loaded before
// libvips (VectorCodeProbe.cpp) sees every overlap of those calls, which
// the image module must never let happen. The module makes vector code on
// machines of few cores only; LUMIGROVE_VECTOR_CODE (on or off) says which
// way this run takes, and ctest runs both.

#include "imaging/ThumbnailMaker.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <algorithm>
#include <dlfcn.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using vips::VImage;
namespace fs = std::filesystem;

namespace {

// The kinds of picture a gallery holds, each taking its own way through
// the image library: plain JPEG, JPEG with a colour profile (converted to
// sRGB), JPEG turned by its orientation, PNG with transparency, WebP.
std::vector<std::string> MakeSources(const TempDir& dir)
{
    std::vector<std::string> sources;
    const auto photo = [](double red) {
        VImage image = VImage::black(320, 213, VImage::option()->set("bands", 3))
                           .new_from_image(std::vector<double> { red, 90, 200 })
                           .copy_memory();
        image.draw_rect(std::vector<double> { 250, 250, 10 }, 10, 10, 120, 80, VImage::option()->set("fill", true));
        return image;
    };
    const auto save = [&](const VImage& image, const std::string& name) {
        sources.push_back(dir / name);
        image.write_to_file(sources.back().c_str());
    };
    save(photo(10), "plain.jpg");
    save(photo(60).icc_transform("srgb"), "profile.jpg");
    VImage turned = photo(110).copy();
    turned.set(VIPS_META_ORIENTATION, 6);
    save(turned, "turned.jpg");
    save(photo(160).bandjoin_const({ 128 }), "alpha.png");
    save(photo(210), "photo.webp");
    return sources;
}

} // namespace

TEST(ThumbnailStress, ThousandsOfPhotosOnMoreThreadsThanCoresAgainAndAgain)
{
    ASSERT_EQ(VIPS_INIT("imaging_stress"), 0);
    const char* module = std::getenv("LUMIGROVE_IMAGE_MODULE");
    ASSERT_TRUE(module && *module) << "the stress test runs the module loaded at run time";
    using Count = int (*)();
    const auto vectorCodeCalls = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "lumigrove_vector_code_calls"));
    const auto vectorCodeOverlaps = reinterpret_cast<Count>(::dlsym(RTLD_DEFAULT, "lumigrove_vector_code_overlaps"));
    ASSERT_TRUE(vectorCodeCalls && vectorCodeOverlaps) << "the stress test runs with the vector code probe preloaded";
    const char* vectorChoice = std::getenv("LUMIGROVE_VECTOR_CODE");
    ASSERT_TRUE(vectorChoice && (std::string(vectorChoice) == "on" || std::string(vectorChoice) == "off"))
        << "the stress test is told which way the module takes";
    const bool vectorCode = std::string(vectorChoice) == "on";

    TempDir dir;
    const std::vector<std::string> sources = MakeSources(dir);
    constexpr int kFolders = 20;
    constexpr int kPerFolder = 100;
    std::vector<std::string> pictures;
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = dir.path() / ("folder " + std::to_string(f));
        fs::create_directory(folder);
        for (int p = 0; p < kPerFolder; ++p) {
            const std::string& source = sources[static_cast<std::size_t>(p) % sources.size()];
            const fs::path picture = folder / ("p" + std::to_string(p) + fs::path(source).extension().string());
            fs::copy_file(source, picture);
            pictures.push_back(picture.string());
        }
    }
    // A few that cannot be read, so failures are told from many threads at once.
    std::vector<std::string> broken;
    for (int f = 0; f < kFolders; ++f) {
        broken.push_back((dir.path() / ("folder " + std::to_string(f)) / "broken.jpg").string());
        WriteFileBytes(broken.back(), ReadFileBytes(sources[0]).substr(0, 400));
        pictures.push_back(broken.back());
    }

    ThumbnailOptions options;
    options.mode = ThumbnailOptions::Mode::force;
    options.threads = 4 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ThumbnailResult result = MakeThumbnails(pictures, options);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.made, kFolders * kPerFolder);
        ASSERT_EQ(result.failed.size(), broken.size());
        for (std::size_t i = 0; i < broken.size(); ++i)
            EXPECT_EQ(result.failed[i].picture, broken[i]);
    }

    // With vector code, every picture compiled and freed some, and never
    // two at once; without, none was made at all.
    if (vectorCode) {
        EXPECT_GE(vectorCodeCalls(), 3 * kFolders * kPerFolder);
    } else {
        EXPECT_EQ(vectorCodeCalls(), 0);
    }
    EXPECT_EQ(vectorCodeOverlaps(), 0);

    // Stopped part of the way through, from the progress callback, while
    // every thread is busy: what was made is whole, nothing half-made stays.
    std::atomic<bool> cancel = false;
    const ThumbnailResult stopped = MakeThumbnails(
        pictures, options, [&](int done, int total) { cancel = cancel || done > total / 3; }, &cancel);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.made, kFolders * kPerFolder);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}
