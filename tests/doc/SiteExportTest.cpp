#include "site/SiteExport.h"

#include "CacheHomeScope.h"
#include "FaultPlan.h"
#include "PhotoFixtures.h"
#include "TempDir.h"
#include "model/PageInfo.h"
#include "doc/StarterSite.h"
#include "framework/FileLock.h"
#include "framework/FileReplacement.h"
#include "framework/Paths.h"
#include "html/LinkEncoding.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Every file below root, by its path inside root, with its size and
// modification time: what tells whether anything was written.
using Listing = std::map<std::string, std::pair<std::uintmax_t, std::int64_t>>;

Listing ListFiles(const fs::path& root)
{
    Listing listing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        listing[fs::relative(entry.path(), root).string()] = {
            static_cast<std::uintmax_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec };
    }
    return listing;
}

std::set<std::string> NamesOf(const Listing& listing)
{
    std::set<std::string> names;
    for (const auto& [name, stamp] : listing)
        names.insert(name);
    return names;
}

class SiteExport : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("doc_tests"), 0); }

    // A small picture (blue) at path, of the kind its suffix says unless
    // format names another.
    static void Picture(const std::string& path, const char* format = nullptr)
    {
        fs::create_directories(fs::path(path).parent_path());
        const vips::VImage image = vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3))
                                       .new_from_image(std::vector<double> { 0, 0, 255 })
                                       .cast(VIPS_FORMAT_UCHAR);
        const std::string target = format ? path + "." + format : path;
        image.write_to_file((target + "[strip]").c_str());
        if (format)
            fs::rename(target, path);
    }

    // A page record over photos: the starter style and the pictures named,
    // each captioned with its own name.
    void MakeGallery(const std::vector<std::string>& pictures)
    {
        const std::string style = dir / "style";
        WriteStarterFiles(style);
        page.m_strHtmlFile = dir / "published/index.html";
        page.m_strTitle = "Trip";
        FillEmptyStarterFields(page, style);
        page.m_strHtmlFile = dir / "published/index.html";
        page.m_strBigHtmlFile = dir / "published/all.html";
        for (const std::string& picture : pictures)
            AddPicture(picture);
    }

    void AddPicture(const std::string& picture)
    {
        auto info = std::make_unique<CPictureInfo>();
        info->m_strFileName = picture;
        info->m_strCaption = std::string(FileNameOf(picture));
        page.m_pictures.push_back(std::move(info));
    }

    PublishResult Export(const ExportOptions& options = {})
    {
        return ExportSite(page, site, options);
    }

    TempDir dir;
    TempDir cache;
    const CacheHomeScope cacheHome { cache };
    CPageInfo page;
    const std::string site = dir / "site é";
};

std::string Causes(const PublishResult& result)
{
    std::string text;
    for (const Diagnostic& d : result.diagnostics)
        text += d.text + "\n";
    return text;
}

