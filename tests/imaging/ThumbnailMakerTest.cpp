#include "imaging/ThumbnailMaker.h"

#include "imaging/Cores.h"

#include "FaultPlan.h"
#include "PhotoFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <vips/vips8>
#include <zlib.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

using vips::VImage;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class Thumbnails : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("imaging_tests"), 0); }

    TempDir dir;
};

// width x height, blue, with the top-left quarter red.
VImage Marked(int width, int height)
{
    VImage image = VImage::black(width, height, VImage::option()->set("bands", 3))
                       .new_from_image(std::vector<double>{0, 0, 255})
                       .copy_memory();
    image.draw_rect(std::vector<double>{255, 0, 0}, 0, 0, width / 2, height / 2,
                    VImage::option()->set("fill", true));
    return image;
}

// Random colours: files of some size, so cutting one short cuts into its
// pixels.
VImage Noise(int width, int height)
{
    const auto band = [=] {
        return VImage::gaussnoise(width, height, VImage::option()->set("mean", 128.0)->set("sigma", 40.0));
    };
    return VImage::bandjoin({band(), band(), band()})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void Save(const VImage& image, const std::string& path)
{
    image.write_to_file(path.c_str());
}

// What a written thumbnail holds, read from its bytes (so any file name
// works).
struct Decoded
{
    int width = 0;
    int height = 0;
    int bands = 0;
    VipsBandFormat format = VIPS_FORMAT_NOTSET;
    std::vector<std::string> metadata; // of those a thumbnail must not carry
    std::function<std::vector<double>(int x, int y)> pixel;
};

Decoded Decode(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "").copy_memory();
    Decoded d;
    d.width = image.width();
    d.height = image.height();
    d.bands = image.bands();
    d.format = image.format();
    for (const char* field : {"orientation", "exif-data", "xmp-data", "iptc-data", "icc-profile-data"})
        if (image.get_typeof(field) != 0)
            d.metadata.push_back(field);
    d.pixel = [image](int x, int y) { return image.getpoint(x, y); };
    return d;
}

bool IsRed(const std::vector<double>& p)
{
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

bool IsBlue(const std::vector<double>& p)
{
    return p[0] < 60 && p[1] < 60 && p[2] > 200;
}

std::string Magic(const std::string& path)
{
    return ReadFileBytes(path).substr(0, 12);
}

const std::string kJpegMagic = "\xFF\xD8\xFF";
const std::string kPngMagic = "\x89PNG\r\n\x1A\n";

bool IsWebp(const std::string& magic)
{
    return magic.size() == 12 && magic.starts_with("RIFF") && magic.substr(8) == "WEBP";
}

struct timespec ModifiedAt(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void SetModified(const std::string& path, std::time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Returns once a file changed now gets a later change time than path's:
// file times move in clock ticks of a few milliseconds.
void WaitForLaterChangeTime(const std::string& path)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string probe = path + ".probe";
    for (;;) {
        WriteFileBytes(probe, "tick");
        struct stat now {};
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        if (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            break;
    }
    fs::remove(probe);
}

// Hidden names in the folder: a thumbnail is written to a temporary named
// ".tn_NAME...", which no failed or cancelled run may leave behind.
std::vector<std::string> Leftovers(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries(dir.path()))
        if (name.starts_with("."))
            names.push_back(name);
    return names;
}

// The work is sized by the processors it may run on, not by the machine's:
// a thread pinned to one of them counts one.
TEST(UsableCores, AreThoseTheThreadMayRunOn)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    int first = 0;
    while (!CPU_ISSET(first, &mine))
        ++first;
    int pinned = -1;
    unsigned counted = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        pinned = ::sched_setaffinity(0, sizeof one, &one);
        counted = UsableCores();
    }).join();
    ASSERT_EQ(pinned, 0);
    EXPECT_EQ(counted, 1u);
}

TEST_F(Thumbnails, EveryExifOrientationGivesAnUprightThumbnail)
{
    // How the picture is stored for each orientation tag: the inverse of
    // what the tag tells a viewer to do.
    const VImage upright = Marked(120, 80);
    const std::vector<std::pair<int, VImage>> stored = {
        {1, upright},
        {2, upright.fliphor()},
        {3, upright.rot180()},
        {4, upright.flipver()},
        {5, upright.rot90().fliphor()}, // transposed
        {6, upright.rot270()},
        {7, upright.rot90().flipver()}, // transversed
        {8, upright.rot90()},
    };
    std::vector<std::string> pictures;
    for (const auto& [orientation, image] : stored) {
        VImage tagged = image.copy();
        tagged.set("orientation", orientation);
        pictures.push_back(dir / ("o" + std::to_string(orientation) + ".jpg"));
        Save(tagged, pictures.back());
    }

    ThumbnailOptions options;
    options.size = 60;
    const ThumbnailResult result = MakeThumbnails(pictures, options);
    EXPECT_EQ(result.made, 8);
    EXPECT_TRUE(result.failed.empty());

    for (const auto& [orientation, image] : stored) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const Decoded thumb = Decode(dir / ("tn_o" + std::to_string(orientation) + ".jpg"));
        EXPECT_EQ(thumb.width, 60);
        EXPECT_EQ(thumb.height, 40);
        EXPECT_TRUE(IsRed(thumb.pixel(15, 10)));
        EXPECT_TRUE(IsBlue(thumb.pixel(45, 10)));
        EXPECT_TRUE(IsBlue(thumb.pixel(15, 30)));
        EXPECT_TRUE(IsBlue(thumb.pixel(45, 30)));
        EXPECT_EQ(thumb.metadata, std::vector<std::string>{});
    }
}

