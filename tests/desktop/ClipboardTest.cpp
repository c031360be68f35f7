/*
 * Drives the application through key presses and menu commands, then compares what the document,
 * the list, the selection, the undo history and the clipboard hold afterwards. Most tests start
 * the application, fill the active document with known pictures, send a key to the list and read
 * the path and caption pairs back. The clipboard is shared by the whole process, so the fixture
 * empties it before each test. One test needs no window: it hands MIME data straight from the
 * function that makes it to the one that reads it.
 */
#include "AppHarness.h"
#include "TempDir.h"
#include "view/DocumentHistory.h"
#include "view/PictureClipboard.h"

#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <fstream>
#include <utility>

// Cut, Copy and Paste of pictures, by their keys in the list, between
// windows of one document and between documents.
namespace {

using Picture = std::pair<std::string, std::string>; // path, caption

class ClipboardTest : public AppHarness
{
protected:
    void SetUp() override
    {
        AppHarness::SetUp();
        // The clipboard outlives the fixture, so pictures left by one test could otherwise be
        // pasted by the next.
        QGuiApplication::clipboard()->clear();
    }

    // Fills the active document with captioned pictures, as if opened.
    void Fill(const std::vector<Picture>& pictures)
    {
        CLumigroveDoc* doc = ActiveDoc();
        for (const auto& [path, caption] : pictures) {
            doc->AddPicture(path);
            // The caption goes to the last index, which relies on AddPicture having just appended
            // its entry there.
            doc->SetPictureCaption(doc->GetPictureCount() - 1, caption);
        }
        // Callers pass paths in ascending order and expect to read them back in that order, so a
        // new data set should ascend too.
        doc->SortPictures(true); // a full refresh of the list
        // Filling must not count as a change: later checks of IsModified() are about the clipboard
        // commands alone.
        doc->SetModifiedFlag(false);
        Settle();
    }

    static std::vector<Picture> Pictures(const CLumigroveDoc* doc)
    {
        // A copy by value, so it can be compared without regard to later changes in the document.
        std::vector<Picture> all;
        for (int i = 0; i < doc->GetPictureCount(); ++i)
            all.emplace_back(doc->GetPictureFileName(i), doc->GetPictureCaption(i));
        return all;
    }

    // A key pressed in the active window's list, as the user presses it.
    void ListKey(Qt::Key key, std::vector<int> select)
    {
        // Shortcuts go by the active window, and the edit commands by the focused widget, so both
        // are set before the key is sent. A test may have opened another window or document just
        // before.
        Frame()->activateWindow();
        QListView* list = ActiveView()->FileList();
        list->setFocus();
        ActiveView()->SetSelectedRows(select);
        Settle(); // the commands' states follow, as the loop goes idle
        QTest::keyClick(list, key, Qt::ControlModifier);
        Settle();
    }