// Every HREF and SRC of every page, resolved from the page's folder.
std::set<std::string> LinkedFiles(const fs::path& site, std::vector<std::string>& outside)
{
    std::set<std::string> linked;
    const std::regex attribute(R"re((?:HREF|SRC)="([^"]*)")re");
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        if (entry.path().extension() != ".html")
            continue;
        const std::string bytes = ReadFileBytes(entry.path().string());
        for (std::sregex_iterator it(bytes.begin(), bytes.end(), attribute), end; it != end; ++it) {
            const std::string target =
                AbsolutePath(DecodeLink((*it)[1].str()), entry.path().parent_path().string());
            if (!target.starts_with(site.string() + "/"))
                outside.push_back(entry.path().string() + " -> " + (*it)[1].str());
            else
                linked.insert(fs::relative(target, site).string());
        }
    }
    return linked;
}

// Two folders holding one name, a name without a dot, a.jpg beside a.png
// (whose slide pages would be one), a name with a space, '#' and 'é', a
// TIFF: each picture gets a file of its own, every link of every page leads
// to a file inside the site, the site holds nothing else, and the photo
// folders, read-only, are left as they were.
TEST_F(SiteExport, TheSiteIsWholeInOneFolderAndThePhotosAreOnlyRead)
{
    const std::string photos = dir / "photos";
    const std::vector<std::string> pictures = {
        photos + "/one/x.jpg", photos + "/two/x.jpg", photos + "/two/photo", photos + "/two/a.jpg",
        photos + "/two/a.png", photos + "/two/Café #1 b.jpg", photos + "/two/scan.tif",
    };
    for (const std::string& picture : pictures)
        Picture(picture, picture.ends_with("/photo") ? "jpg" : nullptr);
    MakeGallery(pictures);
    for (const char* folder : { "one", "two" })
        fs::permissions(fs::path(photos) / folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    const Listing photosBefore = ListFiles(photos);

    const PublishResult result = Export();
    for (const char* folder : { "one", "two" })
        fs::permissions(fs::path(photos) / folder, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(result.status, PublishStatus::ok) << Causes(result);
    EXPECT_EQ(result.galleryPage, site + "/index.html");
    EXPECT_EQ(ListFiles(photos), photosBefore);

    const std::set<std::string> expected = {
        ".lumigrove-export", "index.html", "all.html", "style.css", "icons/left.svg", "icons/right.svg",
        "icons/home.svg",
        "photos/x.jpg", "photos/tn_x.jpg", "photos/x.html",
        "photos/x-2.jpg", "photos/tn_x-2.jpg", "photos/x-2.html",
        "photos/photo.jpg", "photos/tn_photo.jpg", "photos/photo.html",
        "photos/a.jpg", "photos/tn_a.jpg", "photos/a.html",
        "photos/a-2.png", "photos/tn_a-2.png", "photos/a-2.html",
        "photos/Café #1 b.jpg", "photos/tn_Café #1 b.jpg", "photos/Café #1 b.html",
        "photos/scan.jpg", "photos/tn_scan.jpg", "photos/scan.html",
    };
    EXPECT_EQ(NamesOf(ListFiles(site)), expected);
    EXPECT_EQ(result.written, static_cast<int>(expected.size()) - 1);

    std::vector<std::string> outside;
    std::set<std::string> linked = LinkedFiles(site, outside);
    EXPECT_TRUE(outside.empty()) << outside.front();
    // Every file is linked from some page, and every link leads to a file.
    for (const std::string& name : linked)
        EXPECT_TRUE(fs::is_regular_file(fs::path(site) / name)) << name;
    std::set<std::string> unlinked;
    for (const std::string& name : expected)
        if (!linked.contains(name))
            unlinked.insert(name);
    EXPECT_EQ(unlinked, (std::set<std::string> { ".lumigrove-export" }));
    // The TIFF went out as a JPEG.
    EXPECT_EQ(ReadFileBytes(site + "/photos/scan.jpg").substr(0, 3), "\xFF\xD8\xFF");
}

// A second run with nothing changed writes nothing; a change redoes what
// rests on it alone; a picture taken out takes exactly its three files
// with it; a file of the user's elsewhere in the site is left alone.
TEST_F(SiteExport, ExportingAgainRedoesOnlyWhatChanged)
{
    const std::string photos = dir / "photos";
    const std::vector<std::string> pictures = { photos + "/a.jpg", photos + "/b.jpg", photos + "/c.jpg" };
    for (const std::string& picture : pictures)
        Picture(picture);
    MakeGallery(pictures);
    ASSERT_EQ(Export().status, PublishStatus::ok);
    WriteFileBytes(site + "/notes.txt", "mine");
    WriteFileBytes(site + "/photos/mine.txt", "mine too");
    const Listing first = ListFiles(site);

    const PublishResult again = Export();
    ASSERT_EQ(again.status, PublishStatus::ok) << Causes(again);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.removed, 0);
    EXPECT_EQ(ListFiles(site), first);

    // A caption: its slide page and the pages listing it.
    page.Picture(1).m_strCaption = "Bridge";
    PublishResult changed = Export();
    ASSERT_EQ(changed.status, PublishStatus::ok) << Causes(changed);
    Listing now = ListFiles(site);
    std::set<std::string> rewritten;
    for (const auto& [name, stamp] : now)
        if (first.at(name) != stamp)
            rewritten.insert(name);
    EXPECT_EQ(rewritten, (std::set<std::string> { ".lumigrove-export", "index.html", "all.html", "photos/b.html" }));

    // A thumbnail size: the thumbnails alone.
    ExportOptions smaller;
    smaller.thumbSize = 32;
    const Listing beforeSize = ListFiles(site);
    changed = Export(smaller);
    ASSERT_EQ(changed.status, PublishStatus::ok) << Causes(changed);
    rewritten.clear();
    for (const auto& [name, stamp] : ListFiles(site))
        if (beforeSize.at(name) != stamp)
            rewritten.insert(name);
    EXPECT_EQ(rewritten, (std::set<std::string> { ".lumigrove-export", "photos/tn_a.jpg", "photos/tn_b.jpg",
                                                   "photos/tn_c.jpg" }));

    // A picture taken out.
    page.m_pictures.erase(page.m_pictures.begin());
    const Listing beforeRemoval = ListFiles(site);
    changed = Export(smaller);
    ASSERT_EQ(changed.status, PublishStatus::ok) << Causes(changed);
    EXPECT_EQ(changed.removed, 3);
    std::set<std::string> gone;
    const Listing afterRemoval = ListFiles(site);
    for (const auto& [name, stamp] : beforeRemoval)
        if (!afterRemoval.contains(name))
            gone.insert(name);
    EXPECT_EQ(gone, (std::set<std::string> { "photos/a.jpg", "photos/tn_a.jpg", "photos/a.html" }));
    EXPECT_EQ(ReadFileBytes(site + "/notes.txt"), "mine");
    EXPECT_EQ(ReadFileBytes(site + "/photos/mine.txt"), "mine too");
    // What the export wrote is kept in its list alone: nothing in the
    // user's cache folder.
    EXPECT_TRUE(fs::is_empty(cache.path())) << fs::recursive_directory_iterator(cache.path())->path();
}

// The originals go in as files of the site's own: another file than the
// photo, with the permissions of a new file whatever the photo's, so a web
// server reads them and nothing done to the site (a chmod, a metadata tool)
// changes a photo. Web copies of the same pictures carry nothing but their
// image, also what libvips does not tell of (a GIF's or a JPEG's comment);
// with the metadata kept, it all stays.
TEST_F(SiteExport, OriginalsAreFilesOfTheSitesOwnAndCopiesCarryOnlyTheirImage)
{
    using namespace photo_fixtures;
    const std::string photos = dir / "photos";
    fs::create_directories(photos);
    const std::string secret = "Jane Secret, 12 Elm Street";
    const std::vector<std::string> pictures = { photos + "/walk.gif", photos + "/home.jpg" };
    WriteFileBytes(pictures[0], GifWith(GifExtension('\xFE', secret)));
    WriteFileBytes(pictures[1], JpegWith(Segment('\xFE', secret)));
    for (const std::string& picture : pictures)
        ASSERT_EQ(::chmod(picture.c_str(), 0600), 0);
    MakeGallery(pictures);

    struct Case
    {
        const char* name;
        bool originals;
        bool keepMetadata;
        bool whole; // the picture's bytes, comment and all
    };
    for (const Case& c : { Case { "web copies", false, false, false }, Case { "metadata kept", false, true, true },
                           Case { "originals", true, false, true } }) {
        SCOPED_TRACE(c.name);
        ExportOptions options;
        options.originals = c.originals;
        options.keepMetadata = c.keepMetadata;
        const PublishResult result = Export(options);
        ASSERT_EQ(result.status, PublishStatus::ok) << Causes(result);
        for (const std::string& picture : pictures) {
            const std::string there = site + "/photos/" + std::string(FileNameOf(picture));
            SCOPED_TRACE(there);
            const std::string bytes = ReadFileBytes(there);
            EXPECT_EQ(bytes == ReadFileBytes(picture), c.whole);
            EXPECT_EQ(bytes.find("Secret") != std::string::npos, c.whole);
            struct stat made {}, photo {};
            ASSERT_EQ(::stat(there.c_str(), &made), 0);
            ASSERT_EQ(::stat(picture.c_str(), &photo), 0);
            EXPECT_FALSE(made.st_dev == photo.st_dev && made.st_ino == photo.st_ino);
            EXPECT_EQ(made.st_mode & 07777, CFile::NewFileMode());
            EXPECT_EQ(photo.st_mode & 07777, 0600u);
        }
    }
    // What is done to the site's file leaves the photo as it was.
    const std::string before = ReadFileBytes(pictures[1]);
    const std::string there = site + "/photos/home.jpg";
    ASSERT_EQ(::chmod(there.c_str(), 0640), 0);
    std::ofstream(there, std::ios::app) << "changed";
    EXPECT_EQ(ReadFileBytes(pictures[1]), before);
    struct stat photo {};
    ASSERT_EQ(::stat(pictures[1].c_str(), &photo), 0);
    EXPECT_EQ(photo.st_mode & 07777, 0600u);
}

// What stands where the site needs a file, and was not put there by an
// export, refuses the run before anything is written, and is named.
TEST_F(SiteExport, WhatNoExportWroteRefusesTheRunAndIsNamed)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& site, const std::string& photos)> arrange;
        std::string named; // inside the site
    };
    const Case cases[] = {
        { "a file of the user's", [](const std::string& s, const std::string&) { WriteFileBytes(s + "/photos/new.jpg", "mine"); },
          "photos/new.jpg" },
        { "a folder", [](const std::string& s, const std::string&) { fs::create_directories(s + "/photos/new.html"); },
          "photos/new.html" },
        { "a link", [](const std::string& s, const std::string& p) { fs::create_symlink(p + "/a.jpg", s + "/photos/tn_new.jpg"); },
          "photos/tn_new.jpg" },
        { "a FIFO",
          [](const std::string& s, const std::string&) {
              fs::remove(s + "/all.html");
              ASSERT_EQ(::mkfifo((s + "/all.html").c_str(), 0600), 0);
          },
          "all.html" },
        { "a link for the photo folder",
          [](const std::string& s, const std::string& p) {
              fs::rename(s + "/photos", s + "/old");
              fs::create_directory_symlink(p, s + "/photos");
          },
          "photos" },
    };
    const std::string photos = dir / "photos";
    Picture(photos + "/a.jpg");
    Picture(photos + "/new.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site);
        page.m_pictures.clear();
        MakeGallery({ photos + "/a.jpg" });
        ASSERT_EQ(Export().status, PublishStatus::ok);
        AddPicture(photos + "/new.jpg");
        c.arrange(site, photos);
        const Listing before = ListFiles(site);
        const PublishResult result = Export();
        EXPECT_EQ(result.status, PublishStatus::refused) << Causes(result);
        ASSERT_FALSE(result.diagnostics.empty());
        EXPECT_EQ(result.diagnostics[0].files[0], site + "/" + c.named) << Causes(result);
        EXPECT_EQ(ListFiles(site), before);
    }
}

