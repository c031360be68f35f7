#include "HtmlTestSupport.h"

#include "CacheHomeScope.h"
#include "FaultPlan.h"
#include "framework/FileReplacement.h"
#include "html/GalleryPage.h"
#include "html/HtmlWriter.h"
#include "html/PathRules.h"
#include "site/GalleryClaims.h"
#include "site/PublishPages.h"
#include "site/PublishRecord.h"
#include "html/PublishReport.h"
#include "html/SlidePage.h"
#include "RecordingUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kFailed = "Failed to create all HTML files.";

// A record of any size is read (a test that changes a record and saves it).
constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

// Makes relative picture paths resolve inside a test folder.
class CurrentDirScope
{
public:
    explicit CurrentDirScope(const fs::path& dir) : m_previous(fs::current_path()) { fs::current_path(dir); }
    ~CurrentDirScope() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

// Temporary files are hidden files named after their page:
// ".NAME.lumigrove-XXXXXX".
std::vector<std::string> Temporaries(const TempDir& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        if (entry.path().filename().string().starts_with("."))
            found.push_back(entry.path().string());
    return found;
}

// The page a file call was made for: temporary files stand for their page.
std::string PageOf(const std::string& path)
{
    const fs::path p(path);
    const std::string name = p.filename().string();
    const std::string_view tag = CFileReplacement::kNewFileTag;
    if (!CFileReplacement::IsTemporaryName(name, tag))
        return path;
    return (p.parent_path() / name.substr(1, name.size() - 2 - tag.size() - 6)).string();
}

std::vector<std::string> Texts(const std::vector<Diagnostic>& diagnostics)
{
    std::vector<std::string> texts;
    for (const auto& d : diagnostics)
        texts.push_back(d.text);
    return texts;
}

void SetOldTime(const std::string& path)
{
    const struct timespec times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::int64_t ModifiedSeconds(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : -1;
}

// A picture of the gallery that AddManyPictures fills: enough folders, and
// files in each, that the plan's look-up tables outgrow their first size.
std::string ManyPicture(const std::string& gallery, int folder, int picture)
{
    const fs::path folderPath = fs::path(gallery).parent_path() / ("many" + std::to_string(folder));
    return (folderPath / ("p" + std::to_string(picture) + ".jpg")).string();
}

void AddManyPictures(CPageInfo& page, const std::string& gallery)
{
    for (int folder = 0; folder < 20; ++folder)
        for (int picture = 0; picture < 12; ++picture)
            AddPicture(page, ManyPicture(gallery, folder, picture));
    CreateInputs(page);
}

// Changes a byte of a page in place and gives it its old modification
// time back, as a hand edit that leaves size and time as they were.
void EditKeepingSizeAndTime(const std::string& path)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = ReadFileBytes(path);
    bytes[bytes.size() - 2] = '!';
    std::FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    const struct timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const char* kWorkedPages[] = { "Web/index.html", "Web/big.html", "Web/photos/beach.html", "Web/photos/boat.html" };

// The worked document with two more pictures: six pages, and what a clean
// run writes (Learn): the pages in the order they are written, the bytes
// each then holds, and how many file calls the run makes.
struct SixPages
{
    TempDir root;
    std::unique_ptr<CPageInfo> page = WorkedDocument(root);
    std::vector<std::string> files;
    std::vector<std::string> complete;
    int calls = 0;

    void Learn()
    {
        for (const char* name : { "cove.jpg", "dunes.jpg" })
            AddPicture(*page, root / (std::string("Web/photos/") + name), name);
        CreateInputs(*page);
        FileCallLog log;
        ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);
        calls = static_cast<int>(log.Calls().size());
        for (const auto& [op, path] : log.Calls())
            if (op == CFile::Op::open)
                files.push_back(path);
        ASSERT_EQ(files.size(), 6u);
        for (const auto& file : files)
            complete.push_back(ReadFileBytes(file));
    }

    // Every page as it was before a run (earlier bytes, or none), or whole.
    void ExpectEachPageOldOrWhole(const std::optional<std::string>& earlier) const
    {
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i]);
            struct stat st {};
            if (::lstat(files[i].c_str(), &st) != 0) {
                EXPECT_FALSE(earlier) << "an earlier page is gone";
                continue;
            }
            const std::string bytes = ReadFileBytes(files[i]);
            EXPECT_TRUE(bytes == complete[i] || (earlier && bytes == *earlier)) << bytes.size() << " bytes";
        }
    }
};

// Sets the modification time of path itself (a link is not followed) to
// days before now.
void SetDaysOld(const std::string& path, int days)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = { now, { now.tv_sec - days * 24L * 60 * 60, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}


} // namespace

