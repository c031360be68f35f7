/*
 * Publishes small documents into temporary folders and compares the written pages, byte for byte
 * or line by line, with expected text. A typical test takes the page from WorkedDocument, changes
 * the fields it is about, calls PublishPages and reads the files back; tests about single lines
 * render straight into a CHtmlWriter instead. The helpers at the top cut navigation paragraphs,
 * head lines and link values out of a page's bytes. Whatever renders a page first builds a
 * FixedDate, because the footer shows the date. Expected strings carry their exact tabs, so a
 * change of indentation in the writers fails here too.
 */
#include "HtmlTestSupport.h"

#include "html/AllImagesPage.h"
#include "html/AltText.h"
#include "html/GalleryPage.h"
#include "html/HtmlWriter.h"
#include "html/PageFrame.h"
#include "framework/Paths.h"
#include "site/PublishPages.h"
#include "html/PublishReport.h"
#include "RecordingUi.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The two navigation paragraphs of a slide page, each as its lines.
std::vector<std::vector<std::string>> NavigationParagraphs(const std::string& bytes)
{
    std::vector<std::vector<std::string>> paragraphs;
    // Null between paragraphs, otherwise the paragraph being filled. It points into the vector,
    // and growth of the vector could leave it dangling; that is harmless because the vector grows
    // only in the statement that sets the pointer anew.
    std::vector<std::string>* open = nullptr;
    for (const auto& line : SplitLines(bytes)) {
        if (line == "\t\t<P class=\"LumigroveSlideNavIcons\">")
            open = &paragraphs.emplace_back();
        else if (open && line == "\t\t</P>")
            open = nullptr;
        else if (open)
            open->push_back(line);
    }
    return paragraphs;
}

// The lines of a page's head between the charset line and the title.
std::vector<std::string> HeadLinesAfterCharset(const std::string& bytes)
{
    std::vector<std::string> lines;
    bool open = false;
    for (const auto& line : SplitLines(bytes)) {
        if (line == "\t\t<TITLE>")
            break;
        if (open)
            lines.push_back(line);
        // Opened only after the push above, so the charset line itself is left out: charset,
        // viewport, icon, title gives viewport and icon. A page without that exact charset line
        // gives an empty list.
        open = open || line == "\t\t<META charset=\"UTF-8\">";
    }
    return lines;
}

// Renders the gallery in memory, without PublishPages, so a test can use file names for which it
// has created no inputs. The report belongs to the caller, who can look at it afterwards.
std::string GalleryBytes(const CPageInfo& page, CPublishReport& report)
{
    CHtmlWriter writer;
    WriteGalleryPage(writer, page, report);
    return writer.TakeText();
}

// The href (or src) values written on a page, in order.
std::vector<std::string> LinkValues(const std::string& bytes)
{
    std::vector<std::string> values;
    // One pass over the page for each attribute, so all HREF values come first and the SRC values
    // follow, not interleaved as on the page. The search minds case: an attribute written in lower
    // case is not counted.
    for (const char* attribute : { "HREF=\"", "SRC=\"" }) {
        const std::string key = attribute;
        for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
            const std::size_t start = at + key.size();
            // The value ends at the next double quote, which works because a quote inside a value
            // is written as &quot;. For HREF="a.html" found at 0, start is 6, the closing quote is
            // at 12, and six characters are taken.
            values.push_back(bytes.substr(start, bytes.find('"', start) - start));
        }
    }
    return values;
}

} // namespace

// The whole run on the unchanged worked document. The four files are the gallery, the all-images
// page and a slide page for each of the two pictures.
TEST(PagesTest, WorkedDocumentGivesTheWrittenPagesByteForByte)
{
    FixedDate date;
    RecordingUi ui;
    TempDir root;
    const auto page = WorkedDocument(root);

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::ok);
    EXPECT_EQ(result.written, 4);
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_TRUE(ui.messages.empty()) << "the command that started the run tells the user, not the run";
    // The written line counts, each with the charset, viewport,
    // description and icon lines added, the slide pages with their neighbour's
    // relation and the keys' script too.
    const struct
    {
        std::string file;
        PageLines expected;
        std::size_t writtenLineCount;
    } pages[] = {
        { root / "Web/index.html", WorkedGallery(), 60 },
        { root / "Web/big.html", WorkedAllImages(), 43 },
        { root / "Web/photos/beach.html", WorkedBeachSlide(), 47 },
        { root / "Web/photos/boat.html", WorkedBoatSlide(), 46 },
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        // An ASSERT, since a byte comparison against a table with a missing or doubled line would
        // say nothing about the page. A new line on a page needs both its table and its count
        // changed.
        ASSERT_EQ(p.expected.size(), p.writtenLineCount) << "expected table mistyped";
        EXPECT_EQ(ReadFileBytes(p.file), Bytes(p.expected));
    }
}