TEST_F(Thumbnails, KeepTheFormatAndFitTheLongestEdge)
{
    struct Case
    {
        std::string name;
        VImage image;
        std::function<bool(const std::string& magic)> format;
        int width, height;
    };
    const auto jpeg = [](const std::string& m) { return m.starts_with(kJpegMagic); };
    const auto png = [](const std::string& m) { return m.starts_with(kPngMagic); };
    const std::vector<Case> cases = {
        {"landscape.jpg", Noise(300, 200), jpeg, 60, 40},
        {"portrait.png", Noise(200, 300), png, 40, 60},
        {"small.webp", Noise(30, 20), IsWebp, 30, 20}, // never enlarged
        {"SHOUTING.JPEG", Noise(90, 90), jpeg, 60, 60},
        {"name [1] with spaces.png", Noise(120, 30), png, 60, 15},
    };
    std::vector<std::string> pictures;
    for (const Case& c : cases) {
        pictures.push_back(dir / c.name);
        Save(c.image, pictures.back());
    }

    ThumbnailOptions options;
    options.size = 60;
    const ThumbnailResult result = MakeThumbnails(pictures, options);
    EXPECT_EQ(result.made, static_cast<int>(cases.size()));
    EXPECT_TRUE(result.failed.empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string thumbnail = dir / ("tn_" + c.name);
        EXPECT_TRUE(c.format(Magic(thumbnail)));
        const Decoded thumb = Decode(thumbnail);
        EXPECT_EQ(thumb.width, c.width);
        EXPECT_EQ(thumb.height, c.height);
    }
}

TEST_F(Thumbnails, AreConvertedToEightBitSrgb)
{
    // Red in the wider P3 space has other numbers; read as sRGB without
    // its profile it would look dull.
    const VImage red = VImage::black(64, 64, VImage::option()->set("bands", 3))
                           .new_from_image(std::vector<double>{255, 0, 0})
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    Save(red.icc_transform("p3", VImage::option()->set("input_profile", "srgb")), dir / "p3.jpg");
    // Sixteen-bit grey.
    Save(VImage::grey(64, 32).linear(65535.0, 0.0).cast(VIPS_FORMAT_USHORT).copy(
             VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16)),
         dir / "grey16.png");

    ThumbnailOptions options;
    options.size = 32;
    const ThumbnailResult result = MakeThumbnails({dir / "p3.jpg", dir / "grey16.png"}, options);
    ASSERT_EQ(result.made, 2);

    const Decoded p3 = Decode(dir / "tn_p3.jpg");
    const std::vector<double> p = p3.pixel(16, 16); // (234, 51, 35) unconverted
    EXPECT_GT(p[0], 245);
    EXPECT_LT(p[1], 15);
    EXPECT_LT(p[2], 15);
    EXPECT_EQ(p3.metadata, std::vector<std::string>{}); // the profile went with the conversion

    const Decoded grey = Decode(dir / "tn_grey16.png");
    EXPECT_EQ(grey.bands, 3);
    EXPECT_EQ(grey.format, VIPS_FORMAT_UCHAR);
    EXPECT_EQ(grey.width, 32);
    EXPECT_EQ(grey.height, 16);
}

TEST_F(Thumbnails, ModesDecideWhichThumbnailsAreMade)
{
    using Mode = ThumbnailOptions::Mode;
    struct Case
    {
        Mode mode;
        std::vector<bool> remade; // fresh, stale, link, replaced, none
    };
    for (const Case& c : {Case{Mode::missing, {false, false, true, false, true}},
                          Case{Mode::refresh, {false, true, true, true, true}},
                          Case{Mode::force, {true, true, true, true, true}}}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)));
        // fresh: a thumbnail newer than its picture; stale: older; link: a
        // symbolic link leading nowhere, as good as no thumbnail (it is
        // replaced, never written through); replaced: a fresh thumbnail whose
        // picture was then replaced by an older file; none: no thumbnail yet.
        TempDir folder;
        const std::vector<std::string> names = {"fresh.jpg", "stale.jpg", "link.jpg", "replaced.jpg", "none.jpg"};
        const std::time_t pictureTime = std::time(nullptr) - 1000;
        std::vector<std::string> pictures;
        for (const std::string& name : names) {
            pictures.push_back(folder / name);
            Save(Noise(80, 40), pictures.back());
            SetModified(pictures.back(), pictureTime);
        }
        WriteFileBytes(folder / "tn_fresh.jpg", "fresh thumbnail");
        SetModified(folder / "tn_fresh.jpg", pictureTime + 100);
        WriteFileBytes(folder / "tn_stale.jpg", "stale thumbnail");
        SetModified(folder / "tn_stale.jpg", pictureTime - 100);
        fs::create_symlink(folder / "nowhere.jpg", folder / "tn_link.jpg");
        WriteFileBytes(folder / "tn_replaced.jpg", "replaced picture's thumbnail");
        SetModified(folder / "tn_replaced.jpg", pictureTime + 100);
        Save(Noise(80, 40), folder / "older.jpg");
        SetModified(folder / "older.jpg", pictureTime - 500);
        WaitForLaterChangeTime(folder / "tn_replaced.jpg");
        fs::rename(folder / "older.jpg", folder / "replaced.jpg");
        const auto content = [&](const std::string& thumbnail) {
            return fs::is_symlink(fs::symlink_status(thumbnail)) ? "-> " + fs::read_symlink(thumbnail).string()
                                                                 : ReadFileBytes(thumbnail);
        };
        std::vector<std::string> before;
        std::vector<struct timespec> times;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            before.push_back(content(folder / ("tn_" + names[i])));
            times.push_back(ModifiedAt(folder / ("tn_" + names[i])));
        }

        ThumbnailOptions options;
        options.size = 40;
        options.mode = c.mode;
        const ThumbnailResult result = MakeThumbnails(pictures, options);
        EXPECT_TRUE(result.failed.empty());
        const int remade = static_cast<int>(std::count(c.remade.begin(), c.remade.end(), true));
        EXPECT_EQ(result.made, remade);
        EXPECT_EQ(result.alreadyThere, static_cast<int>(names.size()) - remade);

        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string thumbnail = folder / ("tn_" + names[i]);
            SCOPED_TRACE(thumbnail);
            if (c.remade[i]) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(thumbnail)));
                EXPECT_EQ(Decode(thumbnail).width, 40);
            } else {
                EXPECT_EQ(content(thumbnail), before[i]);
                EXPECT_TRUE(SameTime(ModifiedAt(thumbnail), times[i]));
            }
        }
    }
}