// A line of the manifest claiming the file at path for the export, under
// name, with the file's own size and time, as a manifest of the first
// format writes it.
std::string ClaimOf(const char* kind, const std::string& name, const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return std::string(kind) + "\t0123456789abcdef0123456789abcdef\t" + std::to_string(st.st_size) + "\t" +
           std::to_string(modified) + "\t" + name + "\n";
}

// A manifest that came with the folder (pulled back from a server, a
// colleague's) names files outside the site, through a link inside it, or
// the user's own: a name no export writes refuses the run, naming its
// line; a file that is not as the export left it is neither replaced nor
// removed. Either way the user's files, outside and inside, are unchanged.
TEST_F(SiteExport, AForgedManifestNeverReachesTheUsersFiles)
{
    const std::string photos = dir / "photos";
    Picture(photos + "/a.jpg");
    Picture(photos + "/b.jpg");
    const std::string notes = dir / "notes.txt";
    const std::string keep = dir / "p/keep.jpg";
    const std::string mine = site + "/mine.txt";
    const std::string manifest = site + "/" + kExportManifest;
    // Adds to the manifest's text a line claiming a file.
    const auto claim = [](const char* kind, const std::string& name, const std::string& path) {
        return [=](std::string& text) { text += ClaimOf(kind, name, path); };
    };
    const std::string notOurs = ", with an empty or \".\" part, which no file the export writes has.";
    struct Case
    {
        const char* name;
        // Changes the manifest's text (its heading the first format's,
        // which every export still reads), and may arrange more.
        std::function<void(std::string& text)> forge;
        std::string refusal; // the message that refuses the run, from its start
        int removed = 0;     // when the export goes on: b's files that go
    };
    const Case cases[] = {
        { "a name with ..", claim("copy", "../notes.txt", notes), manifest + " line 14 names ../notes.txt, outside the site." },
        { "a name deeper with ..", claim("web", "photos/../../p/keep.jpg", keep),
          manifest + " line 14 names photos/../../p/keep.jpg, outside the site." },
        { "an absolute name", claim("copy", notes, notes), manifest + " line 14 names " + notes + ", outside the site." },
        { "a name with .", claim("copy", "./mine.txt", mine), manifest + " line 14 names ./mine.txt" + notOurs },
        { "an empty part", claim("copy", "photos//a.jpg", site + "/photos/a.jpg"),
          manifest + " line 14 names photos//a.jpg" + notOurs },
        { "a control character", claim("copy", "mine%01.txt", mine),
          manifest + " line 14 names mine%01.txt, with a control character, which no file the export writes has." },
        { "a link inside the site to a folder outside",
          [&](std::string& text) {
              fs::create_directory_symlink(dir / "p", site + "/old");
              text += ClaimOf("web", "old/keep.jpg", keep);
          },
          "", 3 },
        { "a pending line for the user's own file",
          [&](std::string& text) {
              const std::size_t end = text.find("\tindex.html\n") + 12;
              const std::size_t start = text.rfind('\n', end - 12) + 1;
              text.erase(start, end - start);
              WriteFileBytes(site + "/index.html", "my own page");
              text += "page\t-\t0\t0\tmine.txt\npage\t-\t0\t0\tindex.html\n";
          },
          site + "/index.html was not written by an export" },
        { "a page of the export's changed since",
          [&](std::string&) { WriteFileBytes(site + "/index.html", "my own page now"); },
          site + "/index.html has changed since an export wrote it" },
        { "a file no longer needed changed since",
          [&](std::string&) { WriteFileBytes(site + "/photos/tn_b.jpg", "my own thumbnail"); }, "", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(site);
        fs::remove_all(dir / "p");
        page.m_pictures.clear();
        MakeGallery({ photos + "/a.jpg", photos + "/b.jpg" });
        ASSERT_EQ(Export().status, PublishStatus::ok);
        WriteFileBytes(notes, "notes");
        fs::create_directories(dir / "p");
        WriteFileBytes(keep, "kept");
        WriteFileBytes(mine, "mine");
        // Without b, so that what the manifest lists of it goes, and every
        // forged name with it.
        page.m_pictures.pop_back();
        std::string text = ReadFileBytes(manifest);
        ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 13) << text;
        text = "lumigrove-export 1" + text.substr(text.find('\n'));
        c.forge(text);
        WriteFileBytes(manifest, text);
        const Listing outside = ListFiles(dir / "p");
        const Listing inside = ListFiles(site);

        const PublishResult result = Export();
        EXPECT_EQ(ReadFileBytes(notes), "notes");
        EXPECT_EQ(ListFiles(dir / "p"), outside);
        EXPECT_EQ(ReadFileBytes(mine), "mine");
        if (c.refusal.empty()) {
            EXPECT_EQ(result.status, PublishStatus::ok) << Causes(result);
            EXPECT_EQ(result.removed, c.removed) << Causes(result);
            continue;
        }
        EXPECT_EQ(result.status, PublishStatus::refused) << Causes(result);
        EXPECT_EQ(result.diagnostics.size(), 1u) << Causes(result);
        if (!result.diagnostics.empty()) {
            EXPECT_EQ(result.diagnostics[0].text.substr(0, c.refusal.size()), c.refusal);
        }
        EXPECT_EQ(ListFiles(site), inside);
    }
}