    // Looked up through the active document on each call, so the count follows whichever document
    // is active.
    int Steps() { return History().Stack().count(); }
    CDocumentHistory& History() { return CDocumentHistory::Of(*ActiveDoc()); }
};

// The paths serve as names here; no test creates files at them. One caption is empty, so that an
// empty caption has to survive the round trip too.
const std::vector<Picture> kHarbour = {
    { "/p/a.jpg", "Anchor" }, { "/p/b.jpg", "" }, { "/p/c.jpg", "Crane at dusk" }, { "/p/d.jpg", "Dock" },
};

TEST_F(ClipboardTest, CopyPastesIntoAnotherDocumentAndUndoTakesItOut)
{
    ASSERT_TRUE(Start());
    Fill(kHarbour);
    CLumigroveDoc* source = ActiveDoc();
    ListKey(Qt::Key_C, { 0, 2 });
    EXPECT_EQ(Pictures(source), kHarbour);
    EXPECT_FALSE(source->IsModified());

    Command(ID_FILE_NEW);
    CLumigroveDoc* target = ActiveDoc();
    // If both were the same document, the checks below would be testing a paste into the source.
    ASSERT_NE(target, source);
    Fill({ { "/q/x.jpg", "Existing" }, { "/q/y.jpg", "" } });
    // Before the first selected entry; the pasted entries become the selection.
    ListKey(Qt::Key_V, { 1 });
    // Rows 0 and 2 were copied. Pasted before row 1 they land side by side at rows 1 and 2, the
    // gap between them closed, and y.jpg moves from row 1 to row 3.
    const std::vector<Picture> pasted = { { "/q/x.jpg", "Existing" }, kHarbour[0], kHarbour[2], { "/q/y.jpg", "" } };
    EXPECT_EQ(Pictures(target), pasted);
    EXPECT_EQ(ActiveView()->GetSelectedRows(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(ActiveView()->CaptionField()->text(), "Anchor");
    EXPECT_EQ(Entries(ActiveView()->FileList()), DocPaths(target));
    EXPECT_TRUE(target->IsModified());
    EXPECT_EQ(Frame()->CommandAction(ID_EDIT_UNDO)->text(), "&Undo Paste Pictures");

    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Pictures(target), (std::vector<Picture> { { "/q/x.jpg", "Existing" }, { "/q/y.jpg", "" } }));
    // Undoing the sole change brings the document back to its unmodified state, not just to its
    // old contents.
    EXPECT_FALSE(target->IsModified());
    EXPECT_EQ(Pictures(source), kHarbour);

    // Without a selection the pictures go at the end; the clipboard still holds them.
    ListKey(Qt::Key_V, {});
    EXPECT_EQ(DocPaths(target), QStringList({ "/q/x.jpg", "/q/y.jpg", "/p/a.jpg", "/p/c.jpg" }));
    EXPECT_EQ(ActiveView()->GetSelectedRows(), (std::vector<int> { 2, 3 }));
}

TEST_F(ClipboardTest, CutAndPasteMoveWithinADocumentOneStepEach)
{
    ASSERT_TRUE(Start());
    Fill(kHarbour);
    Command(ID_WINDOW_NEW);
    // The view that was there before the new window. It receives no key in this test, so its list
    // can follow only through the shared document.
    CLumigroveView* other = dynamic_cast<CLumigroveView*>(ActiveDoc()->GetViews().front());
    ASSERT_NE(other, ActiveView());

    ListKey(Qt::Key_X, { 0, 2 });
    EXPECT_EQ(Pictures(ActiveDoc()), (std::vector<Picture> { kHarbour[1], kHarbour[3] }));
    // Two pictures were cut, yet they make one undo step.
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Frame()->CommandAction(ID_EDIT_UNDO)->text(), "&Undo Cut Pictures");
    // The entry that took the first cut one's place.
    EXPECT_EQ(ActiveView()->GetSelectedRows(), (std::vector<int> { 0 }));

    ListKey(Qt::Key_V, { 1 });
    // After the cut the list is b, d. Pasting before row 1 puts a and c ahead of d, giving b, a,
    // c, d.
    const std::vector<Picture> moved = { kHarbour[1], kHarbour[0], kHarbour[2], kHarbour[3] };
    EXPECT_EQ(Pictures(ActiveDoc()), moved);
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(ActiveView()->GetSelectedRows(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(Entries(other->FileList()), DocPaths(ActiveDoc()));

    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Pictures(ActiveDoc()), (std::vector<Picture> { kHarbour[1], kHarbour[3] }));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Pictures(ActiveDoc()), kHarbour);
    EXPECT_FALSE(ActiveDoc()->IsModified());
    // Cut and paste are redone in their first order, and must end in the same arrangement as
    // before.
    Command(ID_EDIT_REDO);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Pictures(ActiveDoc()), moved);
}

// File URLs copied in a file manager paste as pictures: by the rule Add
// Pictures keeps, and only local files that are pictures.
TEST_F(ClipboardTest, FileUrlsFromAnotherProgramPasteAsPictures)
{
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // tn_a.jpg holds a proper image like the other two, so its contents cannot be the reason it is
    // left out.
    for (const char* name : { "a.jpg", "tn_a.jpg", "b.png" })
        ASSERT_TRUE(image.save(QString::fromStdString(dir / name)));
    std::ofstream(dir / "notes.txt") << "not a picture";
    const auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString(dir / name)); };
    auto* pMime = new QMimeData;
    pMime->setUrls({ url("a.jpg"), url("tn_a.jpg"), url("notes.txt"), QUrl(QStringLiteral("https://example.org/c.jpg")), url("b.png") });
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(pMime);

    ASSERT_TRUE(Start());
    Fill({ { "/p/z.jpg", "Zed" } });
    ListKey(Qt::Key_V, { 0 });
    // Of five URLs two arrive, in their given order and before row 0. URLs carry no captions, so
    // these are empty.
    EXPECT_EQ(Pictures(ActiveDoc()), (std::vector<Picture> { { dir / "a.jpg", "" }, { dir / "b.png", "" }, { "/p/z.jpg", "Zed" } }));
    EXPECT_EQ(ActiveView()->GetSelectedRows(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ(Steps(), 1);
    // An assertion, because the next line indexes the first message.
    ASSERT_EQ(ui->statusMessages.size(), 1u);
    EXPECT_NE(ui->statusMessages[0].find("tn_a.jpg"), std::string::npos) << ui->statusMessages[0];
}

// Data under the program's own type that it cannot read (another version,
// or cut short) is passed over for the file list beside it.
TEST_F(ClipboardTest, UnreadableOwnDataFallsBackOnTheUrls)
{
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(dir / "a.png")));
    std::unique_ptr<QMimeData> made(MakePicturesMimeData({ { dir / "a.png", "Kept" } }));
    const QByteArray own = made->data(QString::fromLatin1(kPicturesMimeType));
    // Intact data is read first: it must be accepted as the program's own, or the fallbacks below
    // would prove nothing.
    const PastedPictures read = ReadPicturesMimeData(made.get());
    ASSERT_TRUE(read.bOwn);
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures[0].caption, "Kept");
    // Three kinds of damage: the last byte missing, the byte at offset 3 changed, and no bytes at
    // all. The replacement works on a copy, since replace() changes the array in place.
    for (const QByteArray& broken : { own.left(own.size() - 1), QByteArray(own).replace(3, 1, "\x07"), QByteArray() }) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(kPicturesMimeType), broken);
        mime.setUrls(made->urls());
        const PastedPictures fallback = ReadPicturesMimeData(&mime);
        EXPECT_FALSE(fallback.bOwn);
        ASSERT_EQ(fallback.pictures.size(), 1u);
        EXPECT_EQ(fallback.pictures[0].path, dir / "a.png");
        // The caption tells the two sources apart: "Kept" exists only in the own format, so an
        // empty one shows that the URLs were used.
        EXPECT_EQ(fallback.pictures[0].caption, "");
    }
}