// Whatever stands at a thumbnail's path and is not a file (a folder, a
// FIFO, a link to a folder) is named, in every mode: it is neither counted
// as a thumbnail there nor replaced.
TEST_F(Thumbnails, ThumbnailPathsThatAreNotFilesAreNamed)
{
    Save(Noise(60, 40), dir / "folder.jpg");
    fs::create_directory(dir / "tn_folder.jpg");
    Save(Noise(60, 40), dir / "fifo.jpg");
    ASSERT_EQ(::mkfifo((dir / "tn_fifo.jpg").c_str(), 0644), 0);
    Save(Noise(60, 40), dir / "link.jpg");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "tn_link.jpg");
    const std::vector<std::string> pictures = {dir / "folder.jpg", dir / "fifo.jpg", dir / "link.jpg"};
    using Mode = ThumbnailOptions::Mode;
    for (const Mode mode : {Mode::missing, Mode::refresh, Mode::force}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
        ThumbnailOptions options;
        options.mode = mode;
        const ThumbnailResult result = MakeThumbnails(pictures, options);
        EXPECT_EQ(result.made, 0);
        EXPECT_EQ(result.alreadyThere, 0);
        ASSERT_EQ(result.failed.size(), pictures.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(result.failed[i].picture, pictures[i]);
            const std::string thumbnail = dir / ("tn_" + fs::path(pictures[i]).filename().string());
            EXPECT_EQ(result.failed[i].cause, thumbnail + " is not a file");
        }
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "tn_folder.jpg")));
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "tn_fifo.jpg")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "tn_link.jpg")));
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }
}

// Temporaries that a killed run left beside the thumbnails are swept up by
// the next run; those of a live run, and other hidden files, stay.
TEST_F(Thumbnails, LeftoversOfKilledRunsAreSweptUp)
{
    Save(Noise(60, 40), dir / "a.jpg");
    const std::string killed = dir / ".tn_a.jpg.lumigrove-Xy12Zw";
    const std::string users = dir / ".tn_a.jpg.old";
    WriteFileBytes(killed, "half a thumbnail");
    WriteFileBytes(users, "the user's");
    const HeldFile live(dir / ".tn_b.jpg.lumigrove-Ab34Cd");

    const ThumbnailResult result = MakeThumbnails({dir / "a.jpg"}, {});

    EXPECT_EQ(result.made, 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(users));
    EXPECT_EQ(Leftovers(dir).size(), 2u) << "the user's file and the live temporary";
}

// A picture refused is not touched and is named in its place among the
// failures; the others are made.
TEST_F(Thumbnails, RefusedPicturesAreNamedInTheirPlaceAndLeftAlone)
{
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Save(Noise(60, 40), dir / name);
    WriteFileBytes(dir / "tn_b.jpg", "a photo of its own");
    ThumbnailOptions options;
    options.mode = ThumbnailOptions::Mode::force;
    const ThumbnailResult result = MakeThumbnails({dir / "a.jpg", dir / "b.jpg", dir / "missing.jpg", dir / "c.jpg"},
                                                  options, {}, nullptr, {{dir / "b.jpg", "it would replace a photo"}});
    EXPECT_EQ(result.made, 2);
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.failed[0].picture, dir / "b.jpg");
    EXPECT_EQ(result.failed[0].cause, "it would replace a photo");
    EXPECT_EQ(result.failed[1].picture, dir / "missing.jpg");
    EXPECT_EQ(ReadFileBytes(dir / "tn_b.jpg"), "a photo of its own");
}

TEST_F(Thumbnails, ProgressCountsEachPictureOnceOnTheCallingThread)
{
    Save(Noise(50, 50), dir / "a.png");
    Save(Noise(50, 50), dir / "b.png");
    Save(Noise(50, 50), dir / "c.png");
    const std::vector<std::string> pictures = {dir / "a.png", dir / "b.png", dir / "a.png", dir / "c.png",
                                               dir / "b.png"};

    std::vector<std::pair<int, int>> calls;
    bool otherThread = false;
    const auto caller = std::this_thread::get_id();
    ThumbnailOptions options;
    options.size = 20;
    options.threads = 3;
    const ThumbnailResult result = MakeThumbnails(pictures, options, [&](int done, int total) {
        calls.emplace_back(done, total);
        otherThread |= std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(result.made, 3);
    EXPECT_EQ(result.alreadyThere, 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_FALSE(otherThread);
    EXPECT_FALSE(result.cancelled);
}

TEST_F(Thumbnails, UnreadablePicturesAreNamedAndTheOthersAreMade)
{
    Save(Noise(400, 300), dir / "whole.jpg");
    const std::string whole = ReadFileBytes(dir / "whole.jpg");
    WriteFileBytes(dir / "truncated.jpg", whole.substr(0, whole.size() / 3));
    WriteFileBytes(dir / "text.jpg", "not a picture at all\n");
    WriteFileBytes(dir / "strange.xyz", ReadFileBytes(dir / "whole.jpg")); // readable, but not writable as .xyz
    fs::create_directory(dir / "folder.png");
    Save(Noise(40, 40), dir / "good.png");

    struct Expected
    {
        std::string name;
        std::string inCause; // words the cause must hold
    };
    const std::vector<Expected> failing = {
        {"missing.jpg", "No such file"},
        {"truncated.jpg", "it is damaged or cut short"},
        {"text.jpg", "it is not an image Lumigrove can read"},
        {"strange.xyz", "cannot write .xyz"},
        {"folder.png", "not a file"},
    };
    std::vector<std::string> pictures = {dir / "whole.jpg"};
    for (const Expected& e : failing)
        pictures.push_back(dir / e.name);
    pictures.push_back(dir / "good.png");

    // The image library's own lines stay out of the program's output.
    ::testing::internal::CaptureStderr();
    const ThumbnailResult result = MakeThumbnails(pictures, ThumbnailOptions{});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result.made, 2);
    EXPECT_TRUE(fs::exists(dir / "tn_whole.jpg"));
    EXPECT_TRUE(fs::exists(dir / "tn_good.png"));
    ASSERT_EQ(result.failed.size(), failing.size());
    for (std::size_t i = 0; i < failing.size(); ++i) {
        SCOPED_TRACE(failing[i].name);
        EXPECT_EQ(result.failed[i].picture, dir / failing[i].name);
        EXPECT_NE(result.failed[i].cause.find(failing[i].inCause), std::string::npos) << result.failed[i].cause;
        EXPECT_EQ(result.failed[i].cause.find("Vips"), std::string::npos) << result.failed[i].cause;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ("tn_" + failing[i].name))));
    }
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

