#include "HtmlTestSupport.h"

#include "Exceptions.h"
#include "HtmlAnchor.h"
#include "HtmlElement.h"
#include "HtmlImage.h"
#include "HtmlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

// The element writer's worked example: HTML > P with text, A > IMG.
void WorkedExample(CHtmlWriter& w)
{
    CHtmlElement html(w, "HTML", "", "", "");
    {
        CHtmlElement p(w, "P", "LumigroveGallery", "", "Hi & <B>bye</B>");
    }
    CHtmlAnchor a(w, "a b.html");
    CHtmlImage img(w, "x.jpg");
}

const PageLines kWorkedExample = {
    { 0, "<HTML>" },
    { 1, "<P class=\"LumigroveGallery\">" },
    { 2, "Hi & <B>bye</B>" },
    { 1, "</P>" },
    { 1, "<A HREF=\"a b.html\">" },
    { 2, "<IMG SRC=\"x.jpg\">" },
    { 1, "</A>" },
    { 0, "</HTML>" },
};

struct WriterCase
{
    const char* name;
    std::function<void(CHtmlWriter&)> write;
    std::string expected;
    int lineBreaksInTexts = 0; // written within a line, not as lines of their own
};

// Writes through a writer on a real file and counts the file's write calls.
struct WriterRun
{
    std::string bytes;
    int writes = 0;
    int depthAfter = -1;
};

WriterRun WriteThrough(const std::function<void(CHtmlWriter&)>& write)
{
    TempDir dir;
    const std::string path = dir / "out.html";
    WriterRun run;
    FaultHookScope hook([&](CFile::Op op, const std::string&) {
        run.writes += op == CFile::Op::write;
        return 0;
    });
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CHtmlWriter writer(file);
        write(writer);
        run.depthAfter = writer.GetDepth();
    }
    run.bytes = ReadFileBytes(path);
    return run;
}

} // namespace

TEST(HtmlWriterTest, WritesElementsAsIndentedLinesOneWriteEach)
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
              CHtmlImage img(w, "t.jpg");
          },
          "<TD>\n\t<A HREF=\"s.html\">\n\t\t<IMG SRC=\"t.jpg\">\n\t</A>\n</TD>\n" },
        { "an image alone still nests while alive",
          [](CHtmlWriter& w) {
              CHtmlImage img(w, "t.jpg");
              w.WriteLine("inside");
          },
          "<IMG SRC=\"t.jpg\">\n\tinside\n" },
        { "empty line at depth 2 is two tabs and LF",
          [](CHtmlWriter& w) {
              CHtmlElement a(w, "A", "", "", "");
              CHtmlElement b(w, "B", "", "", "");
              w.WriteLine("");
          },
          "<A>\n\t<B>\n\t\t\n\t</B>\n</A>\n" },
        { "markup and line breaks in a text stand unchanged",
          [](CHtmlWriter& w) { CHtmlElement title(w, "TITLE", "", "", "<I>Sun</I> & \"sea\"\nline two"); },
          "<TITLE>\n\t<I>Sun</I> & \"sea\"\nline two\n</TITLE>\n", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WriterRun run = WriteThrough(c.write);
        EXPECT_EQ(run.bytes, c.expected);
        EXPECT_EQ(run.depthAfter, 0);
        // No buffering of our own, and no line split: one write per line.
        EXPECT_EQ(run.writes,
                  static_cast<int>(std::count(c.expected.begin(), c.expected.end(), '\n')) - c.lineBreaksInTexts);
    }
}

// Whichever line of the worked example fails, the failure reaches the
// caller (also from an end tag written by a destructor), nothing crashes,
// and the file holds exactly the lines before it.
TEST(HtmlWriterTest, WriteFailureLeavesTheLinesBeforeItAndReachesTheCaller)
{
    const std::string all = Bytes(kWorkedExample);
    const auto lines = SplitLines(all);
    for (int failAt = 1; failAt <= static_cast<int>(lines.size()); ++failAt) {
        SCOPED_TRACE(failAt);
        TempDir dir;
        const std::string path = dir / "out.html";
        int writes = 0;
        FaultHookScope hook([&](CFile::Op op, const std::string&) {
            return op == CFile::Op::write && ++writes == failAt ? ENOSPC : 0;
        });
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CHtmlWriter writer(file);
        EXPECT_THROW(WorkedExample(writer), CFileException);
        EXPECT_EQ(writer.GetDepth(), 0);
        EXPECT_EQ(writes, failAt) << "nothing is written after the failure";
        file.Close();

        std::string before;
        for (int i = 0; i < failAt - 1; ++i)
            before += lines[static_cast<std::size_t>(i)] + "\n";
        EXPECT_EQ(ReadFileBytes(path), before);
    }
}
