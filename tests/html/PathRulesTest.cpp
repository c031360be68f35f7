#include "html/LinkEncoding.h"
#include "html/PathRules.h"
#include "html/PublishReport.h"
#include "RecordingUi.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase
{
    const char* from;
    const char* to;
    const char* relative;
    const char* thumbnail;
    const char* slidePage;
};

void ExpectLinks(const LinkCase& c, char sep)
{
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    RecordingUi ui;
    EXPECT_EQ(RelativePath(c.from, c.to, sep), c.relative);
    EXPECT_EQ(ThumbnailPath(c.from, c.to, sep), c.thumbnail);
    EXPECT_EQ(SlidePagePath(c.from, c.to, sep), c.slidePage);
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace

// The worked examples, byte for byte, with Windows separators.
TEST(PathRulesTest, LinksBetweenBackslashPaths)
{
    const LinkCase cases[] = {
        { R"(C:\Web\index.html)", R"(C:\Web\style.css)", "style.css", "tn_style.css", "style.html" },
        { R"(C:\Web\index.html)", R"(C:\Web\photos\beach.jpg)", "photos/beach.jpg", "photos/tn_beach.jpg",
          "photos/beach.html" },
        { R"(C:\Web\photos\beach.html)", R"(C:\Web\style.css)", "../style.css", "../tn_style.css", "../style.html" },
        { R"(C:\Web\photos\beach.html)", R"(C:\Web\photos\boat.jpg)", "boat.jpg", "tn_boat.jpg", "boat.html" },
        { R"(C:\Web\a\b\x.html)", R"(C:\Other\y.jpg)", "../../../Other/y.jpg", "../../../Other/tn_y.jpg",
          "../../../Other/y.html" },
        // A folder whose name merely starts like the page's folder is another folder.
        { R"(C:\Web\index.html)", R"(C:\Website\a.jpg)", "../Website/a.jpg", "../Website/tn_a.jpg",
          "../Website/a.html" },
        // A page path without a folder accepts any target as it stands.
        { "index.html", R"(C:\Web\a.jpg)", "C:/Web/a.jpg", "C:/Web/tn_a.jpg", "C:/Web/a.html" },
        { "index.html", "a.jpg", "a.jpg", "tn_a.jpg", "a.html" },
        // Folder names that differ in case are different folders: out and back in.
        { R"(C:\Web\index.html)", R"(C:\web\a.jpg)", "../web/a.jpg", "../web/tn_a.jpg", "../web/a.html" },
        // No dot in the file name, or only in a folder name: ".html" is
        // appended to the link's file name.
        { R"(C:\Web\index.html)", R"(C:\Web\photos\beach)", "photos/beach", "photos/tn_beach", "photos/beach.html" },
        { R"(C:\Web\a\x.html)", R"(C:\Web\photos\beach)", "../photos/beach", "../photos/tn_beach",
          "../photos/beach.html" },
        { R"(C:\Web\index.html)", R"(C:\Web\v1.2\IMG)", "v1.2/IMG", "v1.2/tn_IMG", "v1.2/IMG.html" },
        // Network paths share at least their two leading backslashes.
        { R"(\\srv\share\index.html)", R"(\\other\pics\a.jpg)", "../../other/pics/a.jpg",
          "../../other/pics/tn_a.jpg", "../../other/pics/a.html" },
    };
    for (const auto& c : cases)
        ExpectLinks(c, '\\');
}

// The same rules on POSIX paths, where the program runs with '/'.
TEST(PathRulesTest, LinksBetweenSlashPaths)
{
    const LinkCase cases[] = {
        { "/Web/index.html", "/Web/style.css", "style.css", "tn_style.css", "style.html" },
        { "/Web/index.html", "/Web/photos/beach.jpg", "photos/beach.jpg", "photos/tn_beach.jpg", "photos/beach.html" },
        { "/Web/photos/beach.html", "/Web/style.css", "../style.css", "../tn_style.css", "../style.html" },
        { "/Web/photos/beach.html", "/Web/photos/boat.jpg", "boat.jpg", "tn_boat.jpg", "boat.html" },
        { "/Web/a/b/x.html", "/Other/y.jpg", "../../../Other/y.jpg", "../../../Other/tn_y.jpg",
          "../../../Other/y.html" },
        { "/Web/index.html", "/Website/a.jpg", "../Website/a.jpg", "../Website/tn_a.jpg", "../Website/a.html" },
        { "index.html", "/Web/a.jpg", "/Web/a.jpg", "/Web/tn_a.jpg", "/Web/a.html" },
        { "/Web/index.html", "/web/a.jpg", "../web/a.jpg", "../web/tn_a.jpg", "../web/a.html" },
        // The root is a common folder of any two absolute paths.
        { "/Web/index.html", "/Pics/a.jpg", "../Pics/a.jpg", "../Pics/tn_a.jpg", "../Pics/a.html" },
        // A backslash is an ordinary byte of a POSIX name (encoded later, on the page).
        { "/Web/index.html", R"(/Web/a\b.jpg)", R"(a\b.jpg)", R"(tn_a\b.jpg)", R"(a\b.html)" },
        { "/p/index.html", "/p/v1.2/IMG", "v1.2/IMG", "v1.2/tn_IMG", "v1.2/IMG.html" },
        { "/p/sub/index.html", "/p/RAW", "../RAW", "../tn_RAW", "../RAW.html" },
    };
    for (const auto& c : cases)
        ExpectLinks(c, '/');
}

// Paths that share no folder give empty links; each call names the pair in
// the report it is given, and nothing is shown from here.
TEST(PathRulesTest, NoCommonFolderIsReportedOncePerCallAndGivesEmptyLinks)
{
    const struct
    {
        char sep;
        const char* from;
        const char* to;
    } cases[] = {
        { '\\', R"(C:\Web\index.html)", R"(D:\Pics\a.jpg)" },
        { '\\', R"(C:\Web\index.html)", R"(c:\web\a.jpg)" },
        // On POSIX: a page with a full path and a relative target, or the other way round.
        { '/', "/Web/index.html", "Pics/a.jpg" },
        { '/', "Web/index.html", "/Web/a.jpg" },
    };
    using Rule = std::string (*)(const std::string&, const std::string&, char, CPublishReport*);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        RecordingUi ui;
        for (const Rule rule : { Rule(&RelativePath), Rule(&ThumbnailPath), Rule(&SlidePagePath) }) {
            CPublishReport report;
            EXPECT_EQ(rule(c.from, c.to, c.sep, &report), "");
            ASSERT_EQ(report.Items().size(), 1u);
            const Diagnostic& d = report.Items()[0];
            EXPECT_EQ(d.kind, DiagnosticKind::noCommonFolder);
            EXPECT_EQ(d.files, (std::vector<std::string> { c.from, c.to }));
            EXPECT_EQ(d.text, std::string("Files are not in the same FileSystem:\n") + c.from + " and\n" + c.to);
        }
        EXPECT_TRUE(ui.messages.empty());
    }
}

