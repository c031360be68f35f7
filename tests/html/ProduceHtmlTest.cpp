/*
 * Runs ProduceHtml on the worked document in a temporary folder and checks the status, the page
 * count, the messages shown and the bytes on disk. Hooks on CFile calls record what the run does
 * or make a chosen call fail, and RecordingUi collects the messages. The page order, gallery,
 * all-images page, then slide pages, underlies the checks: the index of a failing file is also the
 * number of pages written before it. Hooks are set after the document is prepared, so they see the
 * run alone.
 */
#include "HtmlTestSupport.h"

#include "FaultPlan.h"
#include "ProduceHtml.h"
#include "RecordingUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Expected for a failed open, write or close alike; the message does not say which file it was.
const char* const kFailed = "Failed to create all HTML files.";

// Folders are left out, so the ones WorkedDocument creates do not count. The order is the
// directory iterator's and must not be relied on.
std::vector<std::string> RegularFiles(const TempDir& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    return files;
}

// count must not exceed the number of lines in page, or the end iterator would lie past the end.
// The cast is there because iterator offsets are signed.
std::string FirstLines(const PageLines& page, std::size_t count)
{
    return Bytes(PageLines(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(count)));
}

// Makes relative picture paths resolve inside a test folder.
class CurrentDirScope
{
public:
    // The old folder is stored before the body changes it. The current folder belongs to the whole
    // process, so it has to be put back for later tests.
    explicit CurrentDirScope(const fs::path& dir) : m_previous(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDirScope() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

} // namespace

// Gallery, all-images page, then the slide pages in list order; each file
// is closed before the next one is created.
TEST(ProduceHtmlTest, WritesThePagesInOrderOneFileAtATime)
{
    FixedDate date;
    RecordingUi ui;
    TempDir root;
    const auto page = WorkedDocument(root);
    std::vector<std::string> events;
    // This hook just watches: returning 0 lets the call go ahead, while an errno value would make
    // it fail.
    FaultHookScope hook([&](CFile::Op op, const std::string& path) {
        if (op == CFile::Op::open || op == CFile::Op::close)
            events.push_back((op == CFile::Op::open ? "open " : "close ") + path);
        return 0;
    });

    const ProduceResult result = ProduceHtml(*page);

    EXPECT_EQ(result.status, ProduceStatus::ok);
    EXPECT_EQ(result.pagesWritten, 4);
    std::vector<std::string> expected;
    // Strict open and close pairs: a page opened before the last one was closed would put two
    // opens in a row and fail the comparison.
    for (const char* file : { "Web/index.html", "Web/big.html", "Web/photos/beach.html", "Web/photos/boat.html" }) {
        expected.push_back("open " + (root / file));
        expected.push_back("close " + (root / file));
    }
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(ui.messages.empty());
}

// Blanks one path at a time, with the other four filled in, so each is shown to stop the run by
// itself, before a file is opened.
TEST(ProduceHtmlTest, AnyRequiredPathEmptyTouchesNothing)
{
    const struct
    {
        const char* field;
        // A pointer to member lets the one loop blank a different field in each case.
        std::string CPageInfo::*member;
    } cases[] = {
        { "html file", &CPageInfo::m_strHtmlFile },
        { "home icon", &CPageInfo::m_strHomeIcon },
        { "left icon", &CPageInfo::m_strLeftIcon },
        { "right icon", &CPageInfo::m_strRightIcon },
        { "style sheet", &CPageInfo::m_strStyleSheet },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        RecordingUi ui;
        TempDir root;
        const auto page = WorkedDocument(root);
        (*page).*c.member = "";
        // Counts attempts to open, so a file that was tried and could not be created would show up
        // too.
        int opens = 0;
        FaultHookScope hook([&](CFile::Op op, const std::string&) {
            opens += op == CFile::Op::open;
            return 0;
        });

        const ProduceResult result = ProduceHtml(*page);

        EXPECT_EQ(result.status, ProduceStatus::incomplete);
        EXPECT_EQ(result.pagesWritten, 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "Not All File Information Is Complete");
        // An incomplete document is shown with the error icon; the failures and link messages in
        // the tests below have plain MB_OK.
        EXPECT_EQ(ui.messages[0].type, static_cast<unsigned>(MB_ICONERROR));
        EXPECT_EQ(opens, 0);
        EXPECT_TRUE(RegularFiles(root).empty());
    }
}

// A file that cannot be created or written stops the run with one message:
// pages before it stay complete, the failing one keeps what it received,
// later ones are not touched.
TEST(ProduceHtmlTest, FileFailureStopsTheRunWithOneMessage)
{
    // Indexes into files and paths below, in the order the pages are written.
    enum { gallery, allImages, beach, boat };
    // An empty optional means that the file must not exist, which differs from an empty string, a
    // file with no bytes.
    const std::optional<std::string> absent;
    const std::string fullGallery = Bytes(WorkedGallery());
    const std::string fullAllImages = Bytes(WorkedAllImages());
    // On Linux /dev/full can be opened, but writing to it gives ENOSPC, so that case needs no
    // hook. The first two cases move the gallery elsewhere, so no page may appear at the four
    // usual paths.
    const struct
    {
        const char* name;
        std::function<void(CPageInfo&, const TempDir&)> prepare;
        std::function<int(CFile::Op, const std::string&)> fault;
        // Counts pages finished before the failure. When closing the all-images page fails it is
        // 1, although that page's bytes are all on disk.
        int pagesWritten;
        std::array<std::optional<std::string>, 4> files; // gallery, all-images, beach, boat
    } cases[] = {
        { "gallery folder missing",
          [](CPageInfo& p, const TempDir& root) { p.m_strHtmlFile = root / "missing/index.html"; },
          nullptr, 0, { absent, absent, absent, absent } },
        { "disk full from the first line",
          [](CPageInfo& p, const TempDir&) { p.m_strHtmlFile = "/dev/full"; },
          nullptr, 0, { absent, absent, absent, absent } },
        { "disk full at the tenth line of the first slide page", nullptr,
          [n = 0](CFile::Op op, const std::string& path) mutable {
              // The && chain reaches ++n just for writes to beach.html, so n counts that page's
              // lines. Nine writes succeed and the tenth fails, which leaves the nine lines that
              // FirstLines gives. The count has to survive between calls, hence the mutable
              // lambda.
              return op == CFile::Op::write && path.ends_with("/beach.html") && ++n == 10 ? ENOSPC : 0;
          },
          2, { fullGallery, fullAllImages, FirstLines(WorkedBeachSlide(), 9), absent } },
        { "closing the all-images page fails", nullptr,
          [](CFile::Op op, const std::string& path) { return op == CFile::Op::close && path.ends_with("/big.html") ? EIO : 0; },
          1, { fullGallery, fullAllImages, absent, absent } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The worked pages carry the date 05/03/2002 that FixedDate supplies by default. Without
        // it the byte comparisons would depend on the day of the run.
        FixedDate date;
        RecordingUi ui;
        TempDir root;
        const auto page = WorkedDocument(root);
        // nullptr in the table makes an empty std::function, and calling that would throw.
        if (c.prepare)
            c.prepare(*page, root);
        FaultHookScope hook(c.fault);

        const ProduceResult result = ProduceHtml(*page);

        EXPECT_EQ(result.status, ProduceStatus::fileError);
        EXPECT_EQ(result.pagesWritten, c.pagesWritten);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, kFailed);
        EXPECT_EQ(ui.messages[0].type, static_cast<unsigned>(MB_OK));
        const std::string paths[] = { root / "Web/index.html", root / "Web/big.html", root / "Web/photos/beach.html",
                                      root / "Web/photos/boat.html" };
        for (int i : { gallery, allImages, beach, boat }) {
            SCOPED_TRACE(paths[i]);
            if (c.files[i])
                EXPECT_EQ(ReadFileBytes(paths[i]), *c.files[i]);
            else
                EXPECT_FALSE(fs::exists(paths[i]));
        }
    }
}

// A directory where the third slide page belongs cannot be created as a
// file: the earlier pages are written, the later page keeps its old bytes.
TEST(ProduceHtmlTest, UnwritableThirdSlidePageLeavesLaterPagesAlone)
{
    FixedDate date;
    RecordingUi ui;
    TempDir root;
    const auto page = WorkedDocument(root);
    // Replaces the worked pictures, so that the slide pages are exactly p1 to p4 and p3 has one
    // page after it.
    page->m_pictures.clear();
    for (const char* name : { "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg" })
        AddPicture(*page, root / (std::string("Web/photos/") + name));
    fs::create_directory(root / "Web/photos/p3.html");
    // Recognisable old bytes: were p4.html opened for writing after the failure, they would be
    // lost.
    WriteFileBytes(root / "Web/photos/p4.html", "an earlier page\n");

    const ProduceResult result = ProduceHtml(*page);

    EXPECT_EQ(result.status, ProduceStatus::fileError);
    // The gallery, the all-images page, p1 and p2.
    EXPECT_EQ(result.pagesWritten, 4);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kFailed);
    for (const char* done : { "Web/index.html", "Web/big.html", "Web/photos/p1.html", "Web/photos/p2.html" })
        EXPECT_TRUE(ReadFileBytes(root / done).ends_with("\n</HTML>\n")) << done;
    EXPECT_TRUE(fs::is_directory(root / "Web/photos/p3.html"));
    EXPECT_EQ(ReadFileBytes(root / "Web/photos/p4.html"), "an earlier page\n");
}