// An export into a folder of the photos, where its photos/ folder is the
// one the pictures are in, would write over them.
TEST_F(SiteExport, NoOutputIsOneOfTheGallerysFiles)
{
    const std::string photos = site + "/photos";
    Picture(photos + "/a.jpg");
    MakeGallery({ photos + "/a.jpg" });
    const std::string before = ReadFileBytes(photos + "/a.jpg");
    const PublishResult result = Export();
    EXPECT_EQ(result.status, PublishStatus::refused);
    ASSERT_FALSE(result.diagnostics.empty());
    EXPECT_NE(result.diagnostics[0].text.find("would overwrite the picture " + photos + "/a.jpg"), std::string::npos)
        << Causes(result);
    EXPECT_EQ(ReadFileBytes(photos + "/a.jpg"), before);
}

// The file names of the site's folder (not below it), as sorted bytes.
std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A picture deleted since the last export, and one the image module cannot
// read, leave the site: their files go, the pages link past them, each is
// told once, and the rest of the site is made. The page record keeps them.
TEST_F(SiteExport, APictureThatCannotBeReadLeavesTheSite)
{
    const std::string photos = dir / "photos";
    const std::vector<std::string> pictures = { photos + "/a.jpg", photos + "/b.jpg", photos + "/c.jpg", photos + "/d.jpg" };
    for (const std::string& picture : pictures)
        Picture(picture);
    MakeGallery(pictures);
    ASSERT_EQ(Export().status, PublishStatus::ok);
    // The unreadable one is listed twice: both entries go.
    AddPicture(photos + "/c.jpg");

    fs::remove(photos + "/b.jpg");
    WriteFileBytes(photos + "/c.jpg", "not a picture");
    const PublishResult result = Export();
    EXPECT_EQ(result.status, PublishStatus::warnings);
    std::vector<std::string> told;
    for (const Diagnostic& d : result.diagnostics)
        told.push_back(d.text.substr(0, d.text.find('(')));
    EXPECT_EQ(told, (std::vector<std::string> { "The picture " + photos + "/b.jpg cannot be read ",
                                                 "The picture " + photos + "/c.jpg cannot be read " }))
        << Causes(result);
    EXPECT_EQ(result.diagnostics[0].text,
              "The picture " + photos + "/b.jpg cannot be read (No such file or directory): it is left out of the site.");
    EXPECT_TRUE(result.diagnostics[1].text.ends_with("): it is left out of the site.")) << Causes(result);
    EXPECT_EQ(result.removed, 6);
    EXPECT_EQ(NamesIn(site + "/photos"),
              (std::set<std::string> { "a.jpg", "tn_a.jpg", "a.html", "d.jpg", "tn_d.jpg", "d.html" }));
    EXPECT_EQ(page.GetPictureCount(), 5);

    // Its neighbours link to each other; no page links to what is gone.
    std::vector<std::string> outside;
    const std::set<std::string> linked = LinkedFiles(site, outside);
    EXPECT_TRUE(outside.empty()) << outside.front();
    for (const std::string& name : linked)
        EXPECT_TRUE(fs::is_regular_file(fs::path(site) / name)) << name;
    const std::string first = ReadFileBytes(site + "/photos/a.html");
    const std::string last = ReadFileBytes(site + "/photos/d.html");
    EXPECT_NE(first.find("HREF=\"d.html\""), std::string::npos) << first;
    EXPECT_NE(last.find("HREF=\"a.html\""), std::string::npos) << last;

    // Once it can be read again, it is back.
    Picture(photos + "/b.jpg");
    EXPECT_EQ(Export().status, PublishStatus::warnings);
    EXPECT_TRUE(fs::is_regular_file(site + "/photos/b.html"));
    EXPECT_NE(ReadFileBytes(site + "/index.html").find("b.html"), std::string::npos);
}

