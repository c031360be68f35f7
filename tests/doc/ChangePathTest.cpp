/*
 * Checks how a document's paths are rewritten when its folders move, from single strings up to the
 * routed command. ReplacePath is tried on its own first; then OnChangePath is run against a
 * RecordingUi, which is given the dialog's answer beforehand and records what the dialog was
 * shown. The contents, the modified flag and the hints sent to a view are compared afterwards. The
 * last test reaches the same operation through OnCmdMsg.
 */
#include "DocFixtures.h"
#include "framework/Mbcs.h"

#include <gtest/gtest.h>

namespace {

struct ReplaceCase
{
    // The string before the replacement; ReplacePath changes it in place.
    const char* target;
    const char* oldPath;
    const char* newPath;
    const char* expected;
};

TEST(ChangePathTest, ReplacePathReplacesTheFirstOccurrenceOnly)
{
    // The match is plain text, case-sensitive and blind to folder boundaries: "/Photo" is also
    // found in "/Photos/a.jpg", and the left-over "s" gives "/Imgs/a.jpg". In "aaa" the first "aa"
    // becomes "b" and the rest stays, giving "ba".
    const ReplaceCase cases[] = {
        // Windows paths byte for byte, and their POSIX twins.
        { "C:\\Web\\index.html", "C:\\Web", "D:\\Site", "D:\\Site\\index.html" },
        { "C:\\Web\\css\\s.css", "C:\\Web", "D:\\Site", "D:\\Site\\css\\s.css" },
        { "C:\\Pics\\a.jpg", "C:\\Web", "D:\\Site", "C:\\Pics\\a.jpg" },
        { "C:\\Photos\\a.jpg", "C:\\Photo", "E:\\Img", "E:\\Imgs\\a.jpg" },
        { "C:\\Web\\index.html", "c:\\web", "D:\\Site", "C:\\Web\\index.html" },
        { "/Web/index.html", "/Web", "/Site", "/Site/index.html" },
        { "/Photos/a.jpg", "/Photo", "/Img", "/Imgs/a.jpg" },
        { "/Web/index.html", "/web", "/Site", "/Web/index.html" },
        // Anywhere in the string, first occurrence only.
        { "/a/Web/b/Web/c.jpg", "Web", "X", "/a/X/b/Web/c.jpg" },
        { "aaa", "aa", "b", "ba" },
        // An empty original is found at the start, even of an empty string.
        { "/p/a.jpg", "", "D:\\x", "D:\\x/p/a.jpg" },
        { "", "", "D:\\x", "D:\\x" },
        { "", "/Web", "/Site", "" },
        // Replacing by nothing, and by something that contains the original.
        { "/Web/a.jpg", "/Web", "", "/a.jpg" },
        { "/Web/a.jpg", "/Web", "/Web/Web", "/Web/Web/a.jpg" },
        { "/Web", "/Web/a.jpg", "/x", "/Web" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " | " + c.oldPath + " -> " + c.newPath);
        std::string target = c.target;
        const std::string oldPath = c.oldPath, newPath = c.newPath;
        CLumigroveDoc::ReplacePath(target, oldPath, newPath);
        EXPECT_EQ(target, c.expected);
        // The two search texts must come out as they went in.
        EXPECT_EQ(oldPath, c.oldPath);
        EXPECT_EQ(newPath, c.newPath);
    }
}

struct PrefillCase
{
    std::string htmlFile;
    // The text expected in both fields of the dialog.
    std::string shown;
};

TEST(ChangePathTest, DialogOpensOnTheFolderOfTheGalleryPage)
{
    // Paths are built with the platform's own separator, since the folder is cut off at that
    // character.
    const std::string sep(1, mbcs::kNativeSeparator);
    // The folder is what stands before the last separator. For a page directly below the root
    // nothing stands there, so the fields are empty, just as for a bare file name.
    const PrefillCase cases[] = {
        { sep + "Web" + sep + "index.html", sep + "Web" },
        { sep + "a" + sep + "b" + sep + "c.html", sep + "a" + sep + "b" },
        { sep + "index.html", "" },
        { "index.html", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.htmlFile);
        RecordingUi ui;
        // The answer must be set before OnChangePath asks for it; cancelling is enough, as only
        // the prefilled texts matter here.
        ui.CancelChangePath();
        CLumigroveDoc doc;
        doc.SetHtmlFile(c.htmlFile);
        doc.OnChangePath();
        // Stops here if the dialog was not shown once, as the lines below index the first call.
        ASSERT_EQ(ui.changePathCalls.size(), 1u);
        EXPECT_EQ(ui.changePathCalls[0].originalShown, c.shown);
        EXPECT_EQ(ui.changePathCalls[0].newShown, c.shown);
    }
}

// A document with every kind of path, plus texts that contain the original
// folder but are no paths.
void FillWithPaths(CLumigroveDoc& doc)
{
    doc.SetHtmlFile("/Web/index.html");
    doc.SetStyleSheet("/Web/css/s.css");
    doc.SetPageTitle("/Web title");
    doc.SetIntroduction("see /Web");
    doc.SetIcons("/Web/l.gif", "/Icons/r.gif", "/Web/h.gif");
    // Left empty on purpose: an empty original matches even here, so this field then becomes the
    // replacement itself.
    doc.SetBigHtmlFile("");
    doc.AddPicture("/Web/a.jpg");
    doc.SetPictureCaption(0, "/Web caption");
    doc.AddPicture("/Pics/b.jpg");
    // Holds the folder twice, so "/Site/Web/c.jpg" shows that only the first occurrence in each
    // path changes.
    doc.AddPicture("/Web/Web/c.jpg");
    // Filling sets the flag; clearing it makes a later set flag the work of the command under
    // test.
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
    bool ok;
    std::string original;
    std::string replacement;
    DocContents expected;
};

TEST(ChangePathTest, OkChangesEveryPathAndNothingElse)
{
    // The unchanged contents come from the same filling function, so the cases that expect no
    // change follow it if it is edited.
    CLumigroveDoc reference;
    FillWithPaths(reference);
    const DocContents before = ContentsOf(reference);

    // With "/Web" and "/Site" the title, introduction and caption keep their "/Web", as they are
    // texts and not paths. An empty original puts the replacement in front of each path.
    const ChangeCase cases[] = {
        { "folder moved", true, "/Web", "/Site",
          { { "/Site/index.html", "/Site/css/s.css", "/Web title", "see /Web", "/Site/l.gif", "/Icons/r.gif",
              "/Site/h.gif", "" },
            { { "/Site/a.jpg", "/Web caption" }, { "/Pics/b.jpg", "" }, { "/Site/Web/c.jpg", "" } } } },
        { "empty original", true, "", "D:\\x",
          { { "D:\\x/Web/index.html", "D:\\x/Web/css/s.css", "/Web title", "see /Web", "D:\\x/Web/l.gif",
              "D:\\x/Icons/r.gif", "D:\\x/Web/h.gif", "D:\\x" },
            { { "D:\\x/Web/a.jpg", "/Web caption" }, { "D:\\x/Pics/b.jpg", "" }, { "D:\\x/Web/Web/c.jpg", "" } } } },
        { "no match", true, "/Nowhere", "/Site", before },
        { "fields left as shown", true, "/Web", "/Web", before },
        { "cancel", false, "/Web", "/Site", before },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUi ui;
        if (c.ok)
            ui.AnswerChangePath(c.original, c.replacement);
        else
            ui.CancelChangePath();
        CLumigroveDoc doc;
        FillWithPaths(doc);
        // Attached only after the filling, so the hints sent while pictures were added are not in
        // the list.
        HintCounter view(doc);

        doc.OnChangePath();

        EXPECT_EQ(ContentsOf(doc), c.expected);
        // After OK the views always rebuild and the flag is set; Cancel
        // leaves no trace.
        EXPECT_EQ(doc.IsModified(), c.ok);
        // One hint for the whole command, however many paths it changed.
        EXPECT_EQ(view.hints, c.ok ? std::vector<long> { 0 } : std::vector<long> {});
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST(ChangePathTest, CommandTableRoutesTheChangePathCommand)
{
    RecordingUi ui;
    ui.AnswerChangePath("/Web", "/Site");
    CLumigroveDoc doc;
    doc.SetHtmlFile("/Web/index.html");

    // Passing a state object only asks whether the command is available; passing null, as below,
    // runs it.
    CCmdUI state(ID_EDIT_CHANGE_PATH);
    EXPECT_TRUE(doc.OnCmdMsg(ID_EDIT_CHANGE_PATH, &state));
    EXPECT_TRUE(state.m_bEnabled);
    EXPECT_TRUE(ui.changePathCalls.empty()); // asking for the state runs nothing

    // The command is given by number here, and that number must lead to the same handler as the
    // named constant above.
    EXPECT_TRUE(doc.OnCmdMsg(32780, nullptr));
    ASSERT_EQ(ui.changePathCalls.size(), 1u);
    EXPECT_EQ(doc.GetHtmlFile(), "/Site/index.html");

    // The neighbouring number has no handler in the document: the call reports false and the state
    // is disabled.
    CCmdUI other(32779);
    EXPECT_FALSE(doc.OnCmdMsg(32779, &other));
    EXPECT_FALSE(other.m_bEnabled);
}

} // namespace
