#include "DocFixtures.h"
#include "FaultPlan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

struct ErrorCase
{
    int error;
    const char* pattern; // %1 stands for the document's path
};

const ErrorCase kErrors[] = {
    { ENOSPC, "Disk full while accessing %1." },
    { EIO, "A hardware I/O error was reported while accessing %1." },
    { EACCES, "Access to %1 was denied." },
};

std::string Expand(std::string pattern, const std::string& path)
{
    pattern.replace(pattern.find("%1"), 2, path);
    return pattern;
}

} // namespace

// Every file call a save makes is failed in turn, with each error: the
// saved file keeps its old bytes, no temporary file is left beside it, the
// document stays modified, and the user hears of it once.
TEST(SaveFaultTest, EveryFailurePointKeepsTheOldFileAndTheFlag)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "trip.lgf";
    CLumigroveDoc doc;
    FillLarge(doc, "old");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    const std::string old = ReadFileBytes(path);
    doc.SetPictureCaption(0, "new");
    for (int i = 1; i < doc.GetPictureCount(); ++i)
        doc.SetPictureCaption(i, "new " + std::to_string(i));

    std::vector<std::pair<CFile::Op, int>> callCounts;
    {
        TempDir probeDir;
        CLumigroveDoc probe;
        FillLarge(probe, "new");
        FileCallLog log;
        ASSERT_TRUE(probe.OnSaveDocument(probeDir / "probe.lgf"));
        for (const CFile::Op op : { CFile::Op::open, CFile::Op::write, CFile::Op::flush, CFile::Op::close, CFile::Op::rename })
            callCounts.emplace_back(op, log.Count(op));
        ASSERT_GT(log.Count(CFile::Op::write), 2) << "the document should take several buffers";
    }

    int points = 0;
    for (const auto& [op, count] : callCounts) {
        ASSERT_GT(count, 0) << OpName(op);
        for (int nth = 1; nth <= count; ++nth) {
            for (const auto& e : kErrors) {
                SCOPED_TRACE(std::string(OpName(op)) + " #" + std::to_string(nth) + ", errno " + std::to_string(e.error));
                ui.messages.clear();
                bool saved;
                {
                    InjectFault fault(op, nth, e.error);
                    saved = doc.OnSaveDocument(path);
                    EXPECT_TRUE(fault.Struck());
                }
                ++points;
                EXPECT_FALSE(saved);
                EXPECT_TRUE(doc.IsModified());
                EXPECT_EQ(ReadFileBytes(path), old);
                EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string> { "trip.lgf" });
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].text, Expand(e.pattern, path));
            }
        }
    }
    RecordProperty("fault_points", points);

    // Nothing in the document suffered: the next save writes all of it.
    ui.messages.clear();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());
    CLumigroveDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path));
    EXPECT_EQ(ContentsOf(reread), ContentsOf(doc));
    EXPECT_TRUE(ui.messages.empty());
}

// Every file call an open makes is failed in turn: the open is refused
// with one message and the document holds nothing read before the fault.
// A fault in the final close comes after the whole file was read: the
// document then holds all of it, never part of it.
TEST(OpenFaultTest, EveryFailurePointLeavesNoHalfReadDocument)
{
    TempDir dir;
    RecordingUi ui;
    const std::string path = dir / "trip.lgf";
    DocContents full;
    {
        CLumigroveDoc doc;
        FillLarge(doc, "saved");
        ASSERT_TRUE(doc.OnSaveDocument(path));
        full = ContentsOf(doc);
    }

    std::vector<std::pair<CFile::Op, int>> callCounts;
    {
        CLumigroveDoc probe;
        FileCallLog log;
        ASSERT_TRUE(probe.OnOpenDocument(path));
        for (const CFile::Op op : { CFile::Op::open, CFile::Op::read, CFile::Op::close })
            callCounts.emplace_back(op, log.Count(op));
        ASSERT_GT(log.Count(CFile::Op::read), 2) << "the document should take several buffers";
    }

    int points = 0;
    for (const auto& [op, count] : callCounts) {
        for (int nth = 1; nth <= count; ++nth) {
            for (const auto& e : kErrors) {
                SCOPED_TRACE(std::string(OpName(op)) + " #" + std::to_string(nth) + ", errno " + std::to_string(e.error));
                ui.messages.clear();
                CLumigroveDoc doc;
                bool opened;
                {
                    InjectFault fault(op, nth, e.error);
                    opened = doc.OnOpenDocument(path);
                    EXPECT_TRUE(fault.Struck());
                }
                ++points;
                EXPECT_FALSE(opened);
                if (op == CFile::Op::close)
                    EXPECT_EQ(ContentsOf(doc), full);
                else
                    EXPECT_EQ(ContentsOf(doc), DocContents {});
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].text, Expand(e.pattern, path));
            }
        }
    }
    RecordProperty("fault_points", points);
}

// A read that fails anywhere leaves a record that already held a document
// exactly as it was, for every cut of the file.
TEST(OpenFaultTest, FailedReadKeepsWhatTheRecordHeld)
{
    TempDir dir;
    const std::string example = Example114();
    for (std::size_t cut = 1; cut < example.size(); ++cut) {
        SCOPED_TRACE(cut);
        CLumigroveDoc doc;
        doc.SetHtmlFile("kept.html");
        doc.SetBigHtmlFile("kept-big.html");
        doc.AddPicture("kept.jpg");
        const DocContents before = ContentsOf(doc);
        EXPECT_ANY_THROW(LoadInto(doc, dir, example.substr(0, cut)));
        EXPECT_EQ(ContentsOf(doc), before);
    }
}