// Gallery, all-images page, then the slide pages in list order, each page
// written in one write before the next one starts. A page where nothing
// stood is made without a name and named once it is whole, which may come
// while the next is written; one that replaces an earlier version goes to
// a temporary file, closed and renamed over it before the next page starts.
TEST(PublishPagesTest, WritesEachPageWholeInOrder)
{
    for (const bool earlierPages : { false, true }) {
        SCOPED_TRACE(earlierPages ? "over earlier pages" : "a new site");
        FixedDate date;
        RecordingUi ui;
        TempDir root;
        const auto page = WorkedDocument(root);
        if (earlierPages)
            for (const char* file : kWorkedPages)
                WriteFileBytes(root / file, "an earlier page\n");
        std::vector<std::string> events;
        FaultHookScope hook([&](CFile::Op op, const std::string& path) {
            events.push_back(std::string(OpName(op)) + " " + path);
            return 0;
        });

        const PublishResult result = PublishPages(*page);

        EXPECT_EQ(result.status, PublishStatus::ok);
        EXPECT_EQ(result.written, 4);
        EXPECT_EQ(result.unchanged, 0);
        ASSERT_EQ(events.size(), 4u * std::size(kWorkedPages));
        const auto at = [&](const std::string& event) { return std::find(events.begin(), events.end(), event); };
        if (!earlierPages) {
            // Written page by page; named and closed page by page, each
            // after its write.
            std::vector<std::string> writing;
            std::vector<std::string> finishing;
            for (const std::string& event : events)
                (event.starts_with("rename ") || event.starts_with("close ") ? finishing : writing).push_back(event);
            ASSERT_EQ(writing.size(), finishing.size());
            for (std::size_t i = 0; i < std::size(kWorkedPages); ++i) {
                const std::string target = root / kWorkedPages[i];
                EXPECT_EQ(writing[2 * i], "open " + target);
                EXPECT_EQ(writing[2 * i + 1], "write " + target);
                EXPECT_EQ(finishing[2 * i], "rename " + target);
                EXPECT_EQ(finishing[2 * i + 1], "close " + target);
                EXPECT_GT(at(finishing[2 * i]), at(writing[2 * i + 1]));
            }
        } else {
            // Each replaced before the next begins.
            for (std::size_t i = 0; i < std::size(kWorkedPages); ++i) {
                const std::string target = root / kWorkedPages[i];
                EXPECT_EQ(events[4 * i], "open " + target);
                const std::string file = events[4 * i + 1].substr(std::string("write ").size());
                EXPECT_NE(file, target) << "an earlier page is never written in place";
                EXPECT_EQ(PageOf(file), target);
                EXPECT_EQ(events[4 * i + 2], "close " + file);
                EXPECT_EQ(events[4 * i + 3], "rename " + target);
            }
        }
        for (const char* file : kWorkedPages)
            EXPECT_EQ(ReadFileBytes(root / file).substr(0, 6), "<HTML>");
        EXPECT_TRUE(Temporaries(root).empty());
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(PublishPagesTest, AnyRequiredPathEmptyTouchesNothing)
{
    const struct
    {
        const char* field;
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
        TempDir root;
        const auto page = WorkedDocument(root);
        (*page).*c.member = "";
        const std::string before = TreeSnapshot(root);

        const PublishResult result = PublishPages(*page);

        EXPECT_EQ(result.status, PublishStatus::incomplete);
        EXPECT_EQ(result.written, 0);
        EXPECT_EQ(Texts(result.diagnostics), std::vector<std::string> { "Not All File Information Is Complete" });
        EXPECT_EQ(TreeSnapshot(root), before);
    }
}

// Every page is planned before the first write. A page that would be one
// file with another page, or with a file the gallery needs, or that stands
// where something other than a file is, refuses the whole run with one
// message naming both files, and nothing at all is written.
TEST(PublishPagesTest, PlanConflictsRefuseTheRunAndWriteNothing)
{
    struct Paths
    {
        std::string document, gallery, beach, boat, beachPage, style;
    };
    const struct
    {
        const char* name;
        std::function<void(CPageInfo&, const Paths&)> prepare;
        std::function<std::vector<std::string>(const Paths&)> named; // files the message names
    } cases[] = {
        { "the document as the gallery page",
          [](CPageInfo& p, const Paths& at) { p.m_strHtmlFile = at.document; },
          [](const Paths& at) { return std::vector { at.document, at.document }; } },
        { "a picture as the all-images page",
          [](CPageInfo& p, const Paths& at) { p.m_strBigHtmlFile = at.boat; },
          [](const Paths& at) { return std::vector { at.boat, at.boat }; } },
        { "index.jpg beside the gallery page index.html",
          [](CPageInfo& p, const Paths& at) {
              AddPicture(p, fs::path(at.gallery).replace_extension(".jpg").string());
              CreateInputs(p);
          },
          [](const Paths& at) { return std::vector { at.gallery, at.gallery }; } },
        { "beach.jpg with beach.png",
          [](CPageInfo& p, const Paths& at) {
              AddPicture(p, fs::path(at.beach).replace_extension(".png").string());
              CreateInputs(p);
          },
          [](const Paths& at) { return std::vector { at.beachPage, at.beachPage }; } },
        { "a folder at a slide page",
          [](CPageInfo&, const Paths& at) { fs::create_directory(at.beachPage); },
          [](const Paths& at) { return std::vector { at.beachPage }; } },
        { "a FIFO at a slide page",
          [](CPageInfo&, const Paths& at) { ASSERT_EQ(::mkfifo(at.beachPage.c_str(), 0644), 0); },
          [](const Paths& at) { return std::vector { at.beachPage }; } },
        { "a link to a picture at a slide page",
          [](CPageInfo&, const Paths& at) { fs::create_symlink(at.boat, at.beachPage); },
          [](const Paths& at) { return std::vector { at.beachPage, at.boat }; } },
        { "a hard link to the style sheet at the gallery page",
          [](CPageInfo&, const Paths& at) { fs::create_hard_link(at.style, at.gallery); },
          [](const Paths& at) { return std::vector { at.gallery, at.style }; } },
        { "a hard link to a picture at another folder's slide page, among many",
          [](CPageInfo& p, const Paths& at) {
              AddManyPictures(p, at.gallery);
              fs::create_hard_link(ManyPicture(at.gallery, 3, 4), SlidePageFile(ManyPicture(at.gallery, 17, 9)));
          },
          [](const Paths& at) {
              return std::vector { SlidePageFile(ManyPicture(at.gallery, 17, 9)), ManyPicture(at.gallery, 3, 4) };
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        const Paths at { root / "Web/trip.lgf", page->m_strHtmlFile, page->Picture(0).m_strFileName,
                         page->Picture(1).m_strFileName, root / "Web/photos/beach.html", page->m_strStyleSheet };
        WriteFileBytes(at.document, "the document\n");
        c.prepare(*page, at);
        // Holding the FIFO open for both ends keeps a wrong open of it from
        // blocking the test; anything written into it would show.
        struct stat st {};
        const int fifo = ::lstat(at.beachPage.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)
                             ? ::open(at.beachPage.c_str(), O_RDWR | O_NONBLOCK)
                             : -1;
        const std::string before = TreeSnapshot(root);

        const PublishResult result = PublishPages(*page, { at.document, false, "" });

        EXPECT_EQ(result.status, PublishStatus::refused);
        EXPECT_EQ(result.written + result.unchanged, 0);
        std::vector<Diagnostic> conflicts;
        for (const auto& d : result.diagnostics)
            if (d.kind == DiagnosticKind::conflict)
                conflicts.push_back(d);
        ASSERT_EQ(conflicts.size(), 1u) << ::testing::PrintToString(Texts(result.diagnostics));
        EXPECT_EQ(conflicts[0].files, c.named(at));
        for (const auto& file : c.named(at))
            EXPECT_NE(conflicts[0].text.find(file), std::string::npos) << conflicts[0].text;
        EXPECT_EQ(TreeSnapshot(root), before);
        if (fifo >= 0) {
            char byte;
            EXPECT_EQ(::read(fifo, &byte, 1), -1) << "something was written into the FIFO";
            ::close(fifo);
        }
    }
}

// A symbolic link standing where a page goes is replaced by the page; the
// file it leads to is never written through it.
// A thumbnail that is another file of the gallery is found by path, either
// way round, and by the file itself; the pages are published with a
// warning, and making thumbnails learns which to leave alone.
TEST(PublishPagesTest, ThumbnailsThatAreOtherFilesOfTheGalleryAreFound)
{
    const struct
    {
        const char* name;
        std::function<void(CPageInfo&, const TempDir&)> prepare;
        int picture;   // whose thumbnail clashes, or -1
        const char* other; // what it is, and where under the root
        const char* at;
    } cases[] = {
        { "a photo tn_beach.jpg listed before beach.jpg",
          [](CPageInfo& p, const TempDir& root) {
              p.m_pictures.erase(p.m_pictures.begin());
              AddPicture(p, root / "Web/photos/tn_beach.jpg");
              AddPicture(p, root / "Web/photos/beach.jpg");
          },
          2, "the picture ", "Web/photos/tn_beach.jpg" },
        { "a photo tn_beach.jpg listed after beach.jpg",
          [](CPageInfo& p, const TempDir& root) { AddPicture(p, root / "Web/photos/tn_beach.jpg"); }, 0,
          "the picture ", "Web/photos/tn_beach.jpg" },
        { "a thumbnail that is the left icon by a hard link",
          [](CPageInfo& p, const TempDir& root) {
              fs::remove(root / "Web/photos/tn_beach.jpg");
              fs::create_hard_link(p.m_strLeftIcon, root / "Web/photos/tn_beach.jpg");
          },
          0, "the left icon ", "Web/icons/left.gif" },
        { "a picture listed twice", [](CPageInfo& p, const TempDir& root) { AddPicture(p, root / "Web/photos/beach.jpg"); },
          -1, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        c.prepare(*page, root);
        CreateInputs(*page);

        const std::vector<ThumbnailClash> clashes = FindThumbnailClashes(*page, {});
        PublishOptions check;
        check.checkOnly = true;
        const PublishResult result = PublishPages(*page, check);
        if (c.picture < 0) {
            EXPECT_TRUE(clashes.empty());
            EXPECT_EQ(result.status, PublishStatus::ok);
            continue;
        }
        ASSERT_EQ(clashes.size(), 1u);
        EXPECT_EQ(clashes[0].picture, c.picture);
        const std::string thumbnail = ThumbnailFile(page->Picture(c.picture).m_strFileName);
        EXPECT_EQ(clashes[0].thumbnail, thumbnail);
        EXPECT_EQ(clashes[0].file, c.other + (root / c.at));
        EXPECT_EQ(result.status, PublishStatus::warnings);
        EXPECT_EQ(Texts(result.diagnostics),
                  std::vector<std::string> { "The thumbnail " + thumbnail + " of " +
                                             page->Picture(c.picture).m_strFileName + " is " + clashes[0].file +
                                             ": no thumbnail is made over it." });
    }
}

TEST(PublishPagesTest, LinkAtAPagePathIsReplacedNotWrittenThrough)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    const std::string outside = root / "notes.txt";
    const std::string slide = root / "Web/photos/beach.html";
    WriteFileBytes(outside, "my notes\n");
    fs::create_symlink(outside, slide);

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::ok);
    EXPECT_EQ(result.written, 4);
    EXPECT_FALSE(fs::is_symlink(slide));
    EXPECT_EQ(ReadFileBytes(slide), Bytes(WorkedBeachSlide()));
    EXPECT_EQ(ReadFileBytes(outside), "my notes\n");
}

// A page that already holds its bytes is not written again: its time stamp
// stays, so sync tools and web servers see only real changes.
TEST(PublishPagesTest, UnchangedPagesAreLeftAlone)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    ASSERT_EQ(PublishPages(*page).written, 4);
    for (const char* file : kWorkedPages)
        SetOldTime(root / file);

    std::vector<std::string> writes;
    PublishResult again;
    {
        FaultHookScope hook([&](CFile::Op op, const std::string& path) {
            if (op == CFile::Op::write || op == CFile::Op::rename)
                writes.push_back(path);
            return 0;
        });
        again = PublishPages(*page);
    }
    EXPECT_EQ(again.status, PublishStatus::ok);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.unchanged, 4);
    EXPECT_TRUE(writes.empty()) << ::testing::PrintToString(writes);
    for (const char* file : kWorkedPages)
        EXPECT_EQ(ModifiedSeconds(root / file), 1000000000) << file;

    // A new caption for the second picture changes the pages that show it.
    page->Picture(1).m_strCaption = "The boat";
    const PublishResult changed = PublishPages(*page);
    EXPECT_EQ(changed.written, 3);
    EXPECT_EQ(changed.unchanged, 1);
    EXPECT_EQ(ModifiedSeconds(root / "Web/photos/beach.html"), 1000000000);
    EXPECT_NE(ModifiedSeconds(root / "Web/photos/boat.html"), 1000000000);
}

// Publishing again with nothing changed is answered from the record of the
// last run; any change a new run would act on sends it the long way, and it
// then publishes exactly what a run without a record would.
TEST(PublishPagesTest, RecordAnswersAnUnchangedRunAndNoChangeSlipsPast)
{
    struct Change
    {
        const char* what;
        std::function<void(CPageInfo&, const TempDir&, const std::string& record)> make;
        int written;
        std::vector<DiagnosticKind> warnings;
    };
    const std::string beachPage = "Web/photos/beach.html";
    const Change changes[] = {
        { "a page edited by hand to its old size and time",
          [&](CPageInfo&, const TempDir& root, const std::string&) {
              EditKeepingSizeAndTime(root / beachPage);
          },
          1, {} },
        { "a page removed", [&](CPageInfo&, const TempDir& root, const std::string&) { fs::remove(root / beachPage); },
          1, {} },
        { "a thumbnail removed",
          [](CPageInfo& page, const TempDir&, const std::string&) {
              fs::remove(ThumbnailFile(page.Picture(1).m_strFileName));
          },
          0, { DiagnosticKind::missingThumbnail } },
        { "a caption changed",
          [](CPageInfo& page, const TempDir&, const std::string&) { page.Picture(1).m_strCaption = "The boat"; }, 3,
          {} },
        { "another day's footer", [](CPageInfo&, const TempDir&, const std::string&) {
              SetLocalDateSource([] { return LocalDate { 6, 3, 2002 }; });
          },
          4, {} },
        { "other page writers of the same version (another build)",
          [](CPageInfo&, const TempDir&, const std::string&) { SetPageWritersFingerprint("another build's"); }, 0,
          {} },
        { "the record cut short",
          [](CPageInfo&, const TempDir&, const std::string& record) {
              fs::resize_file(record, fs::file_size(record) / 2);
          },
          0, {} },
        { "the record overwritten with another file",
          [](CPageInfo&, const TempDir&, const std::string& record) { WriteFileBytes(record, "not a record"); }, 0,
          {} },
        { "a record of the earlier format",
          [](CPageInfo&, const TempDir&, const std::string& record) {
              std::string bytes = ReadFileBytes(record);
              const std::size_t version = bytes.find('\n') - 1;
              ASSERT_EQ(bytes.substr(0, version), "lumigrove publish record ");
              bytes[version] = '2';
              WriteFileBytes(record, bytes);
          },
          0, {} },
    };
    // Pages stamped before the record was taken are trusted by their
    // stamps; pages stamped in its clock tick or later are read. Which a run
    // meets depends on the clock, so both are made here.
    for (const bool readAll : { false, true })
    for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.what) + (readAll ? ", every page read" : ", every page trusted"));
        FixedDate date;
        struct OwnWriters
        {
            ~OwnWriters() { SetPageWritersFingerprint({}); }
        } ownWriters;
        TempDir root;
        const auto page = WorkedDocument(root);
        const std::string record = root / "cache/published.record";
        const PublishOptions options { "", false, record };

        const PublishResult first = PublishPages(*page, options);
        ASSERT_EQ(first.status, PublishStatus::ok);
        ASSERT_EQ(first.written, 4);
        EXPECT_FALSE(first.fromRecord);
        std::optional<PublishRecord> made = PublishRecord::Load(record, kAnySize);
        ASSERT_TRUE(made);
        made->taken = readAll ? 0 : std::numeric_limits<std::int64_t>::max();
        made->Save(record);
        const std::string published = TreeSnapshot(root);
        const PublishResult again = PublishPages(*page, options);
        EXPECT_TRUE(again.fromRecord);
        EXPECT_EQ(again.status, PublishStatus::ok);
        EXPECT_EQ(again.written, 0);
        EXPECT_EQ(again.unchanged, 4);
        EXPECT_EQ(TreeSnapshot(root), published);

        change.make(*page, root, record);
        const PublishResult changed = PublishPages(*page, options);
        EXPECT_FALSE(changed.fromRecord);
        EXPECT_EQ(changed.written, change.written);
        EXPECT_EQ(changed.unchanged, 4 - change.written);
        std::vector<DiagnosticKind> kinds;
        for (const Diagnostic& d : changed.diagnostics)
            kinds.push_back(d.kind);
        EXPECT_EQ(kinds, change.warnings);
        // Every page as a run with no record writes it.
        std::vector<std::string> pages;
        for (const char* file : kWorkedPages)
            pages.push_back(ReadFileBytes(root / file));
        for (const char* file : kWorkedPages)
            fs::remove(root / file);
        ASSERT_EQ(PublishPages(*page).written, 4);
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i], ReadFileBytes(root / kWorkedPages[i])) << kWorkedPages[i];

        // The long run's record answers the next, warnings and all; the
        // pages were just written again, so it is made anew first.
        ASSERT_FALSE(PublishPages(*page, options).fromRecord);
        const PublishResult last = PublishPages(*page, options);
        EXPECT_TRUE(last.fromRecord);
        EXPECT_EQ(last.unchanged, 4);
        EXPECT_EQ(Texts(last.diagnostics), Texts(changed.diagnostics));
    }
}