// A slide page is written beside its picture: the file name's extension
// becomes "html", and a file name without a dot gets ".html" appended,
// whatever dots the folders have. The thumbnail is "tn_" + the file name.
TEST(PathRulesTest, SlidePageAndThumbnailFilesBesideThePicture)
{
    const struct
    {
        char sep;
        const char* picture;
        const char* page;
        const char* thumbnail;
    } cases[] = {
        { '\\', R"(C:\Web\photos\beach.jpg)", R"(C:\Web\photos\beach.html)", R"(C:\Web\photos\tn_beach.jpg)" },
        { '\\', R"(C:\Web\photos\beach.JPEG)", R"(C:\Web\photos\beach.html)", R"(C:\Web\photos\tn_beach.JPEG)" },
        { '\\', R"(C:\my.pics\beach)", R"(C:\my.pics\beach.html)", R"(C:\my.pics\tn_beach)" },
        { '/', "/Web/photos/beach.jpg", "/Web/photos/beach.html", "/Web/photos/tn_beach.jpg" },
        { '/', "/Web/photos/a.b.jpg", "/Web/photos/a.b.html", "/Web/photos/tn_a.b.jpg" },
        { '/', "/Web/photos/beach", "/Web/photos/beach.html", "/Web/photos/tn_beach" },
        { '/', "/p/v1.2/IMG", "/p/v1.2/IMG.html", "/p/v1.2/tn_IMG" },
        { '/', "/p/RAW", "/p/RAW.html", "/p/tn_RAW" },
        { '/', "/p/.jpg", "/p/.html", "/p/tn_.jpg" },
        { '/', "beach", "beach.html", "tn_beach" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlidePageFile(c.picture, c.sep), c.page) << c.picture;
        EXPECT_EQ(ThumbnailFile(c.picture, c.sep), c.thumbnail) << c.picture;
    }
}

TEST(LinkEncodingTest, EncodesWhatWouldChangeTheLinkOrBreakTheAttribute)
{
    const struct
    {
        std::string link;
        std::string encoded;
    } cases[] = {
        // Every link of the worked pages stands unchanged.
        { "../../../Other/y.jpg", "../../../Other/y.jpg" },
        { "photos/tn_beach.jpg", "photos/tn_beach.jpg" },
        { "a b.html", "a b.html" },
        { "", "" },
        // Bytes that would cut the path, read as a scheme or as a separator.
        { "a#1.jpg", "a%231.jpg" },
        { "100%.jpg", "100%25.jpg" },
        { "%23.jpg", "%2523.jpg" },
        { "why?.jpg", "why%3F.jpg" },
        { "C:/Web/a.jpg", "C%3A/Web/a.jpg" },
        { R"(a\b.jpg)", "a%5Cb.jpg" },
        // Control bytes, NUL and DEL included.
        { std::string("a\0b\x01\x1F\x7F", 6), "a%00b%01%1F%7F" },
        { "tab\there", "tab%09here" },
        // Bytes that would end or break the attribute.
        { "a&b.jpg", "a&amp;b.jpg" },
        { "say \"hi\".jpg", "say &quot;hi&quot;.jpg" },
        { "<b>.jpg", "&lt;b&gt;.jpg" },
        // Bytes from 0x80 (UTF-8 here), read as UTF-8 by every browser as %XX.
        { "\xC3\xA9t\xC3\xA9.jpg", "%C3%A9t%C3%A9.jpg" },
        { "\x80\xFF", "%80%FF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeLink(c.link), c.encoded) << c.link;
}