// The anchors of both navigation paragraphs and the head's relations name
// the same neighbours; the head ends with the keys' script on every slide.
TEST(PagesTest, SlideNavigationAndRelationsLeadToNeighboursWithoutWrapping)
{
    // Each navigation link is three lines: anchor, icon, closing tag. The slide pages lie in
    // Web/photos, one level below index.html, hence the "../" here, while neighbours in the same
    // folder are linked by bare name.
    const std::vector<std::string> home = { "\t\t\t<A HREF=\"../index.html\">", "\t\t\t\t<IMG SRC=\"../icons/home.gif\" ALT=\"Gallery\">",
                                            "\t\t\t</A>" };
    auto previous = [](const char* page) {
        return std::vector<std::string> { std::string("\t\t\t<A HREF=\"") + page + "\">",
                                          "\t\t\t\t<IMG SRC=\"../icons/left.gif\" ALT=\"Previous\">", "\t\t\t</A>" };
    };
    auto next = [](const char* page) {
        return std::vector<std::string> { std::string("\t\t\t<A HREF=\"") + page + "\">",
                                          "\t\t\t\t<IMG SRC=\"../icons/right.gif\" ALT=\"Next\">", "\t\t\t</A>" };
    };
    // Puts the three-line links one after another in the order given, which is the order on the
    // page: previous, home, next.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    auto relation = [](const char* rel, const char* page) {
        return std::string("\t\t<LINK REL=\"") + rel + "\" HREF=\"" + page + "\">";
    };
    // With a, b and c, page a has no previous link and page c no next one, so the ends never lead
    // round to each other. A lone picture keeps the home link and has no relations at all.
    const struct
    {
        const char* name;
        std::vector<const char*> pictures;
        const char* slidePage;
        std::vector<std::string> navigation;
        std::vector<std::string> relations;
    } cases[] = {
        { "first", { "a.jpg", "b.jpg", "c.jpg" }, "a.html", join({ home, next("b.html") }),
          { relation("next", "b.html") } },
        { "middle", { "a.jpg", "b.jpg", "c.jpg" }, "b.html", join({ previous("a.html"), home, next("c.html") }),
          { relation("prev", "a.html"), relation("next", "c.html") } },
        { "last", { "a.jpg", "b.jpg", "c.jpg" }, "c.html", join({ previous("b.html"), home }),
          { relation("prev", "b.html") } },
        { "lone", { "a.jpg" }, "a.html", home, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        page->m_pictures.clear();
        for (const char* name : c.pictures)
            AddPicture(*page, root / (std::string("Web/photos/") + name), "caption");
        // Comes after the pictures are added and before publishing, since the pictures of this
        // case are not those WorkedDocument set up.
        CreateInputs(*page);
        ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);

        const std::string bytes = ReadFileBytes(root / (std::string("Web/photos/") + c.slidePage));
        const auto paragraphs = NavigationParagraphs(bytes);
        // Must stop the test on failure, because the next lines index both paragraphs.
        ASSERT_EQ(paragraphs.size(), 2u);
        EXPECT_EQ(paragraphs[0], c.navigation);
        EXPECT_EQ(paragraphs[1], c.navigation);
        // The order matters as much as the lines: viewport, description, icon, then prev before
        // next, and the script last. The description is the caption given to AddPicture above.
        std::vector<std::string> head = { std::string("\t\t") + kViewportLine,
                                          "\t\t<META name=\"description\" content=\"caption\">",
                                          std::string("\t\t") + kIconLine };
        head.insert(head.end(), c.relations.begin(), c.relations.end());
        head.push_back(std::string("\t\t") + kKeyScriptLine);
        EXPECT_EQ(HeadLinesAfterCharset(bytes), head);
    }
}

