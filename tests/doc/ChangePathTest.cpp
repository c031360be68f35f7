#include "DocFixtures.h"
#include "framework/Mbcs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ReplaceCase
{
    // The string before the replacement; ReplacePath changes it in place.
    const char* target;
    const char* oldPath;
    const char* newPath;
    const char* expected;
};

// Written with '/'; each case runs as it stands and again with every '/'
// turned into '\', the other separator the path rules take.
const ReplaceCase kFolderCases[] = {
    // The folder itself and everything inside it moves.
    { "/trip/a.jpg", "/trip", "/moved-trip", "/moved-trip/a.jpg" },
    { "/trip/2019/a.jpg", "/trip", "/moved-trip", "/moved-trip/2019/a.jpg" },
    { "/trip", "/trip", "/moved-trip", "/moved-trip" },
    { "C:/Web/index.html", "C:/Web", "D:/Site", "D:/Site/index.html" },
    { "/caf\xc3\xa9/a.jpg", "/caf\xc3\xa9", "/b", "/b/a.jpg" },
    // A sibling whose name merely starts the same stays.
    { "/trip-2019/b.jpg", "/trip", "/moved-trip", "/trip-2019/b.jpg" },
    { "/trips/a.jpg", "/trip", "/moved-trip", "/trips/a.jpg" },
    { "/trip.old", "/trip", "/moved-trip", "/trip.old" },
    { "/caf\xc3\xa9s/a.jpg", "/caf\xc3\xa9", "/b", "/caf\xc3\xa9s/a.jpg" },
    // Only at the start: a folder of the same name further down stays, and
    // so does a second occurrence.
    { "/a/trip/b.jpg", "/trip", "/x", "/a/trip/b.jpg" },
    { "/a/trip/b.jpg", "trip", "x", "/a/trip/b.jpg" },
    { "/trip/trip/c.jpg", "/trip", "/x", "/x/trip/c.jpg" },
    // Case counts, byte for byte.
    { "/Trip/a.jpg", "/trip", "/x", "/Trip/a.jpg" },
    { "C:/Web/index.html", "c:/web", "D:/Site", "C:/Web/index.html" },
    // A separator typed at the end of either path changes nothing.
    { "/trip/a.jpg", "/trip/", "/moved/", "/moved/a.jpg" },
    { "/trip/a.jpg", "/trip/", "/moved", "/moved/a.jpg" },
    { "/trip/a.jpg", "/trip", "/moved/", "/moved/a.jpg" },
    { "/trip/a.jpg", "/trip//", "/moved", "/moved/a.jpg" },
    { "/trip", "/trip/", "/moved", "/moved" },
    { "/trip-2019/b.jpg", "/trip/", "/moved", "/trip-2019/b.jpg" },
    // The root holds every path; a folder can move to the root.
    { "/a/b.jpg", "/", "/mnt/x", "/mnt/x/a/b.jpg" },
    { "/a/b.jpg", "/", "/mnt/x/", "/mnt/x/a/b.jpg" },
    { "/trip/a.jpg", "/trip", "/", "/a.jpg" },
    // An empty original names no folder; an empty path lies in none.
    { "/trip/a.jpg", "", "/x", "/trip/a.jpg" },
    { "", "", "/x", "" },
    { "", "/trip", "/x", "" },
    // An original longer than the path, and a new path that is empty or
    // holds the old.
    { "/trip", "/trip/a.jpg", "/x", "/trip" },
    { "/trip/a.jpg", "/trip", "", "/a.jpg" },
    { "/trip/a.jpg", "/trip", "/trip/trip", "/trip/trip/a.jpg" },
};

std::string WithSeparator(std::string text, char sep)
{
    std::replace(text.begin(), text.end(), '/', sep);
    return text;
}

TEST(ChangePathTest, ReplacePathMovesWholeFoldersOnly)
{
    for (const char sep : { '/', '\\' }) {
        for (const auto& c : kFolderCases) {
            const std::string oldPath = WithSeparator(c.oldPath, sep);
            const std::string newPath = WithSeparator(c.newPath, sep);
            std::string target = WithSeparator(c.target, sep);
            SCOPED_TRACE(target + " | " + oldPath + " -> " + newPath);
            CLumigroveDoc::ReplacePath(target, oldPath, newPath, sep);
            EXPECT_EQ(target, WithSeparator(c.expected, sep));
            EXPECT_EQ(oldPath, WithSeparator(c.oldPath, sep));
            EXPECT_EQ(newPath, WithSeparator(c.newPath, sep));
        }
    }
}

