/*
 * Saves documents to files in a temporary folder and opens them again, comparing contents, the
 * modified flag and the messages shown to the user. Each test sets up its folder and the recording
 * user interface before the document, so messages raised during the save or open can be checked
 * afterwards. The last test makes a save fail and expects the file on disk and the unsaved state
 * to survive it.
 */
#include "DocFixtures.h"
#include "FaultHookScope.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

TEST(OpenSaveTest, RoundTripKeepsEveryByteOfLongAndUnusualStrings)
{
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    // The lengths sit at the steps of the archive's length prefix: 254 fits one byte, 255 needs a
    // word, 65533 is the last to fit the word, and 65534 and 70000 need a double word.
    doc.SetHtmlFile(std::string(254, 'h'));
    doc.SetStyleSheet(std::string(255, 's'));
    doc.SetPageTitle(std::string(65533, 't'));
    doc.SetIntroduction(std::string(65534, 'i'));
    doc.SetIcons("C:\\My Pictures\\left icon.gif", "/usr/share/r\xC3\xA9.gif", "\x81\x5C\xFF");
    doc.SetBigHtmlFile("line\nbreak & <b>");
    doc.AddPicture(std::string(70000, 'p'));
    doc.SetPictureCaption(0, std::string(255, 'c'));
    doc.AddPicture("");
    doc.AddPicture(std::string(70000, 'p'));
    // Index 2 repeats the path of index 0, so a caption has to belong to the entry and not to the
    // path.
    doc.SetPictureCaption(2, "same path, other caption");

    const std::string path = dir / "round.lgf";
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CLumigroveDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(ContentsOf(reopened), ContentsOf(doc));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(OpenSaveTest, ZeroByteFileOpensEmptyAndUnmodifiedWithoutMessage)
{
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    EXPECT_TRUE(OpenBytes(doc, dir, ""));
    EXPECT_EQ(ContentsOf(doc), DocContents {});
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(OpenSaveTest, MissingFileIsReportedOnceWithItsFullPath)
{
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    const std::string path = dir / "photos/missing.lgf";
    EXPECT_FALSE(doc.OnOpenDocument(path));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, path + " was not found.");
}

TEST(OpenSaveTest, FailedWriteKeepsTheSavedDocumentAndTheFlag)
{
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    FillExample(doc);
    const std::string path = dir / "trip.lgf";
    ASSERT_TRUE(doc.OnSaveDocument(path));

    doc.AddPicture("C:\\p\\3.jpg");
    bool saved;
    {
        // The block keeps the hook to this one save, so the reads below run without it.
        FaultHookScope full([](CFile::Op op, const std::string&) { return op == CFile::Op::write ? ENOSPC : 0; });
        saved = doc.OnSaveDocument(path);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(path), Example114());
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Disk full while accessing " + path + ".");
    // A single entry means the failed save left no temporary file beside the document.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "trip.lgf");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

} // namespace