// Each page's description: the introduction's or the caption's words as
// the ALT texts take them (an entity kept, quotes and brackets escaped), a
// slide page whose caption says nothing described by the introduction, and
// no line when there are no words at all.
TEST(PagesTest, EveryPageIsDescribedByItsWords)
{
    // Expects the description second in the head, right after the viewport line. When a page has
    // none, another line stands there, the prefix does not match and the answer is "(none)".
    const auto description = [](const std::string& bytes) {
        const std::vector<std::string> head = HeadLinesAfterCharset(bytes);
        const std::string prefix = "\t\t<META name=\"description\" content=\"";
        // rfind with position 0 tests only the start of the line. The 2 taken off is the closing
        // quote and bracket: after the prefix, Summer"> has eight characters, of which six are
        // kept.
        return head.size() > 1 && head[1].rfind(prefix, 0) == 0
                   ? head[1].substr(prefix.size(), head[1].size() - prefix.size() - 2)
                   : std::string("(none)");
    };
    // In the first case the tags vanish, newline, tab and space shrink to one space, the trailing
    // space goes, &amp; stays single and the bare quotes become &quot;. In the second the caption
    // is only a tag and spaces, so the slide takes "Summer" from the introduction. In the third
    // neither text has words.
    const struct
    {
        const char* introduction;
        const char* caption;
        const char* gallery;
        const char* slide;
    } cases[] = {
        { "At the <b>coast</b>,\n\t sea &amp; \"sky\" ", "A <i>boat</i> > 2 m", "At the coast, sea &amp; &quot;sky&quot;",
          "A boat &gt; 2 m" },
        { "Summer", "<br>  ", "Summer", "Summer" },
        { " <p></p> ", "", "(none)", "(none)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.introduction);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        page->m_strIntroduction = c.introduction;
        // Keeps the first worked picture and changes only its caption, so its file name still
        // leads to the slide page read below.
        page->m_pictures.resize(1);
        page->m_pictures[0]->m_strCaption = c.caption;
        ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);
        EXPECT_EQ(description(ReadFileBytes(root / "Web/index.html")), c.gallery);
        EXPECT_EQ(description(ReadFileBytes(root / "Web/big.html")), c.gallery);
        EXPECT_EQ(description(ReadFileBytes(SlidePageFile(page->m_pictures[0]->m_strFileName))), c.slide);
    }
}

// Empty optional fields still give their elements; no all-images link or
// page; a table with the header row only.
TEST(PagesTest, EmptyTitleIntroductionAndAllImagesPath)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    page->m_strTitle.clear();
    page->m_strIntroduction.clear();
    page->m_strBigHtmlFile.clear();
    page->m_pictures.clear();

    const PublishResult result = PublishPages(*page);

    EXPECT_EQ(result.status, PublishStatus::ok);
    // Only the gallery: no pictures means no slide pages, and an empty all-images path means no
    // such page.
    EXPECT_EQ(result.written, 1);
    EXPECT_EQ(ReadFileBytes(root / "Web/index.html"), Bytes({
                                                          { 0, "<HTML>" },
                                                          { 1, "<HEAD>" },
                                                          { 2, "<META charset=\"UTF-8\">" },
                                                          { 2, kViewportLine },
                                                          { 2, kIconLine },
                                                          { 2, "<TITLE>" },
                                                          { 2, "</TITLE>" },
                                                          { 1, "</HEAD>" },
                                                          { 1, "" },
                                                          { 1, "<LINK REL=\"STYLESHEET\" HREF=\"style.css\">" },
                                                          { 1, "</LINK>" },
                                                          { 1, "" },
                                                          { 1, "<BODY class=\"LumigroveGallery\">" },
                                                          { 2, "<H1 class=\"LumigroveGallery\">" },
                                                          { 2, "</H1>" },
                                                          { 2, "<P class=\"LumigroveGallery\">" },
                                                          { 2, "</P>" },
                                                          { 2, "<DIV class=\"LumigroveGallery\">" },
                                                          { 3, "<TABLE class=\"LumigroveGallery\">" },
                                                          { 4, "<TR class=\"LumigroveGallery\">" },
                                                          { 5, "<TD class=\"LumigroveGallery\">" },
                                                          { 6, "Click on the pictures to see a larger version." },
                                                          { 5, "</TD>" },
                                                          { 5, "<TD class=\"LumigroveGallery\">" },
                                                          { 6, "Comments" },
                                                          { 5, "</TD>" },
                                                          { 4, "</TR>" },
                                                          { 3, "</TABLE>" },
                                                          { 2, "</DIV>" },
                                                          { 1, "</BODY>" },
                                                          { 1, "<P class=\"LumigroveGalleryFooter\">" },
                                                          { 2, "* Page Automatically Generated by <B>Lumigrove</B> on 05/03/2002 *" },
                                                          { 1, "</P>" },
                                                          { 0, "</HTML>" },
                                                      }));
    // Searches the whole tree rather than trusting the count in the result, so a stray page in any
    // folder under the root would show up.
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
        if (entry.path().extension() == ".html")
            pages.push_back(entry.path().string());
    EXPECT_EQ(pages, std::vector<std::string> { root / "Web/index.html" });
}