TEST_F(Thumbnails, AFailedWriteKeepsTheOldThumbnailAndLeavesNoTemporary)
{
    Save(Noise(60, 60), dir / "a.jpg");
    WriteFileBytes(dir / "tn_a.jpg", "old thumbnail");
    for (const CFile::Op op : {CFile::Op::write, CFile::Op::rename}) {
        SCOPED_TRACE(OpName(op));
        InjectFault fault(op, 1, ENOSPC);
        ThumbnailOptions options;
        options.mode = ThumbnailOptions::Mode::force;
        const ThumbnailResult result = MakeThumbnails({dir / "a.jpg"}, options);
        EXPECT_EQ(result.made, 0);
        ASSERT_EQ(result.failed.size(), 1u);
        const std::string& cause = result.failed[0].cause;
        EXPECT_NE(cause.find(dir / "tn_a.jpg"), std::string::npos) << cause;
        EXPECT_EQ(cause.find("lumigrove-thumb"), std::string::npos) << cause;
        EXPECT_EQ(ReadFileBytes(dir / "tn_a.jpg"), "old thumbnail");
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    }
}

TEST_F(Thumbnails, CancelStopsAfterThePicturesUnderWay)
{
    std::vector<std::string> pictures;
    for (int i = 0; i < 8; ++i) {
        pictures.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        Save(Noise(200, 150), pictures.back());
    }

    // Cancelled from the first progress call, or before the start; a
    // thread may finish the picture it holds.
    struct Case
    {
        const char* what;
        bool cancelFirst;
        int threads;
        int leastMade, mostMade;
    };
    for (const Case& c : {Case{"before the start", true, 2, 0, 0}, Case{"one thread", false, 1, 1, 1},
                          Case{"two threads", false, 2, 1, 2}}) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FolderEntries(dir.path()))
            if (name.starts_with("tn_"))
                fs::remove(dir / name);
        std::atomic<bool> cancel = c.cancelFirst;
        int calls = 0;
        ThumbnailOptions options;
        options.size = 50;
        options.threads = c.threads;
        const ThumbnailResult result = MakeThumbnails(
            pictures, options,
            [&](int, int) {
                ++calls;
                cancel = true;
            },
            &cancel);

        EXPECT_TRUE(result.cancelled);
        EXPECT_TRUE(result.failed.empty());
        EXPECT_EQ(result.made, calls);
        EXPECT_GE(result.made, c.leastMade);
        EXPECT_LE(result.made, c.mostMade);
        int whole = 0;
        for (const std::string& name : FolderEntries(dir.path()))
            if (name.starts_with("tn_")) {
                EXPECT_EQ(Decode(dir / name).width, 50) << name;
                ++whole;
            }
        EXPECT_EQ(whole, result.made);
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    }
}

// ------------------------------------------------------------ hostile files

// What a command run through the shell printed, standard error included;
// exit status 0 is asserted by the caller through ok.
std::string Shell(const std::string& command, bool& ok)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ok = false;
        return output;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