// The separator is the one the paths use: the other byte is part of a name.
TEST(ChangePathTest, OnlyTheGivenSeparatorEndsAFolder)
{
    const struct
    {
        char sep;
        ReplaceCase c;
    } cases[] = {
        { '/', { "C:\\Web\\a.jpg", "C:\\Web", "D:\\Site", "C:\\Web\\a.jpg" } },
        { '\\', { "C:\\Web/x\\a.jpg", "C:\\Web", "D:", "C:\\Web/x\\a.jpg" } },
    };
    for (const auto& [sep, c] : cases) {
        SCOPED_TRACE(std::string(c.target) + " | " + c.oldPath + " -> " + c.newPath);
        std::string target = c.target;
        CLumigroveDoc::ReplacePath(target, c.oldPath, c.newPath, sep);
        EXPECT_EQ(target, c.expected);
    }
}

struct PrefillCase
{
    std::string htmlFile;
    // The text expected in both fields of the dialog.
    std::string shown;
};

TEST(ChangePathTest, StartsFromTheFolderOfTheGalleryPage)
{
    const std::string sep(1, mbcs::kNativeSeparator);
    const PrefillCase cases[] = {
        { sep + "Web" + sep + "index.html", sep + "Web" },
        { sep + "a" + sep + "b" + sep + "c.html", sep + "a" + sep + "b" },
        { sep + "index.html", "" },
        { "index.html", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.htmlFile);
        CLumigroveDoc doc;
        doc.SetHtmlFile(c.htmlFile);
        EXPECT_EQ(doc.GalleryFolder(), c.shown);
    }
}

// A document with every kind of path inside /Web, pictures in folders
// whose names only start like it, and texts that name it but are no paths.
void FillWithPaths(CLumigroveDoc& doc)
{
    doc.SetHtmlFile("/Web/index.html");
    doc.SetStyleSheet("/Web/css/s.css");
    doc.SetPageTitle("/Web title");
    doc.SetIntroduction("/Web/a.jpg");
    doc.SetIcons("/Web/l.gif", "/Web/r.gif", "/Web/h.gif");
    doc.SetBigHtmlFile("/Web/all.html");
    doc.AddPicture("/Web/a.jpg");
    doc.SetPictureCaption(0, "/Web/a.jpg");
    doc.AddPicture("/Web-2019/b.jpg");
    doc.AddPicture("/Website/c.jpg");
    doc.AddPicture("/Pics/Web/d.jpg");
    doc.AddPicture("/Web/Web/e.jpg");
    doc.AddPicture("/web/f.jpg");
    doc.SetModifiedFlag(false);
}

// Keeps the hints in the order they arrive. It holds a reference to the document and detaches
// itself on destruction, so it must be declared after the document and go first.
class HintCounter : public CView
{
public:
    explicit HintCounter(CDocument& doc) : m_doc(doc) { doc.AddView(this); }
    ~HintCounter() override { m_doc.RemoveView(this); }
    void OnUpdate(CView*, long lHint, CObject*) override { hints.push_back(lHint); }
    std::vector<long> hints;

private:
    CDocument& m_doc;
};

struct ChangeCase
{
    const char* name;
    std::string original;
    std::string replacement;
    DocContents expected;
};

TEST(ChangePathTest, OkChangesEveryPathAndNothingElse)
{
    CLumigroveDoc reference;
    FillWithPaths(reference);
    const DocContents before = ContentsOf(reference);

    const ChangeCase cases[] = {
        { "folder moved", "/Web", "/Site",
          { { "/Site/index.html", "/Site/css/s.css", "/Web title", "/Web/a.jpg", "/Site/l.gif", "/Site/r.gif",
              "/Site/h.gif", "/Site/all.html" },
            { { "/Site/a.jpg", "/Web/a.jpg" },
              { "/Web-2019/b.jpg", "" },
              { "/Website/c.jpg", "" },
              { "/Pics/Web/d.jpg", "" },
              { "/Site/Web/e.jpg", "" },
              { "/web/f.jpg", "" } } } },
        { "empty original", "", "/Site", before },
        { "no match", "/Nowhere", "/Site", before },
        { "fields left as shown", "/Web", "/Web", before },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        CLumigroveDoc doc;
        FillWithPaths(doc);
        HintCounter view(doc);

        doc.ChangePath(c.original, c.replacement);

        EXPECT_EQ(ContentsOf(doc), c.expected);
        // The views always rebuild and the flag is set, even when no path
        // was inside the folder.
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(view.hints, std::vector<long> { 0 });
        EXPECT_TRUE(ui.messages.empty());
    }
}

} // namespace