// LUMIGROVE_THREADS=1 runs publishing on the calling thread alone (the
// plan's listing, the building ahead, the finishing of new pages and the
// record's check), and the pages come out as with every thread.
TEST(PublishPagesTest, OneThreadGivesTheSamePages)
{
    const auto threadsNow = [] {
        int count = 0;
        for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    };
    // The process's own threads before the runs (a sanitizer's runtime may keep one).
    const int before = threadsNow();
    std::vector<std::string> pagesOf[2];
    int mostThreads[2] = { 0, 0 };
    for (const bool oneThread : { true, false }) {
        SCOPED_TRACE(oneThread ? "one thread" : "every thread");
        if (oneThread)
            ::setenv("LUMIGROVE_THREADS", "1", 1);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        page->m_pictures.clear();
        for (int i = 0; i < 200; ++i)
            AddPicture(*page, root / ("Web/photos/f" + std::to_string(i % 10) + "/p" + std::to_string(i) + ".jpg"),
                       "Picture " + std::to_string(i));
        CreateInputs(*page);
        const PublishOptions options { "", false, root / "cache/published.record" };
        int& most = mostThreads[oneThread ? 0 : 1];
        {
            FaultHookScope hook([&](CFile::Op, const std::string&) {
                most = std::max(most, threadsNow());
                return 0;
            });
            const PublishResult first = PublishPages(*page, options);
            EXPECT_EQ(first.status, PublishStatus::ok);
            EXPECT_EQ(first.written, 202);
        }
        EXPECT_TRUE(PublishPages(*page, options).fromRecord);
        ::unsetenv("LUMIGROVE_THREADS");
        for (const auto& entry : fs::recursive_directory_iterator(root.path() / "Web"))
            if (entry.path().extension() == ".html")
                pagesOf[oneThread ? 0 : 1].push_back(fs::relative(entry.path(), root.path()).string() + "\n" +
                                                     ReadFileBytes(entry.path()));
        std::sort(pagesOf[oneThread ? 0 : 1].begin(), pagesOf[oneThread ? 0 : 1].end());
    }
    EXPECT_EQ(mostThreads[0], before);
    EXPECT_GT(mostThreads[1], before);
    ASSERT_EQ(pagesOf[0].size(), 202u);
    EXPECT_EQ(pagesOf[0], pagesOf[1]);
}

// The pages of a large gallery are looked at by two threads when its
// record is checked: a page edited in either half is found, though its
// folder, size and modification time are as they were.
TEST(PublishPagesTest, RecordOfALargeGalleryMissesNoPageEdited)
{
    for (const int edited : { -1, 3, 200 }) { // the entry whose page is edited; -1 none
        SCOPED_TRACE(edited);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        AddManyPictures(*page, page->m_strHtmlFile);
        const std::string record = root / "cache/published.record";
        const PublishOptions options { "", false, record };
        ASSERT_EQ(PublishPages(*page, options).status, PublishStatus::ok);
        // Every page trusted by its stamp, as when the clock has moved on.
        std::optional<PublishRecord> made = PublishRecord::Load(record, kAnySize);
        ASSERT_TRUE(made);
        made->taken = std::numeric_limits<std::int64_t>::max();
        made->Save(record);
        if (edited >= 0)
            EditKeepingSizeAndTime(SlidePageFile(page->Picture(edited).m_strFileName));

        const PublishResult again = PublishPages(*page, options);

        EXPECT_EQ(again.status, PublishStatus::ok);
        EXPECT_EQ(again.fromRecord, edited < 0);
        EXPECT_EQ(again.written, edited < 0 ? 0 : 1);
    }
}