// A picture given by a relative path shares no folder with the full paths:
// one message per link made to or from it, an empty link in its place, and
// generation goes on to the end.
TEST(ProduceHtmlTest, PathWithoutCommonFolderGivesEmptyLinksAndGoesOn)
{
    FixedDate date;
    RecordingUi ui;
    TempDir root;
    // Declared after root and so destroyed first: the process has left the folder before root
    // goes.
    CurrentDirScope cwd(root.path());
    // The stray picture's slide page is written beside it as Pics/a.html, relative to the current
    // folder, so this folder has to exist.
    fs::create_directory(root / "Pics");
    const auto page = WorkedDocument(root);
    page->m_pictures.clear();
    const std::string beach = root / "Web/photos/beach.jpg";
    const std::string stray = "Pics/a.jpg";
    AddPicture(*page, beach, "The beach");
    AddPicture(*page, stray);

    const ProduceResult result = ProduceHtml(*page);

    EXPECT_EQ(result.status, ProduceStatus::ok);
    EXPECT_EQ(result.pagesWritten, 4);
    const std::string gallery = page->m_strHtmlFile;
    const std::string strayPage = "Pics/a.html";
    // Pairs of page and target in the order the links are made: two from the gallery, one from the
    // all-images page, two from the beach page and nine from the stray page, 14 in all. The stray
    // picture is last, so its page has no next link and no right icon in the list.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { gallery, stray },                  // thumbnail link
        { gallery, stray },                  // slide link
        { page->m_strBigHtmlFile, stray },   // full-size picture
        { root / "Web/photos/beach.html", stray }, // next link, first paragraph
        { root / "Web/photos/beach.html", stray }, // next link, second paragraph
        { strayPage, page->m_strStyleSheet },
        { strayPage, beach },                // previous link
        { strayPage, page->m_strLeftIcon },
        { strayPage, gallery },              // home link
        { strayPage, page->m_strHomeIcon },
        { strayPage, beach },                // the same again in the second paragraph
        { strayPage, page->m_strLeftIcon },
        { strayPage, gallery },
        { strayPage, page->m_strHomeIcon },
    };
    // An ASSERT, because the loop below indexes messages by the positions in expected.
    ASSERT_EQ(ui.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ui.messages[i].text,
                  "Files are not in the same FileSystem:\n" + expected[i].first + " and\n" + expected[i].second);
        EXPECT_EQ(ui.messages[i].type, static_cast<unsigned>(MB_OK));
    }
    const auto galleryLines = SplitLines(ReadFileBytes(gallery));
    // Guards the two fixed indexes below, which count from 0: 44 is the 45th line of the gallery.
    ASSERT_GT(galleryLines.size(), 46u);
    EXPECT_EQ(galleryLines[44], "\t\t\t\t\t\t<A HREF=\"\">");
    EXPECT_EQ(galleryLines[45], "\t\t\t\t\t\t\t<IMG SRC=\"\">");
    // The stray picture's own page links to its picture, in its own folder.
    EXPECT_NE(ReadFileBytes(root / strayPage).find("\n\t\t\t<IMG SRC=\"a.jpg\">\n"), std::string::npos);
}