// A photo folder that is gone with all its pictures (a disk not mounted)
// refuses the run, named, and the site is left as it was; one picture gone
// from a folder that is there only leaves the site.
TEST_F(SiteExport, APhotoFolderGoneRefusesTheRun)
{
    const std::string photos = dir / "photos";
    const std::vector<std::string> pictures = { photos + "/trip/a.jpg", photos + "/trip/b.jpg", photos + "/home/c.jpg" };
    for (const std::string& picture : pictures)
        Picture(picture);
    MakeGallery(pictures);
    ASSERT_EQ(Export().status, PublishStatus::ok);
    const Listing before = ListFiles(site);
    fs::rename(photos + "/trip", photos + "/trip, renamed");
    for (const bool checkOnly : { true, false }) {
        ExportOptions options;
        options.checkOnly = checkOnly;
        const PublishResult result = Export(options);
        EXPECT_EQ(result.status, PublishStatus::refused) << Causes(result);
        ASSERT_EQ(result.diagnostics.size(), 1u) << Causes(result);
        EXPECT_EQ(result.diagnostics[0].files, (std::vector<std::string> { photos + "/trip" }));
        EXPECT_TRUE(result.diagnostics[0].text.starts_with("The photo folder " + photos + "/trip is not there"))
            << Causes(result);
        EXPECT_EQ(ListFiles(site), before);
    }
    // The folder there, but empty of its pictures: they leave the site.
    fs::create_directory(photos + "/trip");
    const PublishResult result = Export();
    EXPECT_EQ(result.status, PublishStatus::warnings) << Causes(result);
    EXPECT_EQ(NamesIn(site + "/photos"), (std::set<std::string> { "c.jpg", "tn_c.jpg", "c.html" }));
}