// After each kind of change, a run with a record builds, reads back and
// writes only the pages the change reaches, and leaves every page as a run
// without a record would (bytes and warnings); a check first foretells it
// and writes nothing. While the plan's paths and folders hold, a page whose
// own inputs and file are unchanged is neither built nor read.
TEST(PublishPagesTest, RebuildTouchesOnlyThePagesAChangeReaches)
{
    constexpr int kPictures = 8; // pages: the gallery, all-images and 8 slides
    constexpr int kPages = kPictures + 2;
    constexpr int kMiddle = 4;
    struct Change
    {
        const char* what;
        std::function<void(CPageInfo&, const TempDir&)> make;
        int built, readBack, written;
    };
    const Change changes[] = {
        { "nothing", [](CPageInfo&, const TempDir&) {}, 0, 0, 0 },
        // Saved as a new file at the document's name, as saving does.
        { "one caption, the document saved",
          [](CPageInfo& page, const TempDir& root) {
              page.Picture(kMiddle).m_strCaption = "A new caption";
              WriteFileBytes(root / "Web/saved.lgf", "saved again");
              fs::rename(root / "Web/saved.lgf", root / "Web/gallery.lgf");
          },
          3, 3, 3 },
        { "the title", [](CPageInfo& page, const TempDir&) { page.m_strTitle += " again"; }, kPages, kPages, kPages },
        { "a slide page edited by hand",
          [](CPageInfo& page, const TempDir&) {
              EditKeepingSizeAndTime(SlidePageFile(page.Picture(kMiddle).m_strFileName));
          },
          1, 1, 1 },
        // A path changed: the plan is made again and every page compared.
        { "a picture removed",
          [](CPageInfo& page, const TempDir&) { page.m_pictures.erase(page.m_pictures.begin() + kMiddle); },
          kPages - 1, kPages - 1, 4 },
        { "a picture added at the end",
          [](CPageInfo& page, const TempDir& root) {
              AddPicture(page, root / "Web/photos/added.jpg", "Added");
              CreateInputs(page);
          },
          kPages + 1, kPages, 4 },
        // A folder the plan read changed: the plan is made again too.
        { "a stranger file in the pictures' folder",
          [](CPageInfo&, const TempDir& root) { WriteFileBytes(root / "Web/photos/notes.txt", "a note"); }, kPages,
          kPages, 0 },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        for (int i = page->GetPictureCount(); i < kPictures; ++i)
            AddPicture(*page, root / ("Web/photos/p" + std::to_string(i) + ".jpg"), "Picture " + std::to_string(i));
        CreateInputs(*page);
        const std::string document = root / "Web/gallery.lgf";
        WriteFileBytes(document, "saved");
        const std::string record = root / "cache/published.record";
        const PublishOptions options { document, false, record };
        const PublishResult first = PublishPages(*page, options);
        ASSERT_EQ(first.status, PublishStatus::ok);
        ASSERT_EQ(first.written, kPages);
        // Every page trusted by its stamp, as when the clock has moved on.
        std::optional<PublishRecord> made = PublishRecord::Load(record, kAnySize);
        ASSERT_TRUE(made);
        made->taken = std::numeric_limits<std::int64_t>::max();
        made->Save(record);

        change.make(*page, root);
        const std::string before = TreeSnapshot(root);
        const PublishResult check = PublishPages(*page, { document, true, record });
        EXPECT_EQ(TreeSnapshot(root), before);
        const PublishResult again = PublishPages(*page, options);
        EXPECT_EQ(again.status, PublishStatus::ok);
        EXPECT_EQ(again.built, change.built);
        EXPECT_EQ(again.readBack, change.readBack);
        EXPECT_EQ(again.written, change.written);
        EXPECT_EQ(again.written + again.unchanged, page->GetPictureCount() + 2);
        EXPECT_EQ(check.written, again.written);
        EXPECT_EQ(check.unchanged, again.unchanged);

        // Every page, and the warnings, as a run with no record gives them.
        std::vector<std::string> files { page->m_strHtmlFile, page->m_strBigHtmlFile };
        for (int i = 0; i < page->GetPictureCount(); ++i)
            files.push_back(SlidePageFile(page->Picture(i).m_strFileName));
        std::vector<std::string> bytes;
        for (const std::string& file : files)
            bytes.push_back(ReadFileBytes(file));
        for (const std::string& file : files)
            fs::remove(file);
        const PublishResult fresh = PublishPages(*page);
        EXPECT_EQ(Texts(fresh.diagnostics), Texts(again.diagnostics));
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(bytes[i], ReadFileBytes(files[i])) << files[i];
    }
}

// The digest that stands for a run's inputs changes with each of them, and
// with a byte moved from one text to the next.
TEST(PublishPagesTest, InputsDigestTellsEveryInputApart)
{
    FixedDate date;
    TempDir root;
    const CurrentDirScope inRoot(root.path());
    const auto page = WorkedDocument(root);
    const std::string document = root / "trip.lgf";
    const Sha256::Digest before = DigestInputs(*page, document).hash;
    const struct
    {
        const char* what;
        std::function<void(CPageInfo&, std::string& document)> change;
    } changes[] = {
        { "the gallery page", [](CPageInfo& p, std::string&) { p.m_strHtmlFile += "x"; } },
        { "the all-images page", [](CPageInfo& p, std::string&) { p.m_strBigHtmlFile.clear(); } },
        { "the style sheet", [](CPageInfo& p, std::string&) { p.m_strStyleSheet += "x"; } },
        { "the title", [](CPageInfo& p, std::string&) { p.m_strTitle += "!"; } },
        { "the introduction", [](CPageInfo& p, std::string&) { p.m_strIntroduction += "!"; } },
        { "the left icon", [](CPageInfo& p, std::string&) { p.m_strLeftIcon += "x"; } },
        { "the right icon", [](CPageInfo& p, std::string&) { p.m_strRightIcon += "x"; } },
        { "the home icon", [](CPageInfo& p, std::string&) { p.m_strHomeIcon += "x"; } },
        { "a picture", [](CPageInfo& p, std::string&) { p.Picture(1).m_strFileName += "x"; } },
        { "a caption", [](CPageInfo& p, std::string&) { p.Picture(1).m_strCaption = "The boat"; } },
        { "a picture more", [](CPageInfo& p, std::string&) { AddPicture(p, p.Picture(0).m_strFileName); } },
        { "a byte moved from the title to the introduction",
          [](CPageInfo& p, std::string&) {
              p.m_strIntroduction.insert(0, 1, p.m_strTitle.back());
              p.m_strTitle.pop_back();
          } },
        { "the document", [](CPageInfo&, std::string& d) { d += "x"; } },
        { "a document never saved", [](CPageInfo&, std::string& d) { d.clear(); } },
        { "the current folder", [&](CPageInfo&, std::string&) { fs::current_path(root.path() / "Web"); } },
        { "the footer's date", [](CPageInfo&, std::string&) {
             SetLocalDateSource([] { return LocalDate { 6, 3, 2002 }; });
         } },
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const auto changed = WorkedDocument(root);
        std::string changedDocument = document;
        const CurrentDirScope stays(root.path());
        const FixedDate sameDate;
        ASSERT_TRUE(DigestInputs(*changed, changedDocument).hash == before);
        c.change(*changed, changedDocument);
        EXPECT_TRUE(DigestInputs(*changed, changedDocument).hash != before);
    }
}

// The record keeps a digest of the document in place of a copy: however
// long its captions, title and introduction, a gallery's record is as
// large, and a caption changed still sends the run the long way.
TEST(PublishPagesTest, RecordHoldsNoCopyOfTheDocument)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    AddManyPictures(*page, page->m_strHtmlFile);
    const std::string record = root / "cache/published.record";
    const PublishOptions options { "", false, record };
    ASSERT_EQ(PublishPages(*page, options).status, PublishStatus::ok);
    const auto plainSize = fs::file_size(record);

    page->m_strTitle.append(5000, 't');
    page->m_strIntroduction.append(5000, 'i');
    for (auto& picture : page->m_pictures)
        picture->m_strCaption.append(1000, 'c');
    const PublishResult longer = PublishPages(*page, options);

    EXPECT_FALSE(longer.fromRecord);
    EXPECT_EQ(longer.written, 2 + page->GetPictureCount());
    EXPECT_EQ(fs::file_size(record), plainSize);
    EXPECT_LT(plainSize, 100u * page->m_pictures.size());
    EXPECT_TRUE(PublishPages(*page, options).fromRecord);
}

