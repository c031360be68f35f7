// Thumbnails made by a run that is killed at any point: each thumbnail is
// then as it was or whole, never empty or cut short, and the next run
// sweeps up what the killed one left. Every run is a child process of its
// own, which this test process starts before it ever starts libvips (a
// child of a process with libvips' threads would wait for them for ever).

#include "imaging/ThumbnailMaker.h"

#include "FaultPlan.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

ThumbnailOptions Remaking()
{
    ThumbnailOptions options;
    options.mode = ThumbnailOptions::Mode::force;
    options.threads = 1; // the file calls in one order, each a point to stop at
    options.size = 64;
    return options;
}

} // namespace

TEST(ThumbnailKill, AKilledRunLeavesEachThumbnailOldOrWholeAndTheNextSweepsUp)
{
    TempDir dir;
    const std::vector<std::string> pictures = { dir / "a.jpg", dir / "b.png", dir / "c.jpg" };
    const std::vector<std::string> thumbnails = { dir / "tn_a.jpg", dir / "tn_b.png", dir / "tn_c.jpg" };
    ASSERT_EQ(RunInChild([&] {
                  if (VIPS_INIT("thumbs_kill") != 0)
                      throw std::runtime_error("libvips did not start");
                  double shade = 30;
                  for (const std::string& picture : pictures) {
                      vips::VImage::black(400, 300, vips::VImage::option()->set("bands", 3))
                          .new_from_image(std::vector<double> { shade, 120, 200 })
                          .write_to_file(picture.c_str());
                      shade += 80;
                  }
              }),
              0);
    const auto makeAll = [&] {
        const ThumbnailResult result = MakeThumbnails(pictures, Remaking());
        if (result.made != static_cast<int>(pictures.size()))
            throw std::runtime_error("not every thumbnail was made");
    };
    ASSERT_EQ(RunInChild(makeAll), 0);
    std::vector<std::string> whole;
    for (const std::string& thumbnail : thumbnails)
        whole.push_back(ReadFileBytes(thumbnail));

    const auto hidden = [&] {
        std::vector<std::string> names;
        for (const std::string& name : FolderEntries(dir.path()))
            if (name.starts_with("."))
                names.push_back(name);
        return names;
    };
    for (const std::optional<std::string>& earlier :
         { std::optional<std::string>("an earlier thumbnail"), std::optional<std::string>() }) {
        bool ended = false;
        for (int nth = 1; nth < 100 && !ended; ++nth) {
            SCOPED_TRACE(std::string(earlier ? "over earlier thumbnails" : "none there") + ", killed at call " +
                         std::to_string(nth));
            for (const std::string& thumbnail : thumbnails) {
                if (earlier)
                    WriteFileBytes(thumbnail, *earlier);
                else
                    fs::remove(thumbnail);
            }
            ended = !KilledAtCall(nth, makeAll);
            for (std::size_t i = 0; i < thumbnails.size(); ++i) {
                SCOPED_TRACE(thumbnails[i]);
                if (!fs::exists(fs::symlink_status(thumbnails[i]))) {
                    EXPECT_FALSE(earlier) << "an earlier thumbnail is gone";
                    continue;
                }
                const std::string bytes = ReadFileBytes(thumbnails[i]);
                EXPECT_TRUE(bytes == whole[i] || (earlier && bytes == *earlier)) << bytes.size() << " bytes";
            }

            ASSERT_EQ(RunInChild(makeAll), 0);
            EXPECT_EQ(hidden(), std::vector<std::string> {});
            for (std::size_t i = 0; i < thumbnails.size(); ++i)
                EXPECT_EQ(ReadFileBytes(thumbnails[i]), whole[i]) << thumbnails[i];
        }
        EXPECT_TRUE(ended) << "the run was killed at every call it made";
    }
}