// The page is still written when there is nothing to show on it; only the lines that belong to
// pictures fall away.
TEST(PagesTest, AllImagesPageWithoutPicturesClosesTheBodyAfterTheFirstRule)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    page->m_pictures.clear();
    ASSERT_EQ(PublishPages(*page).status, PublishStatus::ok);

    // The worked page without its picture lines (21 to 35).
    PageLines expected = WorkedAllImages();
    expected.erase(expected.begin() + 20, expected.begin() + 35);
    EXPECT_EQ(ReadFileBytes(root / "Web/big.html"), Bytes(expected));
}

// The dates are given as day, month, year. The first needs a leading zero in both day and month,
// and 31 December shows at once if the two are swapped.
TEST(PagesTest, FooterShowsTheLocalDateDayFirst)
{
    const struct
    {
        LocalDate date;
        const char* shown;
    } cases[] = {
        { { 5, 3, 2002 }, "05/03/2002" },
        { { 31, 12, 1999 }, "31/12/1999" },
        { { 1, 10, 2030 }, "01/10/2030" },
    };
    for (const auto& c : cases) {
        // Built afresh for each case and before FooterLine is called, which reads the date in
        // force at that moment.
        FixedDate date(c.date);
        EXPECT_EQ(FooterLine(), std::string("* Page Automatically Generated by <B>Lumigrove</B> on ") + c.shown + " *");
    }
}