// A file at the record's place larger than a record of the document can
// be is refused by its size alone, without a byte of it read, however
// large; the run goes the long way and keeps a new record. Up to the
// limit, a file is read.
TEST(PublishPagesTest, RecordLargerThanItsDocumentAllowsIsNotRead)
{
    const struct
    {
        const char* what;
        std::function<std::uintmax_t(std::uintmax_t genuine, std::uintmax_t limit)> size;
        bool read;
        bool answered;
    } cases[] = {
        { "the record as kept", [](std::uintmax_t genuine, std::uintmax_t) { return genuine; }, true, true },
        { "grown to the limit", [](std::uintmax_t, std::uintmax_t limit) { return limit; }, true, false },
        { "a byte over the limit", [](std::uintmax_t, std::uintmax_t limit) { return limit + 1; }, false, false },
        { "a terabyte, sparse", [](std::uintmax_t, std::uintmax_t) { return std::uintmax_t(1) << 40; }, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        const std::string record = root / "cache/published.record";
        const PublishOptions options { "", false, record };
        ASSERT_EQ(PublishPages(*page, options).status, PublishStatus::ok);
        const std::uintmax_t genuine = fs::file_size(record);
        const std::uint64_t limit = DigestInputs(*page, "").recordLimit;
        ASSERT_LT(genuine, limit);
        fs::resize_file(record, c.size(genuine, limit)); // zeros after the record's own bytes

        bool read = false;
        PublishResult again;
        {
            FaultHookScope hook([&](CFile::Op op, const std::string& path) {
                read = read || (op == CFile::Op::read && path == record);
                return 0;
            });
            again = PublishPages(*page, options);
        }

        EXPECT_EQ(read, c.read);
        EXPECT_EQ(again.fromRecord, c.answered);
        EXPECT_EQ(again.status, PublishStatus::ok);
        EXPECT_EQ(again.unchanged, 4);
        EXPECT_EQ(fs::file_size(record), genuine);
    }
}

// The limit holds the record of a large gallery, even one that warns of
// everything a record can keep: every picture and thumbnail missing, and
// no link between its pictures' folders and the page fields' (the pictures
// named relative to the current folder, the pages' paths absolute). And
// it stays within a few times such a record, so a damaged file of another
// size is not read.
TEST(PublishPagesTest, RecordLimitHoldsTheRecordOfALargeGallery)
{
    for (const bool warnEverything : { false, true }) {
        SCOPED_TRACE(warnEverything ? "every warning a record can keep" : "every file there");
        FixedDate date;
        TempDir root;
        const CurrentDirScope inRoot(root.path());
        const auto page = WorkedDocument(root);
        page->m_pictures.clear();
        for (int i = 0; i < 1200; ++i) {
            // A folder a picture, when even the links between them are to fail.
            const std::string folder = "summer holidays at the coast " + std::to_string(warnEverything ? i : i / 12);
            const std::string picture = folder + "/DSC_" + std::to_string(10000 + i) + " on the beach.jpg";
            fs::create_directories(root.path() / folder);
            AddPicture(*page, warnEverything ? picture : root / picture, "Picture " + std::to_string(i));
        }
        if (!warnEverything)
            CreateInputs(*page);
        const std::string record = root / "cache/published.record";
        const PublishOptions options { "", false, record };

        const PublishResult first = PublishPages(*page, options);
        ASSERT_EQ(first.status, warnEverything ? PublishStatus::warnings : PublishStatus::ok);
        ASSERT_EQ(first.written, 1202);
        ASSERT_TRUE(fs::exists(record));
        if (warnEverything) {
            EXPECT_GT(first.diagnostics.size(), 10u * 1200);
        }

        EXPECT_TRUE(PublishPages(*page, options).fromRecord);
        const std::uint64_t limit = DigestInputs(*page, "").recordLimit;
        if (warnEverything) {
            EXPECT_GT(fs::file_size(record) * 4, limit);
        }
    }
}

// A folder that changes while a run writes its pages (a thumbnail made or
// a picture deleted by hand, or by another program) is not taken into the
// record as the run left it: the next run sees the change and warns of
// what it finds, whether the change came at the first page or right after
// the last one written in that folder, in the same clock tick.
TEST(PublishPagesTest, RecordAbsorbsNoChangeMadeWhileTheRunWrites)
{
    struct Change
    {
        const char* what;
        std::function<void(CPageInfo&)> before; // to the document's files, before the first run
        std::function<void(CPageInfo&)> during;
        std::vector<DiagnosticKind> first, next;
    };
    const auto boat = [](CPageInfo& page) { return page.Picture(1).m_strFileName; };
    const Change changes[] = {
        { "a thumbnail made", [&](CPageInfo& page) { fs::remove(ThumbnailFile(boat(page))); },
          [&](CPageInfo& page) { WriteFileBytes(ThumbnailFile(boat(page)), "made meanwhile"); },
          { DiagnosticKind::missingThumbnail }, {} },
        { "a picture deleted", [](CPageInfo&) {}, [&](CPageInfo& page) { fs::remove(boat(page)); }, {},
          { DiagnosticKind::missingInput } },
    };
    const auto kinds = [](const PublishResult& result) {
        std::vector<DiagnosticKind> found;
        for (const Diagnostic& d : result.diagnostics)
            found.push_back(d.kind);
        return found;
    };
    for (const bool atTheLastPage : { false, true })
    for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.what) + (atTheLastPage ? " after the last page" : " at the first page"));
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        change.before(*page);
        const std::string record = root / "cache/published.record";
        const PublishOptions options { "", false, record };
        bool changed = false;
        {
            FaultHookScope hook([&](CFile::Op op, const std::string& path) {
                const bool now = atTheLastPage ? op == CFile::Op::close && path.find("boat.html") != std::string::npos
                                               : op == CFile::Op::write;
                if (now && !changed) {
                    changed = true;
                    change.during(*page);
                }
                return 0;
            });
            const PublishResult first = PublishPages(*page, options);
            ASSERT_EQ(first.written, 4);
            EXPECT_EQ(kinds(first), change.first);
        }
        ASSERT_TRUE(changed);
        const PublishResult next = PublishPages(*page, options);
        EXPECT_FALSE(next.fromRecord);
        EXPECT_EQ(kinds(next), change.next);
        // Then the record holds again.
        EXPECT_TRUE(PublishPages(*page, options).fromRecord);
    }
}

// Records nobody uses any more are removed by a publishing run, at most
// once a day and never while another run holds their folder: those not
// used for 90 days and those whose document is gone (for a document never
// saved, its gallery page). Nothing else in the folder is touched: no
// file that is not named as a record, no link, no folder, no record of a
// format this program does not know while it is young. Using a record
// makes it young again.
TEST(PublishPagesTest, PublishingPrunesRecordsNobodyUses)
{
    FixedDate date;
    TempDir cache;
    const CacheHomeScope cacheHome(cache);
    struct Gallery
    {
        TempDir root;
        std::unique_ptr<CPageInfo> page = WorkedDocument(root);
        std::string document; // empty: never saved
        std::string record = PublishRecordFile(page->m_strHtmlFile);

        explicit Gallery(bool saved)
        {
            if (saved) {
                document = root / "gallery.lgf";
                WriteFileBytes(document, "a document\n");
            }
        }
        PublishResult Publish(bool checkOnly = false) const
        {
            return PublishPages(*page, { document, checkOnly, record });
        }
    };
    Gallery current(true), unused(true), usedLately(true), documentGone(true), untitledGone(false),
        untitledHere(false);
    for (const Gallery* g : { &current, &unused, &usedLately, &documentGone, &untitledGone, &untitledHere })
        ASSERT_EQ(g->Publish().status, PublishStatus::ok);
    const fs::path folder = fs::path(current.record).parent_path();
    const std::string marker = (folder / "last-pruned").string();
    ASSERT_TRUE(fs::is_regular_file(marker));
    SetDaysOld(unused.record, 91);
    SetDaysOld(usedLately.record, 89);
    fs::remove(documentGone.document);
    fs::remove(untitledGone.page->m_strHtmlFile);
    const std::string currentName = fs::path(current.record).filename().string();
    const std::string oldTemporary = (folder / ("." + currentName + ".lumigrove-recordAbC123")).string();
    const std::string newTemporary = (folder / ("." + currentName + ".lumigrove-recordXyZ789")).string();
    const std::string notes = (folder / "notes.txt").string();
    const std::string link = (folder / "0123456789abcdef.record").string();
    const std::string linked = cache / "elsewhere.record";
    const std::string namedFolder = (folder / "fedcba9876543210.record").string();
    const std::string otherFormat = (folder / "00000000000000aa.record").string();
    for (const std::string& file : { oldTemporary, newTemporary, notes, linked })
        WriteFileBytes(file, "bytes\n");
    WriteFileBytes(otherFormat, "lumigrove publish record 9\n" + std::string(100, '\0'));
    fs::copy_file(unused.record, linked, fs::copy_options::overwrite_existing);
    fs::create_symlink(linked, link);
    fs::create_directory(namedFolder);
    for (const std::string& file : { oldTemporary, notes, linked, link, namedFolder })
        SetDaysOld(file, 400);
    const auto there = [](const std::string& path) { return fs::exists(fs::symlink_status(path)); };
    const std::vector<std::string> kept = { current.record, usedLately.record, untitledHere.record, newTemporary,
                                            notes, link, linked, namedFolder, otherFormat, marker };
    const std::vector<std::string> pruned = { unused.record, documentGone.record, untitledGone.record,
                                              oldTemporary };

    // Pruned a moment ago (when the folder was made): not again today.
    EXPECT_TRUE(current.Publish().fromRecord);
    for (const std::string& file : pruned)
        EXPECT_TRUE(there(file)) << file;

    // Due, but another run holds the folder; and a check never prunes.
    SetDaysOld(marker, 2);
    {
        const RecordFolderHold otherRun(untitledHere.record, false);
        ASSERT_TRUE(otherRun.Usable());
        EXPECT_TRUE(current.Publish().fromRecord);
    }
    EXPECT_TRUE(current.Publish(true).fromRecord);
    for (const std::string& file : pruned)
        EXPECT_TRUE(there(file)) << file;

    EXPECT_TRUE(current.Publish().fromRecord);
    for (const std::string& file : pruned)
        EXPECT_FALSE(there(file)) << file;
    for (const std::string& file : kept)
        EXPECT_TRUE(there(file)) << file;

    // A record used again is young: its run marks it so.
    EXPECT_TRUE(usedLately.Publish().fromRecord);
    struct stat st {};
    ASSERT_EQ(::stat(usedLately.record.c_str(), &st), 0);
    EXPECT_GT(st.st_mtim.tv_sec, std::time(nullptr) - 60);
}