// Names of the longest length a disk takes (255 bytes, 'é' across the cut),
// twice from two folders and once more beginning alike: each gets names
// that fit with "tn_" and ".html", distinct, the same on every run; the
// check plans as the export does, and every link leads inside the site.
TEST_F(SiteExport, LongNamesAreShortenedToFitTheDisk)
{
    const std::string photos = dir / "photos";
    std::string stem;
    while (stem.size() < 250)
        stem += "é";
    const std::string longest = stem + "x.jpg";
    ASSERT_EQ(longest.size(), 255u);
    const std::vector<std::string> pictures = { photos + "/one/" + longest, photos + "/two/" + longest,
                                                photos + "/one/" + stem + "y.jpg" };
    for (const std::string& picture : pictures)
        Picture(picture);
    MakeGallery(pictures);

    ExportOptions check;
    check.checkOnly = true;
    const PublishResult checked = Export(check);
    const PublishResult result = Export();
    ASSERT_EQ(result.status, PublishStatus::ok) << Causes(result);
    EXPECT_EQ(checked.status, PublishStatus::ok) << Causes(checked);
    EXPECT_EQ(checked.written, result.written);

    const std::set<std::string> names = NamesIn(site + "/photos");
    EXPECT_EQ(names.size(), 9u);
    std::set<std::string> stems;
    for (const std::string& name : names) {
        EXPECT_LE(name.size(), 255u) << name;
        // Cut where a character starts, the suffix kept.
        EXPECT_TRUE(name.starts_with("tn_é") || name.starts_with("é")) << name;
        EXPECT_TRUE(name.ends_with(".jpg") || name.ends_with(".html")) << name;
        stems.insert(name.substr(0, name.rfind('.')));
    }
    EXPECT_EQ(stems.size(), 6u) << "three pictures, each with its thumbnail";
    std::vector<std::string> outside;
    const std::set<std::string> linked = LinkedFiles(site, outside);
    EXPECT_TRUE(outside.empty()) << outside.front();
    for (const std::string& name : names)
        EXPECT_TRUE(linked.contains("photos/" + name)) << name;

    const PublishResult again = Export();
    EXPECT_EQ(again.status, PublishStatus::ok) << Causes(again);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(NamesIn(site + "/photos"), names);
}