std::string Quoted(const std::string& path)
{
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Who took a picture, where and with what: the author's name and the
// camera's both hold the word "Sentinel".
const char* const kTellingTags = "-GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E "
                                 "-Artist='Ann Sentinel' -Make=Sentinelcam -Model='Sentinel SC-100' "
                                 "-XMP-dc:Creator='Ann Sentinel' -IPTC:By-line='Ann Sentinel' "
                                 "-PNG:Author='Ann Sentinel'";

// What exiftool finds in a file, one "[Group] Name : value" line each.
std::string ExiftoolReport(const std::string& path)
{
    bool ok = false;
    const std::string report = Shell("exiftool -a -u -G1 " + Quoted(path), ok);
    EXPECT_TRUE(ok) << report;
    return report;
}

class ThumbnailMetadata : public Thumbnails, public ::testing::WithParamInterface<const char*>
{
};

// Thumbnails go onto public web sites: no block of metadata of the picture
// may reach one, in any format, whatever its saver does with the strip
// request, nor its colour profile (the pixels are converted to sRGB).
TEST_P(ThumbnailMetadata, NoneIsLeftInTheThumbnail)
{
    const std::string suffix = GetParam();
    const std::string picture = dir / ("tagged." + suffix);
    if (!vips_foreign_find_save(picture.c_str())) {
        vips_error_clear();
        GTEST_SKIP() << "this libvips cannot write ." << suffix << " files";
    }
    // Wide-gamut colours with their profile, then the tags.
    const VImage p3 = Noise(300, 200).icc_transform("p3", VImage::option()->set("input_profile", "srgb"));
    Save(p3, picture);
    bool ok = false;
    const std::string written =
        Shell(std::string("exiftool -q -m -overwrite_original ") + kTellingTags + " " + Quoted(picture), ok);
    ASSERT_TRUE(ok) << "exiftool (scripts/install-deps.sh installs it): " << written;
    const std::string before = ExiftoolReport(picture);
    ASSERT_NE(before.find("Sentinel"), std::string::npos) << before;
    ASSERT_NE(before.find("[GPS]"), std::string::npos) << before;
    ASSERT_NE(before.find("[ICC"), std::string::npos) << before;

    ThumbnailOptions options;
    options.size = 60;
    const ThumbnailResult result = MakeThumbnails({picture}, options);
    ASSERT_EQ(result.made, 1) << (result.failed.empty() ? "" : result.failed[0].cause);

    const std::string thumbnail = dir / ("tn_tagged." + suffix);
    const std::string after = ExiftoolReport(thumbnail);
    EXPECT_EQ(after.find("Sentinel"), std::string::npos) << after;
    EXPECT_EQ(after.find("[GPS]"), std::string::npos) << after;
    EXPECT_EQ(after.find("[XMP"), std::string::npos) << after;
    EXPECT_EQ(after.find("[IPTC]"), std::string::npos) << after;
    EXPECT_EQ(after.find("[ICC"), std::string::npos) << after;
    // No EXIF block at all, not even one a saver made up of its own (a TIFF's
    // first IFD is the picture itself, not a block of metadata).
    EXPECT_EQ(after.find("[ExifIFD]"), std::string::npos) << after;
    if (suffix != "tif") {
        EXPECT_EQ(after.find("[IFD0]"), std::string::npos) << after;
    }
    EXPECT_EQ(ReadFileBytes(thumbnail).find("Sentinel"), std::string::npos);
    EXPECT_EQ(Decode(thumbnail).width, 60);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ThumbnailMetadata, ::testing::Values("jpg", "png", "webp", "tif", "heic", "avif"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

void AppendBigEndian(std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A black PNG made without an encoder, as a hostile one would be: its raw
// rows are all zero bytes (filter "none", black), and zero bytes compress
// to one block that is said again and again, so hundreds of megapixels
// take a fraction of a second and a few hundred kilobytes.
std::string BlackPng(std::uint32_t width, std::uint32_t height, int channels, bool interlaced)
{
    // The length of the raw data: a filter byte and the samples of each
    // row, in the seven passes of Adam7 when interlaced.
    std::uint64_t raw = 0;
    const auto addRows = [&](std::uint64_t columns, std::uint64_t rows) {
        if (columns > 0 && rows > 0)
            raw += rows * (1 + columns * static_cast<std::uint64_t>(channels));
    };
    if (interlaced) {
        static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        const auto count = [](std::uint32_t size, std::uint32_t start, std::uint32_t step) {
            return size > start ? (size - start + step - 1) / step : 0;
        };
        for (const auto& pass : kPasses)
            addRows(count(width, pass[0], pass[2]), count(height, pass[1], pass[3]));
    } else {
        addRows(width, height);
    }

    // Zeros deflated on their own and flushed to a byte boundary: a block
    // that can follow any other.
    const auto deflateZeros = [](std::size_t length) {
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        std::string zeros(length, '\0');
        std::string out(deflateBound(&stream, length) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.resize(out.size() - stream.avail_out);
        deflateEnd(&stream);
        return out;
    };
    constexpr std::size_t kUnit = 1 << 20;
    std::string data = "\x78\x01"; // zlib: deflate with a 32 KB window
    const std::string unit = deflateZeros(kUnit);
    for (std::uint64_t i = 0; i < raw / kUnit; ++i)
        data += unit;
    if (raw % kUnit != 0)
        data += deflateZeros(raw % kUnit);
    data += std::string("\x01\x00\x00\xFF\xFF", 5); // the last block: stored, empty
    // Adler-32 of zeros: the sum of the bytes stays 1, the sum of sums
    // counts them.
    AppendBigEndian(data, static_cast<std::uint32_t>((raw % 65521) << 16 | 1));

    std::string png = "\x89PNG\r\n\x1A\n";
    const auto chunk = [&png](const std::string& type, const std::string& body) {
        AppendBigEndian(png, static_cast<std::uint32_t>(body.size()));
        const std::string typed = type + body;
        png += typed;
        const auto* bytes = reinterpret_cast<const Bytef*>(typed.data());
        AppendBigEndian(png, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(typed.size()))));
    };
    std::string header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    const char colourType = channels == 1 ? 0 : channels == 3 ? 2 : 6;
    header += std::string{8, colourType, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    chunk("IHDR", header);
    chunk("IDAT", data);
    chunk("IEND", "");
    return png;
}

// One frame of 65535 x 65535 pixels in 35 bytes: a two-colour palette and
// a single pixel of data. Decoded, the frame takes 17 GB.
const std::string kGifBomb("GIF89a\xFF\xFF\xFF\xFF\x80\x00\x00"
                           "\x00\x00\x00\xFF\xFF\xFF"
                           "\x2C\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00"
                           "\x02\x02\x44\x01\x00\x3B",
                           35);

// The most memory the process held while it lived, above what it held at
// its start: the kernel's high-water mark, set back at the start.
class PeakMemory
{
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = Read("VmRSS:");
    }
    long long Grown() const { return Read("VmHWM:") - m_start; }

private:
    static long long Read(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with(field))
                return std::stoll(line.substr(field.size())) * 1024;
        ADD_FAILURE() << field << " is not in /proc/self/status";
        return 0;
    }
    long long m_start = 0;
};

constexpr long long kMB = 1'000'000;

// A few bytes can claim a picture that takes gigabytes to decode (as these
// did, 17 and 0.3 GB, before they were refused): the header alone decides,
// so they are refused at once, on little memory, and named with the size
// they claim.
TEST_F(Thumbnails, PicturesClaimingMorePixelsThanTheLimitAreRefusedUnread)
{
    WriteFileBytes(dir / "frame.gif", kGifBomb);
    const std::string interlaced = BlackPng(16000, 16000, 1, true);
    ASSERT_LT(interlaced.size(), 300'000u);
    WriteFileBytes(dir / "interlaced.png", interlaced);
    Save(Noise(300, 200), dir / "small.jpg");

    const PeakMemory peak;
    const auto start = Clock::now();
    const ThumbnailResult result =
        MakeThumbnails({dir / "frame.gif", dir / "interlaced.png", dir / "small.jpg"}, ThumbnailOptions{});
    const auto took = Clock::now() - start;

    EXPECT_LT(took, 2s);
    EXPECT_LT(peak.Grown(), 64 * kMB);
    EXPECT_EQ(result.made, 1);
    ASSERT_EQ(result.failed.size(), 2u);
    EXPECT_EQ(result.failed[0].cause, "65535 x 65535 pixels (4295 megapixels) is more than the limit of 200 megapixels");
    EXPECT_EQ(result.failed[1].cause, "16000 x 16000 pixels (256 megapixels) is more than the limit of 200 megapixels");
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// The limit is the caller's; a picture that a decoder reads whole (here a
// progressive JPEG, which keeps two bytes for each sample, and interlaced
// PNGs) must also fit three bytes for each pixel of the limit, while one
// decoded a few lines at a time needs no more than the limit.
TEST_F(Thumbnails, LimitsFollowThePixelsAndHowThePictureIsRead)
{
    const VImage noise = Noise(1000, 1000);
    Save(noise, dir / "baseline.jpg");
    noise.jpegsave((dir / "progressive.jpg").c_str(),
                   VImage::option()->set("interlace", true)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
    noise.pngsave((dir / "interlaced-rgb.png").c_str(), VImage::option()->set("interlace", true));
    VImage::bandjoin({noise, noise[0]})
        .cast(VIPS_FORMAT_USHORT)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
        .pngsave((dir / "interlaced-rgba16.png").c_str(), VImage::option()->set("interlace", true));
    Save(Noise(1001, 1000), dir / "wider.jpg");

    struct Case
    {
        std::string name;
        std::string cause; // empty: made
    };
    const std::vector<Case> cases = {
        {"baseline.jpg", ""},
        {"progressive.jpg", "it must be read whole, which takes 6 MB here, more than the 3 MB the pixel limit allows"},
        {"interlaced-rgb.png", ""},
        {"interlaced-rgba16.png", "it must be read whole, which takes 8 MB here, more than the 3 MB the pixel limit allows"},
        {"wider.jpg", "1001 x 1000 pixels (1001000 pixels) is more than the limit of 1000000 pixels"},
    };
    std::vector<std::string> pictures;
    for (const Case& c : cases)
        pictures.push_back(dir / c.name);
    ThumbnailOptions options;
    options.maxPixels = 1'000'000;
    const ThumbnailResult result = MakeThumbnails(pictures, options);

    std::size_t failure = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cause.empty()) {
            EXPECT_TRUE(fs::exists(dir / ("tn_" + c.name)));
            continue;
        }
        ASSERT_LT(failure, result.failed.size());
        EXPECT_EQ(result.failed[failure].picture, dir / c.name);
        EXPECT_EQ(result.failed[failure].cause, c.cause);
        ++failure;
    }
    EXPECT_EQ(failure, result.failed.size());
}

// Two pictures that are read whole are not held at once when together they
// pass the budget of three bytes for each pixel of the limit: on two
// threads the second waits for the first, and the peak stays that of one.
TEST_F(Thumbnails, PicturesReadWholeWaitForEachOther)
{
    // 25 megapixels in RGBA: 100 MB each, all the budget of the limit.
    WriteFileBytes(dir / "a.png", BlackPng(5000, 5000, 4, true));
    WriteFileBytes(dir / "b.png", BlackPng(5000, 5000, 4, true));
    ThumbnailOptions options;
    options.maxPixels = 34'000'000;
    options.mode = ThumbnailOptions::Mode::force;
    std::vector<long long> grown;
    for (const int threads : {1, 1, 2}) { // the first run also warms the library up
        options.threads = threads;
        const PeakMemory peak;
        const ThumbnailResult result = MakeThumbnails({dir / "a.png", dir / "b.png"}, options);
        EXPECT_EQ(result.made, 2);
        grown.push_back(peak.Grown());
    }
    EXPECT_GT(grown[1], 90 * kMB) << "the pictures were not read whole";
    // Both held at once would add a whole picture (100 MB). A second thread
    // also brings its own heap and the buffers of its pipeline, which have
    // measured up to 60 MB more whatever the pictures do.
    EXPECT_LT(grown[2], grown[1] + 80 * kMB) << "one thread " << grown[1] << ", two " << grown[2];
}

// A cancel reaches the picture under way and stops it within moments,
// whether it is decoded a few lines at a time or read whole; it is neither
// made nor failed, and nothing is left of it.
TEST_F(Thumbnails, CancelStopsInsideThePictureUnderWay)
{
    struct Case
    {
        const char* what;
        bool interlaced;
    };
    for (const Case& c : {Case{"decoded by lines", false}, Case{"read whole", true}}) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        // 14000 x 14000 (196 megapixels) in RGB: seconds of decoding.
        const std::string picture = folder / "large.png";
        WriteFileBytes(picture, BlackPng(14000, 14000, 3, c.interlaced));

        std::atomic<bool> cancel = false;
        Clock::time_point cancelledAt;
        std::thread canceller([&] {
            std::this_thread::sleep_for(300ms);
            cancelledAt = Clock::now();
            cancel = true;
        });
        const auto start = Clock::now();
        const ThumbnailResult result = MakeThumbnails({picture}, ThumbnailOptions{}, {}, &cancel);
        const auto returned = Clock::now();
        canceller.join();

        ASSERT_GT(returned - start, 300ms) << "returned before the cancel";
        EXPECT_LT(returned - cancelledAt, 1s);
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.made, 0);
        EXPECT_TRUE(result.failed.empty()) << result.failed[0].cause;
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"large.png"});
    }
}

} // namespace