// A picture listed twice gets one slide page, the one its last entry
// writes, which is what stood at the end when each entry wrote its own.
TEST(PublishPagesTest, PictureListedTwiceGetsThePageOfItsLastEntry)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    AddPicture(*page, page->Picture(0).m_strFileName, "The beach again");

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::ok);
    EXPECT_EQ(result.written, 4); // gallery, all-images, boat, beach
    const std::string beach = ReadFileBytes(root / "Web/photos/beach.html");
    EXPECT_NE(beach.find("\t\t\tThe beach again\n"), std::string::npos);
    EXPECT_NE(beach.find("<A HREF=\"boat.html\">\n\t\t\t\t<IMG SRC=\"../icons/left.gif\" ALT=\"Previous\">"), std::string::npos);
    EXPECT_EQ(beach.find("right.gif"), std::string::npos) << "the last entry has no next picture";
}

// One file under two names (a hard link) is two pictures, each with the
// slide page the gallery links to; one folder reached two ways (a link to
// it) gives one slide page, which the later entry takes.
TEST(PublishPagesTest, OneFileUnderTwoNamesGetsTwoSlidePages)
{
    namespace fs = std::filesystem;
    const struct
    {
        const char* name;
        const char* added; // under Web/, made to be photos/beach.jpg
        bool hardLink;
        int pages;
        const char* written; // the slide page of the added entry, under Web/
    } cases[] = {
        { "hard link", "photos/beach-copy.jpg", true, 5, "photos/beach-copy.html" },
        { "linked folder", "again/beach.jpg", false, 4, "photos/beach.html" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        if (c.hardLink)
            fs::create_hard_link(root / "Web/photos/beach.jpg", root / (std::string("Web/") + c.added));
        else
            fs::create_directory_symlink(root / "Web/photos", root / "Web/again");
        AddPicture(*page, root / (std::string("Web/") + c.added), "Again");
        CreateInputs(*page);

        const PublishResult result = PublishPages(*page);

        EXPECT_EQ(result.status, PublishStatus::ok);
        EXPECT_EQ(result.written, c.pages);
        EXPECT_NE(ReadFileBytes(root / (std::string("Web/") + c.written)).find("\t\t\tAgain\n"), std::string::npos);
        EXPECT_TRUE(fs::exists(root / "Web/photos/beach.html"));
    }
}

// Pages are built ahead of the writing, many at a time: in a gallery of
// more pages than are built ahead at once, with an entry listed again later
// (whose page is built and dropped) in the middle, every file must get the
// bytes of its own page, as the page is built alone.
TEST(PublishPagesTest, EveryPageOfALargeGalleryGetsItsOwnBytes)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    AddManyPictures(*page, page->m_strHtmlFile);
    const int dropped = 2 + 10 * 12; // listed again at the end
    AddPicture(*page, page->Picture(dropped).m_strFileName, "Again");
    const int entries = page->GetPictureCount();

    const PublishResult result = PublishPages(*page);

    ASSERT_EQ(result.status, PublishStatus::ok);
    EXPECT_EQ(result.written, 2 + entries - 1);
    const auto alone = [&](const std::function<void(CHtmlWriter&, CPublishReport&)>& write) {
        CHtmlWriter writer;
        CPublishReport report;
        write(writer, report);
        return writer.TakeText();
    };
    EXPECT_EQ(ReadFileBytes(page->m_strHtmlFile),
              alone([&](CHtmlWriter& w, CPublishReport& r) { WriteGalleryPage(w, *page, r); }));
    for (int i = 0; i < entries; ++i) {
        if (i == dropped)
            continue;
        EXPECT_EQ(ReadFileBytes(SlidePageFile(page->Picture(i).m_strFileName)),
                  alone([&](CHtmlWriter& w, CPublishReport& r) { WriteSlidePage(w, *page, i, r); }))
            << "entry " << i;
    }
}

// A page that fails as it is closed, far into a large gallery, stops the
// run there as a page that fails to be written does: the pages before it
// are complete, none of those made after it meanwhile is left, and no
// record is kept.
TEST(PublishPagesTest, ALargeGalleryStopsAtAPageThatFailsToClose)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    AddManyPictures(*page, page->m_strHtmlFile);
    const int struck = 150; // the entry
    const std::string struckPage = SlidePageFile(page->Picture(struck).m_strFileName);
    FaultHookScope hook([&](CFile::Op op, const std::string& path) {
        return op == CFile::Op::close && path == struckPage ? EIO : 0;
    });
    const std::string record = root / "publish.record";

    const PublishResult result = PublishPages(*page, { "", false, record });

    EXPECT_EQ(result.status, PublishStatus::fileError);
    EXPECT_EQ(result.written, 2 + struck);
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].text,
              std::string(kFailed) + "\nCannot create " + struckPage + ": " + std::strerror(EIO));
    CPublishReport scratch;
    for (int i = 0; i < page->GetPictureCount(); ++i) {
        const std::string slide = SlidePageFile(page->Picture(i).m_strFileName);
        if (i < struck) {
            CHtmlWriter writer;
            WriteSlidePage(writer, *page, i, scratch);
            EXPECT_EQ(ReadFileBytes(slide), writer.TakeText()) << "entry " << i;
        } else {
            EXPECT_FALSE(fs::exists(slide)) << "entry " << i;
        }
    }
    EXPECT_TRUE(Temporaries(root).empty());
    EXPECT_FALSE(fs::exists(record));
}

// Files the pages link to but that are not there are named once each, after
// the pages were written: the run still publishes.
TEST(PublishPagesTest, MissingInputsAreNamedOnceEachAndThePagesAreWritten)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    fs::remove(page->m_strStyleSheet);
    fs::remove(page->m_strHomeIcon);
    fs::remove(ThumbnailFile(page->Picture(1).m_strFileName));
    const std::string beachThumbnail = ThumbnailFile(page->Picture(0).m_strFileName);
    fs::remove(beachThumbnail);
    fs::create_directory(beachThumbnail);
    const std::string lost = root / "Web/photos/lost.jpg";
    AddPicture(*page, lost);
    AddPicture(*page, lost);

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::warnings);
    EXPECT_EQ(result.written, 5);
    EXPECT_EQ(Texts(result.diagnostics), (std::vector<std::string> {
                                              "The style sheet " + page->m_strStyleSheet + " does not exist.",
                                              "The home icon " + page->m_strHomeIcon + " does not exist.",
                                              "The thumbnail " + beachThumbnail + " of " +
                                                  page->Picture(0).m_strFileName + " is not a file.",
                                              "The thumbnail " + (root / "Web/photos/tn_boat.jpg") + " of " +
                                                  page->Picture(1).m_strFileName + " does not exist.",
                                              "The picture " + lost + " does not exist.",
                                              "The thumbnail " + (root / "Web/photos/tn_lost.jpg") + " of " + lost +
                                                  " does not exist.",
                                          }));
    // Thumbnails apart, as they can be made for the user.
    for (const auto& d : result.diagnostics)
        EXPECT_EQ(d.kind, d.text.starts_with("The thumbnail") ? DiagnosticKind::missingThumbnail
                                                               : DiagnosticKind::missingInput);
}

// What stops a run is named with its page and the system's reason, below
// the written message; the pages before it are complete.
TEST(PublishPagesTest, FileFailureNamesThePageAndTheCause)
{
    const std::string longName(251, 'x'); // a 255-byte picture name, a 256-byte page name
    const struct
    {
        const char* name;
        std::function<void(CPageInfo&, const TempDir&)> prepare;
        CFile::FaultHook fault;
        std::string failingPage; // under root
        std::string cause;
        int written;
    } cases[] = {
        { "the gallery page's folder is missing",
          [](CPageInfo& p, const TempDir& root) { p.m_strHtmlFile = root / "missing/index.html"; }, nullptr,
          "missing/index.html", std::strerror(ENOENT), 0 },
        { "a picture name of 255 bytes",
          [&](CPageInfo& p, const TempDir& root) {
              AddPicture(p, root / ("Web/photos/" + longName + ".jpg"));
              WriteFileBytes(root / ("Web/photos/" + longName + ".jpg"), "picture");
          },
          nullptr, "Web/photos/" + longName + ".html", std::strerror(ENAMETOOLONG), 4 },
        { "the disk fills up on the first slide page", nullptr,
          [](CFile::Op op, const std::string& path) {
              return op == CFile::Op::write && PageOf(path).ends_with("/beach.html") ? ENOSPC : 0;
          },
          "Web/photos/beach.html", std::strerror(ENOSPC), 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        if (c.prepare)
            c.prepare(*page, root);
        FaultHookScope hook(c.fault);

        const PublishResult result = PublishPages(*page);

        EXPECT_EQ(result.status, PublishStatus::fileError);
        EXPECT_EQ(result.written, c.written);
        ASSERT_FALSE(result.diagnostics.empty());
        const Diagnostic& error = result.diagnostics.back();
        EXPECT_EQ(error.kind, DiagnosticKind::fileError);
        EXPECT_EQ(error.files, std::vector<std::string> { root / c.failingPage });
        EXPECT_EQ(error.text, std::string(kFailed) + "\nCannot create " + (root / c.failingPage) + ": " + c.cause);
        EXPECT_TRUE(Temporaries(root).empty());
        struct stat st {};
        EXPECT_NE(::lstat((root / c.failingPage).c_str(), &st), 0);
    }
}

// A page the user made read-only is not replaced, as it was not when pages
// were written in place. The superuser may write anything: for it a page
// without any write bit counts as read-only.
TEST(PublishPagesTest, ReadOnlyPageStopsTheRunAndKeepsItsBytes)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    const std::string slide = root / "Web/photos/beach.html";
    WriteFileBytes(slide, "my own page\n");
    ASSERT_EQ(::chmod(slide.c_str(), 0444), 0);

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::fileError);
    EXPECT_EQ(result.written, 2);
    ASSERT_FALSE(result.diagnostics.empty());
    EXPECT_EQ(result.diagnostics.back().text,
              std::string(kFailed) + "\nCannot create " + slide + ": " + std::strerror(EACCES));
    EXPECT_EQ(ReadFileBytes(slide), "my own page\n");
    EXPECT_FALSE(fs::exists(root / "Web/photos/boat.html"));
}

