#include "doc/LumigroveDoc.h"
#include "doc/PictureChoice.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A folder Lumigrove has published into, and files beside its pictures
// that only look like what it writes.
class PictureChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : { "a.jpg", "b.png", "c", "tn_a.jpg", "tn_lonely.jpg", "style.css", "l.png", "r.png",
                                  "h.png" })
            WriteFileBytes(dir / name, "bytes");
        CLumigroveDoc doc;
        doc.SetHtmlFile(dir / "index.html");
        doc.SetStyleSheet(dir / "style.css");
        doc.SetPageTitle("Trip");
        doc.SetIcons(dir / "l.png", dir / "r.png", dir / "h.png");
        for (const char* name : { "a.jpg", "c" })
            doc.AddPicture(dir / name);
        doc.AddPicture(dir / "gone.jpg");
        ASSERT_NE(doc.Publish().status, PublishStatus::fileError);
        ASSERT_TRUE(std::filesystem::exists(dir / "a.html"));
        // gone.html was written for a picture no longer there.
        ASSERT_TRUE(std::filesystem::exists(dir / "gone.html"));
        // A page of the user's own beside a picture.
        WriteFileBytes(dir / "b.html", "<HTML><BODY>About b</BODY></HTML>\n");
    }

    RecordingUi ui;
    TempDir dir;
};

TEST_F(PictureChoiceTest, LeavesOutWhatLumigroveKeepsBesideItsPictures)
{
    const struct {
        const char* name;
        BesidePicture what;
    } cases[] = {
        { "a.jpg", BesidePicture::none },
        { "tn_a.jpg", BesidePicture::thumbnail },
        { "tn_lonely.jpg", BesidePicture::none }, // no picture "lonely.jpg"
        { "a.html", BesidePicture::slidePage },
        { "c.html", BesidePicture::slidePage }, // the page of a picture without a dot
        { "b.html", BesidePicture::none },      // the user's page, not one Lumigrove wrote
        { "gone.html", BesidePicture::none },   // its picture is not there
        { "index.html", BesidePicture::none },  // the gallery page
        { "missing.html", BesidePicture::none },
    };
    std::vector<std::string> paths;
    std::vector<std::string> kept;
    for (const auto& c : cases) {
        EXPECT_EQ(WhatIsBesidePicture(dir / c.name), c.what) << c.name;
        paths.push_back(dir / c.name);
        if (c.what == BesidePicture::none)
            kept.push_back(dir / c.name);
    }
    const PictureChoice choice = ChoosePictures(paths);
    EXPECT_EQ(choice.pictures, kept);
    ASSERT_EQ(choice.skipped.size(), 3u);
    EXPECT_EQ(SkippedNote(choice.skipped[0]), "Skipped " + (dir / "tn_a.jpg") + ": it is the thumbnail of the picture beside it.");
    EXPECT_EQ(SkippedNote(choice.skipped[1]), "Skipped " + (dir / "a.html") + ": it is the slide page of the picture beside it.");
}

// Save As proposes the page title as a file name.
TEST(ProposedFileName, IsThePageTitleWithoutWhatANameCannotHold)
{
    const struct {
        const char* title;
        const char* proposed;
    } cases[] = {
        { "Summer by the Sea", "Summer by the Sea" },
        { "Summer <b>by</b> the Sea: 2024/25", "Summer by the Sea 2024 25" },
        { "  ..Trip\tto  Rome...  ", "Trip to Rome" },
        { "", "Lgrove7" },
        { "<i></i>", "Lgrove7" },
        // Cut at 80 bytes, but never inside the "Ö" that straddles them.
        { "Ä long title that goes on and on about the summer we spent by the sea in the nÖrth, and more",
          "Ä long title that goes on and on about the summer we spent by the sea in the n" },
    };
    for (const auto& c : cases) {
        CLumigroveDoc doc;
        doc.SetTitle("Lgrove7");
        doc.SetPageTitle(c.title);
        EXPECT_EQ(doc.ProposedFileName(), c.proposed) << c.title;
    }
}

} // namespace