// Links made from file names with awkward bytes are encoded where they enter
// HREF and SRC; a space stays, and every byte from 0x80 becomes %XX so the
// link is plain ASCII however the browser guesses the page's encoding.
TEST(PagesTest, GalleryEncodesLinksMadeFromFileNames)
{
    // Two encodings meet here. Characters with a meaning in a URL, control bytes and bytes from
    // 0x80 become %XX, while &, quotes and angle brackets become HTML entities. The percent sign
    // must itself be encoded, or "100%" followed by two hex digits would be read as an escape.
    const struct
    {
        std::string stem;
        std::string encoded;
    } cases[] = {
        { "a#1", "a%231" },
        { "100%", "100%25" },
        { "why?", "why%3F" },
        { "a:b", "a%3Ab" },
        { R"(back\slash)", "back%5Cslash" },
        { "fish&chips", "fish&amp;chips" },
        { "say\"hi\"", "say&quot;hi&quot;" },
        { "<b>", "&lt;b&gt;" },
        { "bell\x07", "bell%07" },
        { "a b", "a b" },
        { "Caf\xC3\xA9 #2", "Caf%C3%A9 %232" },
        { "\xE6\x97\xA5\xE6\x9C\xAC", "%E6%97%A5%E6%9C%AC" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        FixedDate date;
        TempDir root;
        const auto page = WorkedDocument(root);
        page->m_pictures.clear();
        AddPicture(*page, root / ("Web/photos/" + c.stem + ".jpg"), "caption");
        CPublishReport report;

        const auto lines = SplitLines(GalleryBytes(*page, report));

        // Guards the fixed indices below; a shorter page would be read past its end.
        ASSERT_GT(lines.size(), 40u);
        // Indices 38 and 39 are the 39th and 40th lines, where the only picture's row has its link
        // and thumbnail. They shift with any line added above the row. The prefix tn_ and the
        // extensions stay outside the encoded stem.
        EXPECT_EQ(lines[38], "\t\t\t\t\t\t<A HREF=\"photos/" + c.encoded + ".html\">");
        EXPECT_EQ(lines[39], "\t\t\t\t\t\t\t<IMG SRC=\"photos/tn_" + c.encoded + ".jpg\" ALT=\"caption\">");
        EXPECT_TRUE(report.Items().empty());
    }
}

// Every path of the document holds "#&": every link on every page, the
// style sheet's included, comes out encoded, while captions stay verbatim.
TEST(PagesTest, EveryLinkOnEveryPageIsEncoded)
{
    FixedDate date;
    TempDir root;
    const std::string dir = root / "w#&";
    std::filesystem::create_directories(dir + "/photos");
    // Built from nothing instead of from WorkedDocument, so that every path, icons and style sheet
    // included, can carry the two awkward characters.
    CPageInfo page;
    page.m_strHtmlFile = dir + "/index#&.html";
    page.m_strBigHtmlFile = dir + "/big#&.html";
    page.m_strStyleSheet = dir + "/style#&.css";
    page.m_strLeftIcon = dir + "/icons/left#&.gif";
    page.m_strHomeIcon = dir + "/icons/home#&.gif";
    page.m_strRightIcon = dir + "/icons/right#&.gif";
    page.m_strTitle = "Fish & <I>chips</I> at the Caf\xC3\xA9";
    AddPicture(page, dir + "/photos/p#&1.jpg", "<b>one</b> & \"two\"");
    AddPicture(page, dir + "/photos/p#&2.jpg");
    CreateInputs(page);

    ASSERT_EQ(PublishPages(page).status, PublishStatus::ok);

    // A navigation link counts twice, once for its HREF and once for its icon's SRC. Each slide
    // has one neighbour, so a paragraph has home and that neighbour: four values, eight for both
    // paragraphs. With the relation, the style sheet and the picture that makes eleven.
    const struct
    {
        std::string file;
        std::size_t links;
    } pages[] = {
        { dir + "/index#&.html", 6 },       // style, all-images, two rows of two
        { dir + "/big#&.html", 3 },         // style, two pictures
        { dir + "/photos/p#&1.html", 11 },  // neighbour, style, picture, two paragraphs of two links
        { dir + "/photos/p#&2.html", 11 },
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        const std::string bytes = ReadFileBytes(p.file);
        const auto links = LinkValues(bytes);
        EXPECT_EQ(links.size(), p.links);
        for (const auto& link : links) {
            EXPECT_NE(link.find("%23&amp;"), std::string::npos) << link;
            // A raw # would start a fragment and cut the file name short in the browser. The check
            // covers link values only, as captions and file names used as text may hold the
            // character.
            EXPECT_EQ(link.find('#'), std::string::npos) << link;
        }
        // Title and captions are the user's own HTML and pass through unchanged, so the bare & and
        // the é's two bytes must not be encoded as they are in links.
        EXPECT_NE(bytes.find("\n\t\t\tFish & <I>chips</I> at the Caf\xC3\xA9\n"), std::string::npos);
    }
    const std::string gallery = ReadFileBytes(dir + "/index#&.html");
    EXPECT_NE(gallery.find("\n\t\t\t\t\t\t<b>one</b> & \"two\"\n"), std::string::npos);
    EXPECT_NE(gallery.find("\n\t<LINK REL=\"STYLESHEET\" HREF=\"style%23&amp;.css\">\n"), std::string::npos);
    // The relation carries the navigation anchor's link byte for byte.
    const std::string second = ReadFileBytes(dir + "/photos/p#&2.html");
    EXPECT_NE(second.find("\n\t\t\t<A HREF=\"p%23&amp;1.html\">\n"), std::string::npos);
    EXPECT_NE(second.find("\n\t\t<LINK REL=\"prev\" HREF=\"p%23&amp;1.html\">\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir + "/photos/p#&1.html").find("\n\t\t<LINK REL=\"next\" HREF=\"p%23&amp;2.html\">\n"),
              std::string::npos);
}

// One case for MakeAltText: the caption, the picture's path to fall back on, and the ALT text
// expected from them.
struct AltCase
{
    const char* caption;
    const char* picture;
    const char* alt;
};

// A picture is named by its caption's words, safe in the attribute and with
// its entities working, or by its file name when the caption has none.
TEST(PagesTest, PicturesAreNamedByTheirCaptionsWords)
{
    // A tag goes without leaving a space, so a<BR>b gives "ab", while "a <BR> b" leaves two spaces
    // that shrink to one. File names are treated as plain text, not HTML: <1> is escaped rather
    // than dropped as a tag, and only the part after the last slash is used.
    const AltCase cases[] = {
        { "The beach", "/p/a.jpg", "The beach" },
        { "<B>Sun</B> &amp; <I>sea</I>", "/p/a.jpg", "Sun &amp; sea" },
        { "  two\t\tlines\r\nof  text ", "/p/a.jpg", "two lines of text" },
        { "a<BR>b", "/p/a.jpg", "ab" },
        { "a <BR> b", "/p/a.jpg", "a b" },
        { "say \"cheese\" > 3", "/p/a.jpg", "say &quot;cheese&quot; &gt; 3" },
        { "1 < 2", "/p/a.jpg", "1 &lt; 2" }, // no '>' follows: no tag
        { "caf&eacute; &#233;", "/p/a.jpg", "caf&eacute; &#233;" },
        // A caption taken from a photo's metadata: its references stay single.
        { "Tom &amp; Jerry &lt;3 &quot;x&quot;", "/p/a.jpg", "Tom &amp; Jerry &lt;3 &quot;x&quot;" },
        { "", "/p/Sun & \"sea\" <1>.jpg", "Sun &amp; &quot;sea&quot; &lt;1&gt;.jpg" },
        { " <IMG SRC=x> \n ", "/p/photo", "photo" },
        { "", "plain.jpg", "plain.jpg" },
    };
    // Starts with text in it and is reused for every case, which proves that MakeAltText replaces
    // the string and does not append to it.
    std::string alt = "left over";
    for (const AltCase& c : cases) {
        SCOPED_TRACE(c.caption);
        MakeAltText(alt, c.caption, c.picture);
        EXPECT_EQ(alt, c.alt);
    }
}

// The first twelve thumbnails come with the gallery page, the later ones
// as they come near the screen; on the all-images page only the first
// picture comes at once.
TEST(PagesTest, PicturesOffTheFirstScreenLoadLazily)
{
    FixedDate date;
    TempDir root;
    const auto page = WorkedDocument(root);
    page->m_pictures.clear();
    // Fourteen is two more than the gallery loads at once, so both sides of the limit are seen.
    for (int i = 1; i <= 14; ++i)
        AddPicture(*page, root / ("Web/photos/p" + std::to_string(i) + ".jpg"), "");
    CPublishReport report;

    std::vector<bool> lazyThumbnails;
    // The filter keeps thumbnail lines only, giving one entry per picture in page order. LOADING
    // must be the last attribute on the line for ends_with to find it.
    for (const std::string& line : SplitLines(GalleryBytes(*page, report)))
        if (line.find("<IMG SRC=\"photos/tn_p") != std::string::npos)
            lazyThumbnails.push_back(line.ends_with(" LOADING=\"lazy\">"));
    // Indices 0 to 11 are the first twelve pictures; 12 and 13 are p13 and p14. Comparing whole
    // vectors also checks that there are exactly fourteen thumbnails.
    std::vector<bool> expected(14, false);
    expected[12] = expected[13] = true;
    EXPECT_EQ(lazyThumbnails, expected);

    // The same document on the all-images page, where the full pictures are shown, so the filter
    // below looks for photos/p without tn_.
    CHtmlWriter writer;
    WriteAllImagesPage(writer, *page, report);
    std::vector<bool> lazyPictures;
    for (const std::string& line : SplitLines(writer.TakeText()))
        if (line.find("<IMG SRC=\"photos/p") != std::string::npos)
            lazyPictures.push_back(line.ends_with(" LOADING=\"lazy\">"));
    expected.assign(14, true);
    expected[0] = false;
    EXPECT_EQ(lazyPictures, expected);
}