// A picture given by a relative path shares no folder with the full paths:
// each link that cannot be made is empty and named once, in the order the
// pages met it, and generation goes on to the end.
TEST(PublishPagesTest, PathWithoutCommonFolderGivesEmptyLinksAndGoesOn)
{
    FixedDate date;
    RecordingUi ui;
    TempDir root;
    CurrentDirScope cwd(root.path());
    const auto page = WorkedDocument(root);
    page->m_pictures.clear();
    const std::string beach = root / "Web/photos/beach.jpg";
    const std::string stray = "Pics/a.jpg";
    AddPicture(*page, beach, "The beach");
    AddPicture(*page, stray);
    CreateInputs(*page);

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::warnings);
    EXPECT_EQ(result.written, 4);
    const std::string gallery = page->m_strHtmlFile;
    const std::string strayPage = "Pics/a.html";
    const std::vector<std::pair<std::string, std::string>> expected = {
        { gallery, stray },                        // thumbnail and slide link
        { page->m_strBigHtmlFile, stray },         // full-size picture
        { root / "Web/photos/beach.html", stray }, // next link, both paragraphs
        { strayPage, page->m_strStyleSheet },
        { strayPage, beach }, // previous link
        { strayPage, page->m_strLeftIcon },
        { strayPage, gallery }, // home link
        { strayPage, page->m_strHomeIcon },
    };
    ASSERT_EQ(result.diagnostics.size(), expected.size()) << ::testing::PrintToString(Texts(result.diagnostics));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.diagnostics[i].kind, DiagnosticKind::noCommonFolder);
        EXPECT_EQ(result.diagnostics[i].text,
                  "Files are not in the same FileSystem:\n" + expected[i].first + " and\n" + expected[i].second);
    }
    const auto galleryLines = SplitLines(ReadFileBytes(gallery));
    ASSERT_GT(galleryLines.size(), 50u);
    EXPECT_EQ(galleryLines[48], "\t\t\t\t\t\t<A HREF=\"\">");
    EXPECT_EQ(galleryLines[49], "\t\t\t\t\t\t\t<IMG SRC=\"\" ALT=\"a.jpg\">");
    // A neighbour that cannot be linked gives a relation as empty as its
    // anchor.
    EXPECT_NE(ReadFileBytes(root / "Web/photos/beach.html").find("\n\t\t<LINK REL=\"next\" HREF=\"\">\n"),
              std::string::npos);
    // The stray picture's own page links to its picture, in its own folder.
    EXPECT_NE(ReadFileBytes(root / strayPage).find("\n\t\t\t<IMG SRC=\"a.jpg\" ALT=\"a.jpg\">\n"), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());

    // A run that stops at a page tells what the pages up to it met, and
    // nothing of the pages after it, however far ahead they were built or
    // written: a page that fails as it is closed is found out only after
    // the next one was made.
    for (const CFile::Op op : { CFile::Op::write, CFile::Op::close }) {
        SCOPED_TRACE(OpName(op));
        fs::remove(root / "Web/photos/beach.html");
        fs::remove(root / strayPage);
        FaultHookScope full([op](CFile::Op called, const std::string& path) {
            return called == op && path.ends_with("/beach.html") ? ENOSPC : 0;
        });
        const PublishResult stopped = PublishPages(*page);
        EXPECT_EQ(stopped.status, PublishStatus::fileError);
        EXPECT_EQ(stopped.written, 0);
        EXPECT_EQ(stopped.unchanged, 2);
        ASSERT_EQ(stopped.diagnostics.size(), 4u) << ::testing::PrintToString(Texts(stopped.diagnostics));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(stopped.diagnostics[i].text, result.diagnostics[i].text);
        EXPECT_EQ(stopped.diagnostics[3].kind, DiagnosticKind::fileError);
        EXPECT_FALSE(fs::exists(root / "Web/photos/beach.html"));
        EXPECT_FALSE(fs::exists(root / strayPage));
    }
}

// A check works out everything a run would report and writes nothing; the
// run that follows reports the same and ends the same way.
TEST(PublishPagesTest, CheckForetellsThePublishingRunAndWritesNothing)
{
    const struct
    {
        const char* name;
        std::function<void(CPageInfo&, const TempDir&)> prepare;
        PublishStatus status;
    } cases[] = {
        { "a clean document", nullptr, PublishStatus::ok },
        { "pages already published",
          [](CPageInfo& p, const TempDir&) { ASSERT_EQ(PublishPages(p).status, PublishStatus::ok); },
          PublishStatus::ok },
        { "a thumbnail missing",
          [](CPageInfo& p, const TempDir&) { fs::remove(ThumbnailFile(p.Picture(0).m_strFileName)); },
          PublishStatus::warnings },
        { "two pages one file",
          [](CPageInfo& p, const TempDir&) { p.m_strBigHtmlFile = p.m_strHtmlFile; }, PublishStatus::refused },
        { "a picture's folder is gone",
          [](CPageInfo& p, const TempDir& root) {
              AddPicture(p, root / "elsewhere/c.jpg");
              CreateInputs(p);
              fs::remove_all(root / "elsewhere");
          },
          PublishStatus::fileError },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        if (c.prepare)
            c.prepare(*page, root);
        const std::string before = TreeSnapshot(root);

        // Nor in the cache, where a publishing run would keep its record.
        const PublishResult check = PublishPages(*page, { "", true, root / "cache/published.record" });

        EXPECT_EQ(TreeSnapshot(root), before);
        EXPECT_EQ(check.status, c.status);
        const PublishResult run = PublishPages(*page);
        EXPECT_EQ(run.status, check.status);
        EXPECT_EQ(run.written, check.written);
        EXPECT_EQ(run.unchanged, check.unchanged);
        EXPECT_EQ(Texts(run.diagnostics), Texts(check.diagnostics));
    }
}

// Every file call of a run is failed in turn, over earlier pages and into
// a new site. The run stops at the page it struck with the one error: the
// pages before it are complete, the struck page keeps its earlier bytes (or
// is not there at all), no temporary file is left, and every later page is
// untouched.
TEST(PublishPagesTest, EveryFailurePointStopsAtItsPageAndLeavesItWhole)
{
    FixedDate date;
    SixPages site;
    ASSERT_NO_FATAL_FAILURE(site.Learn());
    const TempDir& root = site.root;
    const auto& page = site.page;
    const std::vector<std::string>& files = site.files;
    const std::vector<std::string>& complete = site.complete;

    const std::optional<std::string> absent;
    int points = 0;
    for (const std::optional<std::string>& earlier : { std::optional<std::string>("an earlier page\n"), absent }) {
        auto reset = [&] {
            for (const auto& file : files) {
                if (earlier)
                    WriteFileBytes(file, *earlier);
                else
                    fs::remove(file);
            }
        };
        reset();
        std::vector<std::pair<CFile::Op, std::string>> calls;
        {
            FileCallLog log;
            ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);
            calls = log.Calls();
        }
        for (const CFile::Op op : { CFile::Op::open, CFile::Op::write, CFile::Op::close, CFile::Op::rename }) {
            int nth = 0;
            for (const auto& [calledOp, calledPath] : calls) {
                if (calledOp != op)
                    continue;
                ++nth;
                for (const int error : { ENOSPC, EIO }) {
                    SCOPED_TRACE(std::string(earlier ? "over earlier pages: " : "new site: ") + OpName(op) + " #" +
                                 std::to_string(nth) + " (" + calledPath + "), errno " + std::to_string(error));
                    reset();
                    PublishResult result;
                    {
                        InjectFault fault(op, nth, error);
                        result = PublishPages(*page);
                        ASSERT_TRUE(fault.Struck());
                        ASSERT_EQ(PageOf(fault.StruckPath()), PageOf(calledPath));
                    }
                    ++points;
                    const std::string struckPage = PageOf(calledPath);
                    const auto struck =
                        static_cast<int>(std::find(files.begin(), files.end(), struckPage) - files.begin());
                    ASSERT_LT(struck, static_cast<int>(files.size()));
                    EXPECT_EQ(result.status, PublishStatus::fileError);
                    EXPECT_EQ(result.written, struck);
                    ASSERT_EQ(result.diagnostics.size(), 1u);
                    EXPECT_EQ(result.diagnostics[0].text, std::string(kFailed) + "\nCannot create " + struckPage +
                                                              ": " + std::strerror(error));
                    EXPECT_TRUE(Temporaries(root).empty());
                    for (int i = 0; i < static_cast<int>(files.size()); ++i) {
                        SCOPED_TRACE(files[i]);
                        struct stat st {};
                        const bool there = ::lstat(files[i].c_str(), &st) == 0;
                        if (i < struck)
                            EXPECT_EQ(ReadFileBytes(files[i]), complete[i]);
                        else if (earlier)
                            EXPECT_EQ(ReadFileBytes(files[i]), *earlier);
                        else
                            EXPECT_FALSE(there);
                    }
                }
            }
            // Every call is made once a page: a new page is named by a
            // link, an earlier one replaced by a rename.
            EXPECT_EQ(nth, 6) << OpName(op);
        }
    }
    RecordProperty("fault_points", points);
}

