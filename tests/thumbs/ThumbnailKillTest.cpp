// Thumbnails made by a run that is killed at any point: each thumbnail is
// then as it was or whole, never empty or cut short, and the next run
// sweeps up what the killed one left. Every run is a child process of its
// own, which this test process starts before it ever starts libvips (a
// child of a process with libvips' threads would wait for them for ever).

#include "thumbs/ThumbnailMaker.h"

#include "FaultPlan.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <csignal>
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