// ------------------------------------------------------------ web copies

// A picture for the web: what comes out of each kind of picture as a web
// copy, a thumbnail or an original, and when the picture's own bytes are
// what goes out.
TEST_F(Thumbnails, ImageJobsMakeWebCopiesUprightFitAndBare)
{
    struct Case
    {
        const char* name;
        int width, height;
        const char* tags;      // exiftool arguments; empty: none
        ImageJob::Kind kind;
        int size;
        bool keepMetadata;
        const char* targetSuffix;
        int wantWidth, wantHeight; // as decoded and turned upright
        bool sameBytes;  // the picture's own bytes
        bool sameFile;   // the picture itself (a second name of its file)
        bool gpsStays;
        std::string magic;
    };
    const std::string turned = std::string("-Orientation#=6 ") + kTellingTags;
    const Case cases[] = {
        { "large-turned", 4000, 3000, turned.c_str(), ImageJob::Kind::webCopy, 2048, false, "jpg", 1536, 2048, false,
          false, false, kJpegMagic },
        { "fit-bare", 1000, 667, "", ImageJob::Kind::webCopy, 2048, false, "jpg", 1000, 667, true, false, false,
          kJpegMagic },
        { "fit-tagged", 1000, 667, kTellingTags, ImageJob::Kind::webCopy, 2048, false, "jpg", 1000, 667, false, false,
          false, kJpegMagic },
        { "kept-turned", 1200, 900, turned.c_str(), ImageJob::Kind::webCopy, 600, true, "jpg", 450, 600, false, false,
          true, kJpegMagic },
        { "tiff", 800, 600, "", ImageJob::Kind::webCopy, 2048, false, "jpg", 800, 600, false, false, false, kJpegMagic },
        { "thumbnail", 1000, 667, kTellingTags, ImageJob::Kind::thumbnail, 240, false, "jpg", 240, 160, false, false,
          false, kJpegMagic },
        { "original", 1000, 667, kTellingTags, ImageJob::Kind::original, 2048, false, "jpg", 1000, 667, true, false,
          true, kJpegMagic },
    };
    const fs::path out = dir.path() / "site";
    fs::create_directory(out);
    std::vector<ImageJob> jobs;
    for (const Case& c : cases) {
        const std::string picture = dir / (std::string(c.name) + (std::string(c.name) == "tiff" ? ".tif" : ".jpg"));
        // Saved without the small EXIF block libvips writes by default.
        Marked(c.width, c.height).write_to_file((picture + "[strip]").c_str());
        if (*c.tags) {
            bool ok = false;
            const std::string said =
                Shell(std::string("exiftool -q -m -overwrite_original ") + c.tags + " " + Quoted(picture), ok);
            ASSERT_TRUE(ok) << said;
        }
        ImageJob job;
        job.source = picture;
        job.target = (out / (std::string(c.name) + "." + c.targetSuffix)).string();
        job.kind = c.kind;
        job.size = c.size;
        job.keepMetadata = c.keepMetadata;
        jobs.push_back(job);
    }
    const ImageJobsResult result = MakeImages(jobs, ImageJobOptions {});
    ASSERT_EQ(result.outcomes.size(), std::size(cases));
    EXPECT_FALSE(result.cancelled);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(result.outcomes[i].state, ImageJobOutcome::State::made) << result.outcomes[i].cause;
        const std::string& target = jobs[i].target;
        EXPECT_EQ(Magic(target).substr(0, c.magic.size()), c.magic);
        // libvips turns a picture upright by its orientation as it loads it:
        // what comes out must need no turning, so it reads the same either way.
        const VImage upright = VImage::new_from_file(target.c_str(), VImage::option()->set("autorotate", true));
        EXPECT_EQ(upright.width(), c.wantWidth);
        EXPECT_EQ(upright.height(), c.wantHeight);
        const Decoded decoded = Decode(target);
        EXPECT_EQ(decoded.width, c.wantWidth);
        EXPECT_EQ(decoded.height, c.wantHeight);
        EXPECT_EQ(ReadFileBytes(target) == ReadFileBytes(jobs[i].source), c.sameBytes);
        struct stat a {}, b {};
        ASSERT_EQ(::stat(target.c_str(), &a), 0);
        ASSERT_EQ(::stat(jobs[i].source.c_str(), &b), 0);
        EXPECT_EQ(a.st_ino == b.st_ino, c.sameFile);
        const std::string report = ExiftoolReport(target);
        EXPECT_EQ(report.find("[GPS]") != std::string::npos, c.gpsStays) << report;
        if (!c.gpsStays) {
            EXPECT_EQ(report.find("Sentinel"), std::string::npos) << report;
        }
        if (c.kind == ImageJob::Kind::webCopy && !c.keepMetadata) {
            EXPECT_TRUE(decoded.metadata.empty()) << decoded.metadata.front();
        }
        // The red quarter, stored top-left, is top-left of an unturned
        // picture and top-right of one turned by orientation 6.
        const bool turnedRight = std::string(c.tags).find("Orientation") != std::string::npos;
        EXPECT_TRUE(IsRed(upright.getpoint(turnedRight ? upright.width() * 7 / 8 : upright.width() / 8,
                                           upright.height() / 8)));
    }
    EXPECT_TRUE(Leftovers(dir).empty());
}