// An original or any other file goes into the site a piece at a time: a
// copy of 200 MB grows the copying process by a few megabytes, not by the
// file, and a run killed
// at any file call leaves the earlier file or the whole copy there.
TEST(ThumbnailKill, ACopyStreamsAndAKilledOneLeavesNoHalfFile)
{
    TempDir dir;
    const std::string large = dir / "large.jpg";
    constexpr off_t kLarge = 200 << 20;
    {
        // Sparse, so it costs no disk; a mark at each end tells it is whole.
        std::string bytes = "start";
        WriteFileBytes(large, bytes);
        ASSERT_EQ(::truncate(large.c_str(), kLarge), 0);
        FILE* file = std::fopen(large.c_str(), "r+");
        ASSERT_NE(file, nullptr);
        std::fseek(file, kLarge - 3, SEEK_SET);
        std::fputs("end", file);
        std::fclose(file);
    }
    const std::string copy = dir / "site-large.jpg";
    struct rusage used {};
    long grown = -1;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(RunInChild(
                  [&] {
                      struct rusage before {};
                      ::getrusage(RUSAGE_SELF, &before);
                      const ImageJobsResult result =
                          MakeImages({ { large, copy, ImageJob::Kind::original, 0, false },
                                       { large, copy + ".bak", ImageJob::Kind::copy, 0, false } },
                                     ImageJobOptions {});
                      for (const ImageJobOutcome& outcome : result.outcomes)
                          if (outcome.state != ImageJobOutcome::State::made)
                              throw std::runtime_error(outcome.cause);
                      struct rusage after {};
                      ::getrusage(RUSAGE_SELF, &after);
                      const long kilobytes = after.ru_maxrss - before.ru_maxrss;
                      if (::write(pipeEnds[1], &kilobytes, sizeof kilobytes) != sizeof kilobytes)
                          throw std::runtime_error("no pipe");
                  },
                  0, &used),
              0);
    ASSERT_EQ(::read(pipeEnds[0], &grown, sizeof grown), static_cast<ssize_t>(sizeof grown));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    std::printf("two copies of %lld MB: peak %ld kB, %ld kB of it the copy's\n", static_cast<long long>(kLarge >> 20),
                used.ru_maxrss, grown);
    EXPECT_LT(grown, 16 * 1024) << "kB the copy added to the peak";
    EXPECT_LT(used.ru_maxrss, 64 * 1024) << "kB at the peak, of a copy of " << (kLarge >> 20) << " MB";
    for (const std::string& made : { copy, copy + ".bak" }) {
        SCOPED_TRACE(made);
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, kLarge);
        char start[5], end[3];
        FILE* file = std::fopen(made.c_str(), "r");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fread(start, 1, sizeof start, file), sizeof start);
        std::fseek(file, kLarge - 3, SEEK_SET);
        EXPECT_EQ(std::fread(end, 1, sizeof end, file), sizeof end);
        std::fclose(file);
        EXPECT_EQ(std::string(start, 5) + std::string(end, 3), "startend");
        fs::remove(made);
    }

    const std::string original = dir / "a.jpg";
    const std::string target = dir / "site-a.jpg";
    const std::string bytes(3 << 20, 'x'); // three pieces
    WriteFileBytes(original, bytes);
    const auto copyIt = [&] {
        const ImageJobsResult result =
            MakeImages({ { original, target, ImageJob::Kind::original, 0, false } }, ImageJobOptions {});
        if (result.outcomes[0].state != ImageJobOutcome::State::made)
            throw std::runtime_error(result.outcomes[0].cause);
    };
    bool ended = false;
    for (int nth = 1; nth < 50 && !ended; ++nth) {
        SCOPED_TRACE("killed at call " + std::to_string(nth));
        WriteFileBytes(target, "earlier");
        ended = !KilledAtCall(nth, copyIt);
        const std::string there = ReadFileBytes(target);
        EXPECT_TRUE(there == "earlier" || there == bytes) << there.size() << " bytes";
    }
    EXPECT_TRUE(ended) << "the copy was killed at every call it made";
    EXPECT_EQ(ReadFileBytes(target), bytes);
}