TEST_F(ClipboardTest, CommandsAreEnabledByTheSelectionTheClipboardAndTheFocus)
{
    ASSERT_TRUE(Start());
    Fill(kHarbour);
    Frame()->activateWindow();
    // Factories rather than ready objects: the clipboard deletes data it is given once that is
    // replaced, so each case needs a fresh one.
    const auto pictures = [] { return MakePicturesMimeData({ { "/p/a.jpg", "" } }); };
    const auto files = [] {
        auto* pMime = new QMimeData;
        pMime->setUrls({ QUrl::fromLocalFile(QStringLiteral("/p/a.jpg")) });
        return pMime;
    };
    const auto text = [] {
        auto* pMime = new QMimeData;
        pMime->setText(QStringLiteral("words"));
        return pMime;
    };
    struct Case
    {
        const char* name;
        std::vector<int> selected;
        // An empty function stands for an empty clipboard.
        std::function<QMimeData*()> clipboard;
        bool bInCaption;  // the caption field has the focus, its text all selected
        bool bCutCopy;
        bool bPaste;
    };
    // The same text leaves Paste disabled in the list but enables it in the caption field.
    const Case cases[] = {
        { "nothing selected, clipboard empty", {}, nullptr, false, false, false },
        { "a selection, text on the clipboard", { 1 }, text, false, true, false },
        { "nothing selected, pictures", {}, pictures, false, false, true },
        { "nothing selected, file URLs", {}, files, false, false, true },
        { "in the caption, text on the clipboard", { 0 }, text, true, true, true },
        { "in the caption, pictures (their paths as text)", { 0 }, pictures, true, true, true },
    };
    for (const Case& c : cases) {
        // Names the case in any failure message from this round of the loop.
        SCOPED_TRACE(c.name);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (c.clipboard)
            clipboard->setMimeData(c.clipboard());
        else
            clipboard->clear();
        ActiveView()->SetSelectedRows(c.selected);
        ActiveView()->OnSelchangeFileList();
        if (c.bInCaption) {
            ActiveView()->CaptionField()->setFocus();
            // Cut and Copy need selected text here. Row 0 has the caption "Anchor", so there is
            // some to select.
            ActiveView()->CaptionField()->selectAll();
        } else {
            ActiveView()->FileList()->setFocus();
        }
        EXPECT_EQ(Enabled(ID_EDIT_CUT), c.bCutCopy);
        EXPECT_EQ(Enabled(ID_EDIT_COPY), c.bCutCopy);
        EXPECT_EQ(Enabled(ID_EDIT_PASTE), c.bPaste);
    }
}

// The caption field keeps its own keys, and the menu items act on its text
// while it has the focus; the pictures stay as they are.
TEST_F(ClipboardTest, TheCaptionFieldKeepsItsOwnCutCopyAndPaste)
{
    ASSERT_TRUE(Start());
    Fill(kHarbour);
    ListKey(Qt::Key_C, { 1, 2 });
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QString::fromLatin1(kPicturesMimeType)));

    QLineEdit* caption = ActiveView()->CaptionField();
    // Row 1 has an empty caption, so the typed word becomes the whole text.
    ActiveView()->SetCurSel(1);
    ActiveView()->OnSelchangeFileList();
    caption->setFocus();
    QTest::keyClicks(caption, "tide");
    QTest::keyClick(caption, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(caption, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tide");
    // End drops the selection, so the paste appends and gives "tidetide". With the text still
    // selected, it would be replaced and stay "tide".
    QTest::keyClick(caption, Qt::Key_End);
    QTest::keyClick(caption, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(caption->text(), "tidetide");
    caption->selectAll();
    // The cut puts "tidetide" on the clipboard and empties the field; two pastes then make four
    // times "tide".
    Command(ID_EDIT_CUT);
    EXPECT_EQ(caption->text(), "");
    Command(ID_EDIT_PASTE);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(caption->text(), "tidetidetidetide");
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(1), "tidetidetidetide");
    // Two pictures were copied at the start, but none was added or removed by the commands sent
    // while the caption had the focus.
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg" }));
}

} // namespace