// A name whose suffix alone leaves no room, copied as it is, refuses the
// run before anything is written, naming the picture.
TEST_F(SiteExport, ANameThatCannotBeShortenedRefusesTheRun)
{
    const std::string photos = dir / "photos";
    const std::string picture = photos + "/a." + std::string(252, 'x');
    Picture(photos + "/b.jpg");
    fs::copy_file(photos + "/b.jpg", picture);
    MakeGallery({ photos + "/b.jpg", picture });
    ExportOptions originals;
    originals.originals = true;
    const PublishResult result = Export(originals);
    EXPECT_EQ(result.status, PublishStatus::refused) << Causes(result);
    ASSERT_EQ(result.diagnostics.size(), 1u) << Causes(result);
    EXPECT_EQ(result.diagnostics[0].files, (std::vector<std::string> { picture }));
    EXPECT_TRUE(!fs::exists(site) || fs::is_empty(site));
}

// Names one byte apart only in Unicode form or case are one name to the
// disks a site is put on: the later one gets "-2", keeping its own bytes,
// the same on every run.
TEST_F(SiteExport, NamesThatDisksTakeForOneAreToldApart)
{
    const struct
    {
        const char* first;
        const char* second;
        const char* secondNamed;
    } pairs[] = {
        { "Caf\u00e9.jpg", "Cafe\u0301.jpg", "Cafe\u0301-2.jpg" },  // NFC, NFD
        { "\u00c9t\u00e9.jpg", "\u00e9t\u00e9.jpg", "\u00e9t\u00e9-2.jpg" },
        { "STRASSE.jpg", "stra\u00dfe.jpg", "stra\u00dfe-2.jpg" }, // under full folding
        { "\u00c5ngstr\u00f6m.jpg", "\u212bngstro\u0308m.jpg", "\u212bngstro\u0308m-2.jpg" }, // the Ångström sign, NFD
        { "\u01f0\u0323.jpg", "J\u0323\u030c.jpg", "J\u0323\u030c-2.jpg" }, // folded ǰ: marks out of order
    };
    const std::string photos = dir / "photos";
    std::vector<std::string> pictures;
    for (const auto& pair : pairs)
        for (const char* name : { pair.first, pair.second })
            pictures.push_back(photos + "/" + name);
    for (const std::string& picture : pictures)
        Picture(picture);
    MakeGallery(pictures);
    std::set<std::string> expected;
    for (const auto& pair : pairs)
        for (const std::string name : { pair.first, pair.secondNamed })
            expected.insert({ name, std::string(kThumbnailPrefix) + name, SlidePageFile(name, '/') });
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const PublishResult result = Export();
        ASSERT_EQ(result.status, PublishStatus::ok) << Causes(result);
        EXPECT_EQ(NamesIn(site + "/photos"), expected);
        EXPECT_EQ(result.written, run == 1 ? static_cast<int>(expected.size()) + 6 : 0);
    }
}