// A run killed before any of its file calls leaves every page as it was or
// whole, never empty or cut short, over earlier pages and in a new site;
// the next run sweeps up what the killed one left and publishes the site.
TEST(PublishPagesTest, AKilledRunLeavesEachPageOldOrWholeAndTheNextSweepsUp)
{
    FixedDate date;
    SixPages site;
    ASSERT_NO_FATAL_FAILURE(site.Learn());
    for (const std::optional<std::string>& earlier : { std::optional<std::string>("an earlier page\n"),
                                                       std::optional<std::string>() }) {
        for (int nth = 1; nth <= site.calls + 1; ++nth) {
            SCOPED_TRACE(std::string(earlier ? "over earlier pages" : "new site") + ", killed at call " +
                         std::to_string(nth));
            for (const auto& file : site.files) {
                if (earlier)
                    WriteFileBytes(file, *earlier);
                else
                    fs::remove(file);
            }
            const bool killed = KilledAtCall(nth, [&] { PublishPages(*site.page); });
            ASSERT_EQ(killed, nth <= site.calls);
            site.ExpectEachPageOldOrWhole(earlier);

            ASSERT_EQ(PublishPages(*site.page).status, PublishStatus::ok);
            EXPECT_TRUE(Temporaries(site.root).empty());
            for (std::size_t i = 0; i < site.files.size(); ++i)
                EXPECT_EQ(ReadFileBytes(site.files[i]), site.complete[i]) << site.files[i];
        }
    }
}

// A sweep takes only temporaries of ours whose writer is gone: one that a
// live run holds, and the user's own hidden files, stay.
TEST(PublishPagesTest, SweepLeavesLiveTemporariesAndOtherFilesAlone)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    const std::string beach = root / "Web/photos/beach.html";
    const std::string photos = root / "Web/photos/";
    const std::string killed = photos + ".beach.html.lumigrove-Ab12Cd";
    const std::string othersTag = photos + ".beach.html.lumigrove-thumb-Ab12Cd";
    const std::string users = photos + ".beach.html.backup";
    for (const std::string& file : { killed, othersTag, users })
        WriteFileBytes(file, "left\n");
    // A run in progress elsewhere, on a file system that makes no file
    // without a name, writing the boat's page under a temporary one.
    const HeldFile live(photos + ".boat.html.lumigrove-Zz99Yy");

    ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);

    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(othersTag)) << "another writer's temporary";
    EXPECT_TRUE(fs::exists(users));
    std::vector<std::string> liveFiles;
    for (const std::string& name : FolderEntries(root / "Web/photos"))
        if (CFileReplacement::IsTemporaryName(name, CFileReplacement::kNewFileTag))
            liveFiles.push_back(name);
    EXPECT_EQ(liveFiles.size(), 1u) << "the live temporary stays";

    // A run started beside this one sweeps the temporary of a page this one
    // is replacing: the page is written again.
    for (const char* file : kWorkedPages)
        WriteFileBytes(root / file, "an earlier page\n");
    bool swept = false;
    {
        FaultHookScope hook([&](CFile::Op op, const std::string& path) {
            if (op == CFile::Op::rename && path == beach && !swept) {
                swept = true;
                for (const std::string& name : FolderEntries(root / "Web/photos"))
                    if (CFileReplacement::IsTemporaryName(name, CFileReplacement::kNewFileTag))
                        CFileReplacement::RemoveLeftover(photos + name);
            }
            return 0;
        });
        ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);
    }
    EXPECT_TRUE(swept);
    EXPECT_EQ(ReadFileBytes(beach).substr(0, 6), "<HTML>");

    // A check writes nothing, and sweeps nothing either.
    WriteFileBytes(killed, "left\n");
    PublishOptions check;
    check.checkOnly = true;
    PublishPages(*page, check);
    EXPECT_TRUE(fs::exists(killed));
}

// Two galleries of the same pictures: the second is refused while the first
// gallery page is there, and leaves the first's pages as they were; once
// that page is gone, the second takes the slide pages over.
TEST(PublishPagesTest, AGalleryNeverTakesOverTheSlidePagesOfAnother)
{
    FixedDate date;
    TempDir root;
    const auto first = WorkedDocument(root);
    first->m_strBigHtmlFile.clear();
    ASSERT_EQ(PublishPages(*first).status, PublishStatus::ok);
    const std::string beachPage = root / "Web/photos/beach.html";
    const std::string firstBeach = ReadFileBytes(beachPage);

    const auto second = WorkedDocument(root);
    second->m_strBigHtmlFile.clear();
    second->m_strHtmlFile = root / "Web/best.html";
    second->m_strTitle = "Best of";
    second->m_pictures.erase(second->m_pictures.begin() + 1); // the beach alone

    for (const bool checkOnly : { true, false }) {
        SCOPED_TRACE(checkOnly ? "check" : "publish");
        const PublishResult refused = PublishPages(*second, { "", checkOnly, "" });
        EXPECT_EQ(refused.status, PublishStatus::refused);
        ASSERT_EQ(refused.diagnostics.size(), 1u) << ::testing::PrintToString(Texts(refused.diagnostics));
        EXPECT_EQ(refused.diagnostics[0].kind, DiagnosticKind::conflict);
        EXPECT_EQ(refused.diagnostics[0].files,
                  (std::vector<std::string> { beachPage, first->m_strHtmlFile, second->m_strHtmlFile }));
        EXPECT_EQ(ReadFileBytes(beachPage), firstBeach);
        EXPECT_FALSE(std::filesystem::exists(second->m_strHtmlFile));
    }
    // The first gallery publishes again as before: its pages are its own.
    EXPECT_EQ(PublishPages(*first).status, PublishStatus::ok);

    std::filesystem::remove(first->m_strHtmlFile);
    const PublishResult taken = PublishPages(*second);
    EXPECT_EQ(taken.status, PublishStatus::ok) << ::testing::PrintToString(Texts(taken.diagnostics));
    EXPECT_NE(ReadFileBytes(beachPage).find("<A HREF=\"../best.html\">"), std::string::npos);
}

struct HomeCase
{
    const char* name;
    std::string bytes;
    std::string home;
};

// The way home of a slide page, as every layout of its navigation has it.
TEST(PublishPagesTest, ASlidePageIsReadForItsWayHome)
{
    const auto page = [](const std::string& head, std::initializer_list<const char*> anchors) {
        std::string bytes = "<HTML>\n\t<HEAD>\n" + head + "\t</HEAD>\n\t<BODY>\n\t\t<P class=\"LumigroveSlideNavIcons\">\n";
        for (const char* href : anchors)
            bytes += std::string("\t\t\t<A HREF=\"") + href + "\">\n\t\t\t\t<IMG SRC=\"i.gif\">\n\t\t\t</A>\n";
        return bytes + "\t\t</P>\n";
    };
    const std::string prev = "\t\t<LINK REL=\"prev\" HREF=\"a.html\">\n";
    const std::string next = "\t\t<LINK REL=\"next\" HREF=\"c.html\">\n";
    const HomeCase cases[] = {
        { "middle", page(prev + next, { "a.html", "../index.html", "c.html" }), "/site/index.html" },
        { "first", page(next, { "../index.html", "c.html" }), "/site/index.html" },
        { "last", page(prev, { "a.html", "../index.html" }), "/site/index.html" },
        { "lone", page("", { "../index.html" }), "/site/index.html" },
        { "encoded", page("", { "../My%20Site/a&amp;b%23.html" }), "/site/My Site/a&b#.html" },
        { "a colon after a folder", page("", { "../a:b/index.html" }), "/site/a:b/index.html" },
        { "a scheme", page("", { "https://example.com/index.html" }), "" },
        { "two anchors, no relations to tell them apart", page("", { "a.html", "../index.html" }), "" },
        { "no link could be made", page("", { "" }), "" },
        { "from the root", page("", { "/index.html" }), "" },
        { "not a slide page", "<HTML>\n<P>hello</P>\n", "" },
    };
    for (const HomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HomeOfSlidePage(c.bytes, "/site/photos/b.html"), c.home);
    }
}
