/*
 * Checks the exact text and the depth that CHtmlWriter ends with when element objects write to it.
 * An element writes its start tag when built and its end tag when destroyed, so the C++ scopes in
 * each case are the nesting of the page. The tests cover small cases from a table, a scope left by
 * an exception, and deep nesting with many lines.
 */
#include "HtmlTestSupport.h"

#include "html/HtmlAnchor.h"
#include "html/HtmlElement.h"
#include "html/HtmlImage.h"
#include "html/HtmlWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The element writer's worked example: HTML > P with text, A > IMG.
void WorkedExample(CHtmlWriter& w)
{
    // Lives to the end of the function, so all that follows nests in it. Destruction runs in
    // reverse order: img, a, then html, which puts </A> before </HTML>.
    CHtmlElement html(w, "HTML", "", "", "");
    {
        // The inner block ends P before the anchor starts. Without it the anchor would be written
        // inside P, one tab deeper.
        CHtmlElement p(w, "P", "LumigroveGallery", "", "Hi & <B>bye</B>");
    }
    CHtmlAnchor a(w, "a b.html");
    CHtmlImage img(w, "x.jpg", "x.jpg");
}

// Each number is the count of tabs before the text; Bytes adds them and the LF.
const PageLines kWorkedExample = {
    { 0, "<HTML>" },
    { 1, "<P class=\"LumigroveGallery\">" },
    { 2, "Hi & <B>bye</B>" },
    { 1, "</P>" },
    { 1, "<A HREF=\"a b.html\">" },
    { 2, "<IMG SRC=\"x.jpg\" ALT=\"x.jpg\">" },
    { 1, "</A>" },
    { 0, "</HTML>" },
};

struct WriterCase
{
    const char* name;
    // Takes the writer by reference and leaves no element alive on return, so the end tags are in
    // the text by then.
    std::function<void(CHtmlWriter&)> write;
    std::string expected;
};

} // namespace

TEST(HtmlWriterTest, WritesElementsAsIndentedLines)
{
    const WriterCase cases[] = {
        { "worked example", WorkedExample, Bytes(kWorkedExample) },
        { "bare element", [](CHtmlWriter& w) { CHtmlElement td(w, "TD", "", "", ""); }, "<TD>\n</TD>\n" },
        { "class comes before the attributes",
          [](CHtmlWriter& w) { CHtmlElement a(w, "A", "X", "HREF=\"y\"", ""); },
          "<A class=\"X\" HREF=\"y\">\n</A>\n" },
        { "text one level deeper, end tag at the start tag's depth",
          [](CHtmlWriter& w) {
              CHtmlElement outer(w, "DIV", "", "", "");
              CHtmlElement p(w, "P", "", "", "text");
          },
          "<DIV>\n\t<P>\n\t\ttext\n\t</P>\n</DIV>\n" },
        { "image in an anchor has no end tag",
          [](CHtmlWriter& w) {
              CHtmlElement outer(w, "TD", "", "", "");
              CHtmlAnchor a(w, "s.html");
              CHtmlImage img(w, "t.jpg", "Sea &amp; sky", true);
          },
          "<TD>\n\t<A HREF=\"s.html\">\n\t\t<IMG SRC=\"t.jpg\" ALT=\"Sea &amp; sky\" LOADING=\"lazy\">\n\t</A>\n</TD>\n" },
        { "an image alone still nests while alive",
          [](CHtmlWriter& w) {
              // An image has no end tag, yet it raises the depth until it is destroyed: "inside"
              // gets one tab although nothing closes after it.
              CHtmlImage img(w, "t.jpg", "");
              w.WriteLine("inside");
          },
          "<IMG SRC=\"t.jpg\" ALT=\"\">\n\tinside\n" },
        { "empty line at depth 2 is two tabs and LF",
          [](CHtmlWriter& w) {
              CHtmlElement a(w, "A", "", "", "");
              CHtmlElement b(w, "B", "", "", "");
              w.WriteLine("");
          },
          "<A>\n\t<B>\n\t\t\n\t</B>\n</A>\n" },
        { "markup and line breaks in a text stand unchanged",
          [](CHtmlWriter& w) { CHtmlElement title(w, "TITLE", "", "", "<I>Sun</I> & \"sea\"\nline two"); },
          "<TITLE>\n\t<I>Sun</I> & \"sea\"\nline two\n</TITLE>\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHtmlWriter writer;
        c.write(writer);
        // Read after write has returned, when its elements are gone; a depth other than 0 would
        // mean that one of them did not undo its own step.
        EXPECT_EQ(writer.GetText(), c.expected);
        EXPECT_EQ(writer.GetDepth(), 0);
    }
}

// A page left through a failure gets no end tags written while its scopes
// unwind (the page is thrown away), and the writer's depth comes back to 0.
TEST(HtmlWriterTest, FailureInsideElementsWritesNoEndTags)
{
    // A type of its own, so that no other exception can satisfy EXPECT_THROW.
    struct Failure
    {
    };
    // Declared outside the throwing block, so it outlives the elements and can still be asked for
    // its text and depth.
    CHtmlWriter writer;
    EXPECT_THROW(
        {
            CHtmlElement html(writer, "HTML", "", "", "");
            CHtmlElement p(writer, "P", "", "", "text");
            CHtmlAnchor a(writer, "x.html");
            throw Failure {};
        },
        Failure);
    // P is still open when the anchor starts, so the anchor stands at depth 2, level with P's
    // text.
    EXPECT_EQ(writer.GetText(), "<HTML>\n\t<P>\n\t\ttext\n\t\t<A HREF=\"x.html\">\n");
    EXPECT_EQ(writer.GetDepth(), 0);
}

// Lines nested deeper than a few levels, on a page far longer than the
// writer's first memory, come out whole.
TEST(HtmlWriterTest, DeepLongPageComesOutWhole)
{
    constexpr int kLevels = 40;
    constexpr int kLines = 500;
    // A std::function, because the lambda must call itself by name. Levels 0 to 39 each hold a DIV
    // open; the innermost writes the 500 lines at depth 40, which is 20,000 bytes of tabs alone.
    std::function<void(CHtmlWriter&, int)> nest = [&](CHtmlWriter& w, int level) {
        CHtmlElement div(w, "DIV", "", "", "");
        if (level + 1 < kLevels)
            nest(w, level + 1);
        else
            for (int i = 0; i < kLines; ++i)
                w.WriteLine("line " + std::to_string(i));
    };
    // Built without the writer: start tags with 0 to 39 tabs, the lines with 40, end tags with 39
    // down to 0.
    std::string expected;
    for (int level = 0; level < kLevels; ++level)
        expected += std::string(level, '\t') + "<DIV>\n";
    for (int i = 0; i < kLines; ++i)
        expected += std::string(kLevels, '\t') + "line " + std::to_string(i) + "\n";
    for (int level = kLevels - 1; level >= 0; --level)
        expected += std::string(level, '\t') + "</DIV>\n";

    CHtmlWriter writer;
    nest(writer, 0);
    // GetText comes first and must leave the text in place, since TakeText is then expected to
    // return all of it.
    EXPECT_EQ(writer.GetText(), expected);
    EXPECT_EQ(writer.TakeText(), expected);
    EXPECT_EQ(writer.GetDepth(), 0);
}