// A failure at any file call of an export stops it with the file named;
// every file of the site is then whole, as the earlier export or this one
// wrote it, and no temporary is left.
TEST_F(SiteExport, AFailureAtAnyFileCallLeavesEveryFileWhole)
{
    const std::string photos = dir / "photos";
    const std::vector<std::string> pictures = { photos + "/a.jpg", photos + "/b.jpg" };
    for (const std::string& picture : pictures)
        Picture(picture);
    MakeGallery(pictures);
    Picture(photos + "/c.jpg");
    // The earlier export: two pictures, small thumbnails, another title;
    // the later one adds a picture and changes all of that.
    const auto earlier = [&] {
        fs::remove_all(site);
        page.m_pictures.resize(2);
        page.m_strTitle = "Earlier";
        ExportOptions options;
        options.thumbSize = 20;
        ASSERT_EQ(Export(options).status, PublishStatus::ok);
        page.m_strTitle = "Later";
        AddPicture(photos + "/c.jpg");
    };
    // What the earlier and the later export write, file by file.
    earlier();
    std::map<std::string, std::set<std::string>> versions;
    const auto collect = [&] {
        for (const auto& [name, stamp] : ListFiles(site))
            versions[name].insert(ReadFileBytes(site + "/" + name));
    };
    collect();
    // One picture at a time, so the nth call is the same call on every run.
    ExportOptions one;
    one.threads = 1;
    std::vector<std::pair<CFile::Op, std::string>> calls;
    {
        FileCallLog log;
        ASSERT_EQ(Export(one).status, PublishStatus::ok);
        calls = log.Calls();
    }
    collect();
    ASSERT_GT(calls.size(), 10u);

    std::map<CFile::Op, int> seen;
    for (const auto& [op, path] : calls) {
        const int nth = ++seen[op];
        SCOPED_TRACE(std::string(OpName(op)) + " #" + std::to_string(nth) + " on " + path);
        earlier();
        PublishResult result;
        {
            InjectFault fault(op, nth, EIO);
            result = Export(one);
        }
        // A failure inside the site stops the run; one reading a picture
        // is told as a warning; publishing's record of the pages is a cache,
        // which can always be made again.
        if (path.starts_with(site + "/"))
            EXPECT_EQ(result.status, PublishStatus::fileError) << Causes(result);
        else if (path.starts_with(photos + "/"))
            EXPECT_EQ(result.status, PublishStatus::warnings) << Causes(result);
        else
            EXPECT_TRUE(path.starts_with(cache.path().string() + "/")) << path;
        for (const auto& [name, stamp] : ListFiles(site)) {
            EXPECT_FALSE(CFileReplacement::IsTemporaryName(fs::path(name).filename().string(),
                                                           CFileReplacement::kNewFileTag))
                << name;
            const std::string bytes = ReadFileBytes(site + "/" + name);
            if (name == kExportManifest) {
                // It holds the times of the files it lists: whole is all it can be compared by.
                EXPECT_TRUE(bytes.starts_with("lumigrove-export 2\n") && bytes.ends_with("\n")) << bytes;
            } else if (versions.contains(name)) {
                EXPECT_TRUE(versions[name].contains(bytes)) << name << " is not whole";
            }
        }
        // Once the fault is gone, the next export finishes the site.
        const PublishResult finished = Export();
        EXPECT_EQ(finished.status, PublishStatus::ok) << Causes(finished);
        EXPECT_EQ(ReadFileBytes(site + "/index.html").find("Earlier"), std::string::npos);
    }
}

} // namespace

namespace {

// Two exports into one folder take turns: one that finds another at work
// waits for it, and gives up with nothing written when it takes too long.
TEST_F(SiteExport, AnExportWaitsForAnotherIntoTheSameFolder)
{
    const std::string photos = dir / "photos";
    Picture(photos + "/a.jpg");
    MakeGallery({ photos + "/a.jpg" });
    fs::create_directories(site);
    CFileLock other;
    ASSERT_EQ(other.Acquire(site, std::chrono::milliseconds(0), CFileLock::Kind::folder), CFileLock::Result::locked);
    ::setenv(CFileLock::kTimeoutVariable, "50", 1);
    const PublishResult refused = Export();
    ::unsetenv(CFileLock::kTimeoutVariable);
    EXPECT_EQ(refused.status, PublishStatus::refused);
    ASSERT_FALSE(refused.diagnostics.empty());
    EXPECT_EQ(refused.diagnostics[0].text, "Another export is writing into " + site + ": try again once it is done.");
    EXPECT_TRUE(fs::is_empty(site));
    other.Release();
    EXPECT_EQ(Export().status, PublishStatus::ok);
}

} // namespace