namespace {

// The bytes of the first count lines of text.
std::string LeadingLines(const std::string& bytes, int count)
{
    // end moves just past each LF in turn: for "a\nb\n" and count 1 it becomes 2, giving "a\n",
    // and count 0 gives "". The text must hold at least count LFs, since a find that fails returns
    // npos, and npos + 1 wraps to 0.
    std::size_t end = 0;
    for (int i = 0; i < count; ++i)
        end = bytes.find('\n', end) + 1;
    return bytes.substr(0, end);
}

} // namespace

// Every file call of a run is failed in turn. The run stops at the file it
// struck with the one message; the pages before it are complete, the struck
// page holds the lines written before the fault (nothing when it could not
// be created, all of them when only its close failed), and every later
// page keeps its earlier version.
TEST(ProduceHtmlTest, EveryFailurePointStopsAtItsFile)
{
    FixedDate date;
    RecordingUi ui;
    TempDir root;
    const auto page = WorkedDocument(root);
    for (const char* name : { "cove.jpg", "dunes.jpg" })
        AddPicture(*page, root / (std::string("Web/photos/") + name), name);
    const std::string earlier = "an earlier page\n";

    std::vector<std::string> files; // in the order they are written
    std::vector<std::pair<CFile::Op, std::string>> calls;
    std::vector<std::string> complete;
    {
        // A first run without faults records the calls to be failed later. The block ends the log
        // before the first fault is injected.
        FileCallLog log;
        ASSERT_EQ(ProduceHtml(*page).status, ProduceStatus::ok);
        calls = log.Calls();
    }
    // Each page is opened once, so the opens list the files in writing order.
    for (const auto& [op, path] : calls)
        if (op == CFile::Op::open)
            files.push_back(path);
    // The gallery, the all-images page and four slide pages: beach, boat, cove and dunes.
    ASSERT_EQ(files.size(), 6u);
    for (const auto& file : files)
        complete.push_back(ReadFileBytes(file));

    int points = 0;
    for (const CFile::Op op : { CFile::Op::open, CFile::Op::write, CFile::Op::close }) {
        // nth numbers the calls of this kind over the whole run, as InjectFault needs it;
        // callsInFile starts again with each file and tells how many lines came before the fault.
        // If the gallery takes 50 writes, the first write of the next page has nth 51 and
        // callsInFile 1, so 0 lines are expected there.
        int nth = 0;
        int callsInFile = 0;
        std::string currentFile;
        for (const auto& [calledOp, calledPath] : calls) {
            // A new path means a new file. This works because the calls for one file follow each
            // other without a gap.
            if (calledPath != currentFile) {
                currentFile = calledPath;
                callsInFile = 0;
            }
            if (calledOp != op)
                continue;
            ++nth;
            ++callsInFile;
            // Two error codes for the same call: the outcome must not depend on which one it is.
            for (const int error : { ENOSPC, EIO }) {
                SCOPED_TRACE(std::string(OpName(op)) + " #" + std::to_string(nth) + " (" + calledPath + "), errno " +
                             std::to_string(error));
                // Puts the old bytes back before each run, so that a page left alone can be told
                // from one written by the run before.
                for (const auto& file : files)
                    WriteFileBytes(file, earlier);
                // ui serves the whole test, so messages of the last run would spoil the count of
                // one.
                ui.messages.clear();
                ProduceResult result {};
                {
                    // The fault lasts for this block alone and is gone before the pages are read
                    // back. The asserts show that the run repeated the recorded order and failed
                    // at the intended file, without which the checks below would test something
                    // else.
                    InjectFault fault(op, nth, error);
                    result = ProduceHtml(*page);
                    ASSERT_TRUE(fault.Struck());
                    ASSERT_EQ(fault.StruckPath(), calledPath);
                }
                ++points;
                // Index of the failing file and so the number of pages finished before it: a fault
                // in the fourth file gives 3.
                const auto struck = static_cast<int>(std::find(files.begin(), files.end(), calledPath) - files.begin());
                EXPECT_EQ(result.status, ProduceStatus::fileError);
                EXPECT_EQ(result.pagesWritten, struck);
                ASSERT_EQ(ui.messages.size(), 1u);
                EXPECT_EQ(ui.messages[0].text, kFailed);
                for (int i = 0; i < static_cast<int>(files.size()); ++i) {
                    SCOPED_TRACE(files[i]);
                    // What the failing page holds depends on the call. A failed open leaves the
                    // old bytes, since nothing was truncated. A failed write leaves callsInFile -
                    // 1 lines, one for each write that succeeded. A failed close leaves the full
                    // page.
                    const std::string bytes = ReadFileBytes(files[i]);
                    if (i < struck)
                        EXPECT_EQ(bytes, complete[i]);
                    else if (i > struck)
                        EXPECT_EQ(bytes, earlier);
                    else if (op == CFile::Op::open)
                        EXPECT_EQ(bytes, earlier);
                    else if (op == CFile::Op::write)
                        EXPECT_EQ(bytes, LeadingLines(complete[i], callsInFile - 1));
                    else
                        EXPECT_EQ(bytes, complete[i]);
                }
            }
        }
        // If the log held no call of this kind, the loop above would check nothing and still pass.
        EXPECT_GT(nth, 0) << OpName(op);
    }
    // Puts the number of faults tried, two for each recorded open, write and close, into the test
    // report.
    RecordProperty("fault_points", points);
}