// What exiftool finds in a file, less the lines of the file itself and of
// exiftool (name, size, times, warnings).
std::set<std::string> ExiftoolFields(const std::string& path)
{
    std::set<std::string> fields;
    std::istringstream lines(ExiftoolReport(path));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("[System]") && !line.starts_with("[ExifTool]"))
            fields.insert(line);
    return fields;
}

// A picture that fits goes out with nothing but its image, whatever its
// container holds besides, also what libvips does not tell (a GIF's
// comments and XMP, a JPEG's COM and unknown APPn segments, bytes after the
// image's end): each such block is left out and the rest goes byte for
// byte; with the metadata kept the picture goes whole. A thumbnail, made
// anew, carries none of it either.
TEST_F(Thumbnails, PicturesGoOutWithNothingButTheirImage)
{
    using namespace photo_fixtures;
    const std::string secret = "Jane Secret, 12 Elm Street";
    const std::string xmp = Xmp("<dc:creator><rdf:Seq><rdf:li>Jane Secret</rdf:li></rdf:Seq></dc:creator>"
                                "<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>",
                                "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:dc");
    const std::string exif = Tiff({ Ascii(0x013B, "Jane Secret") }, {});
    // XMP in a GIF as its writers put it: the packet's bytes raw, then a
    // ramp of 256 bytes that ends any walk of sub-blocks at the terminator.
    std::string ramp(1, '\x01');
    for (int b = 0xFF; b >= 0; --b)
        ramp += static_cast<char>(b);
    const std::string gifXmp = "\x21\xFF\x0BXMP DataXMP" + xmp + ramp + std::string(1, '\0');
    const std::string xmpSegment = Segment('\xE1', std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp);
    const std::string textChunk = PngChunk("tEXt", std::string("Author\0", 7) + secret);
    const std::string xmpChunk = PngChunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp);
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string bare; // what goes out
        bool exiftoolSees; // fields of what goes: exiftool knows no such block
    };
    const Case cases[] = {
        { "jpeg-comment.jpg", JpegWith(Segment('\xFE', secret)), JpegWith({}), true },
        { "jpeg-xmp.jpg", JpegWith(xmpSegment), JpegWith({}), true },
        { "jpeg-exif.jpg", Jpeg(exif, {}, {}), JpegWith({}), true },
        { "jpeg-unknown-app.jpg", JpegWith(Segment('\xE9', "Notes " + secret)), JpegWith({}), false },
        { "jpeg-trailing.jpg", JpegWith({}, secret), JpegWith({}), false },
        { "jpeg-clean.jpg", JpegWith({}), JpegWith({}), false },
        { "gif-comment.gif", GifWith(GifExtension('\xFE', secret)), GifWith({}), true },
        { "gif-xmp.gif", GifWith(gifXmp), GifWith({}), true },
        { "gif-application.gif", GifWith(GifExtension('\xFF', secret, "SECRETAPP01")), GifWith({}), false },
        { "gif-loop-count.gif", GifWith({}), GifWith({}), false }, // libvips writes NETSCAPE2.0
        { "png-text.png", PngWith(textChunk), PngWith({}), true },
        { "png-xmp.png", PngWith(xmpChunk), PngWith({}), true },
        { "png-exif.png", PngWith(PngChunk("eXIf", exif) + PngChunk("tIME", std::string(7, '\x01'))), PngWith({}), true },
        { "png-trailing.png", PngWith({}) + secret, PngWith({}), false },
    };
    ASSERT_NE(GifWith({}).find("NETSCAPE2.0"), std::string::npos);
    const fs::path out = dir.path() / "site";
    fs::create_directory(out);
    std::vector<ImageJob> jobs;
    for (const Case& c : cases) {
        const std::string picture = dir / c.name;
        WriteFileBytes(picture, c.bytes);
        jobs.push_back({ picture, out / c.name, ImageJob::Kind::webCopy, 2048, false });
        jobs.push_back({ picture, out / ("tn_" + std::string(c.name)), ImageJob::Kind::thumbnail, 240, false });
        jobs.push_back({ picture, out / ("kept_" + std::string(c.name)), ImageJob::Kind::webCopy, 2048, true });
    }
    const ImageJobsResult result = MakeImages(jobs, ImageJobOptions {});
    ASSERT_EQ(result.outcomes.size(), jobs.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string clean = dir / (std::string("clean-") + c.name);
        WriteFileBytes(clean, c.bare);
        // What exiftool sees in the picture that it does not in its image alone.
        std::set<std::string> added;
        const std::set<std::string> bareFields = ExiftoolFields(clean);
        for (const std::string& field : ExiftoolFields(jobs[3 * i].source))
            if (!bareFields.contains(field))
                added.insert(field);
        EXPECT_EQ(!added.empty(), c.exiftoolSees);
        for (std::size_t j = 3 * i; j < 3 * i + 3; ++j) {
            ASSERT_EQ(result.outcomes[j].state, ImageJobOutcome::State::made) << result.outcomes[j].cause;
            const std::string bytes = ReadFileBytes(jobs[j].target);
            if (jobs[j].keepMetadata) {
                EXPECT_EQ(bytes, c.bytes) << "kept";
                continue;
            }
            SCOPED_TRACE(jobs[j].target);
            if (jobs[j].kind == ImageJob::Kind::webCopy) {
                EXPECT_EQ(bytes, c.bare);
            }
            EXPECT_EQ(bytes.find("Secret"), std::string::npos);
            const std::set<std::string> fields = ExiftoolFields(jobs[j].target);
            for (const std::string& field : added)
                EXPECT_FALSE(fields.contains(field)) << field;
            EXPECT_EQ(Decode(jobs[j].target).width, 8);
        }
    }
    EXPECT_TRUE(Leftovers(dir).empty());
}

// A picture that cannot be read is told and the others are made; a target
// that cannot be written is told as such, and no job is begun after it.
TEST_F(Thumbnails, ImageJobsTellUnreadablePicturesFromUnwritableTargets)
{
    const std::string good = dir / "good.jpg";
    Save(Marked(300, 200), good);
    const std::string broken = dir / "broken.jpg";
    WriteFileBytes(broken, "not a picture at all");
    fs::create_directory(dir.path() / "folder.jpg");
    const std::vector<ImageJob> jobs = {
        { broken, dir / "out-broken.jpg", ImageJob::Kind::webCopy, 100, false },
        { dir / "missing.jpg", dir / "out-missing.jpg", ImageJob::Kind::thumbnail, 100, false },
        { good, dir / "out-good.jpg", ImageJob::Kind::webCopy, 100, false },
        { good, dir / "folder.jpg", ImageJob::Kind::webCopy, 100, false },
        { good, dir / "out-after.jpg", ImageJob::Kind::thumbnail, 100, false },
    };
    // One at a time, so what comes after the failed write is not under way.
    ImageJobOptions options;
    options.threads = 1;
    const ImageJobsResult result = MakeImages(jobs, options);
    using State = ImageJobOutcome::State;
    EXPECT_EQ(result.outcomes[0].state, State::failed);
    EXPECT_EQ(result.outcomes[1].state, State::failed);
    EXPECT_EQ(result.outcomes[2].state, State::made) << result.outcomes[2].cause;
    EXPECT_EQ(result.outcomes[3].state, State::writeFailed) << result.outcomes[3].cause;
    EXPECT_EQ(result.outcomes[4].state, State::notDone);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(fs::exists(dir.path() / "out-broken.jpg"));
    EXPECT_FALSE(fs::exists(dir.path() / "out-after.jpg"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.jpg"));
    EXPECT_TRUE(Leftovers(dir).empty());
}
