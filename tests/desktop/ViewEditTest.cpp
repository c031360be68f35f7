/*
 * Tests how the picture view, its caption field and its preview work with the document. A typical
 * test sets up a sorted, unmodified document, then clicks, types, drops files or runs commands,
 * and compares the list entries with the document's paths. Several tests open a second window on
 * the same document and check that both lists agree and that a selection stays with its picture
 * rather than with its row number. Commands go to the active window, and dialog answers must be
 * queued before the command that asks. The placement test needs no window and checks numbers
 * alone.
 */
#include "AppHarness.h"
#include "view/DocumentHistory.h"
#include "view/PreviewPicture.h"
#include "TempDir.h"

#include <QFrame>
#include <QImageWriter>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <fstream>
#include <functional>

namespace {




// A JPEG of the given size, optionally stored turned a quarter (EXIF).
std::string WriteJpeg(const std::string& path, QSize size, bool bTurned = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    // The pixels are stored as they are and only the orientation is noted in the file, so a 300 x
    // 200 picture has to be read as 200 x 300.
    if (bTurned)
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// Rows passed to Select refer to the order after StartWith has sorted the paths, not to the order
// in which they were given.
class ViewEditTest : public AppHarness
{
protected:
    // Starts with a fresh document holding the given pictures, nothing selected.
    void StartWith(std::initializer_list<std::string> paths)
    {
        ASSERT_TRUE(Start());
        for (const std::string& path : paths)
            ActiveDoc()->AddPicture(path);
        ActiveDoc()->SortPictures(true); // a full refresh of the list
        ActiveDoc()->SetModifiedFlag(false);
        Settle();
    }
    // What the user does: a click on entry i.
    void Select(int i)
    {
        // The click goes to the viewport, which is the widget that receives an item view's mouse
        // events, so the selection changes the way it does for a user and not through SetCurSel.
        QListView* list = ActiveView()->FileList();
        const QRect rect = list->visualRect(list->model()->index(i, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        Settle();
    }
};

// Remove needs a selection, Up one that is not first, Down one that is not last, and the sorts
// need two pictures but no selection. A lone selected picture can therefore be removed but not
// moved or sorted.
TEST_F(ViewEditTest, CommandsAreEnabledByTheListsState)
{
    struct Case
    {
        const char* name;
        int count;
        int selected;
        bool remove, up, down, sort;
    };
    const Case cases[] = {
        { "Empty", 0, -1, false, false, false, false },
        { "OneNotSelected", 1, -1, false, false, false, false },
        { "OneSelected", 1, 0, true, false, false, false },
        { "FirstOfThree", 3, 0, true, false, true, true },
        { "MiddleOfThree", 3, 1, true, true, true, true },
        { "LastOfThree", 3, 2, true, true, false, true },
        { "NothingSelectedOfThree", 3, -1, false, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        ASSERT_TRUE(Start());
        for (int i = 0; i < c.count; ++i)
            ActiveDoc()->AddPicture("/photos/" + std::to_string(i) + ".jpg");
        ActiveDoc()->SortPictures(true);
        if (c.selected >= 0)
            Select(c.selected);
        EXPECT_TRUE(Enabled(ID_ADD_IMAGE_FILES));
        EXPECT_TRUE(Enabled(ID_EDIT_FILE_INFO));
        EXPECT_EQ(Enabled(ID_REMOVE_IMAGE_FILE), c.remove);
        EXPECT_EQ(Enabled(ID_MOVE_IMAGE_FILE_UP), c.up);
        EXPECT_EQ(Enabled(ID_MOVE_IMAGE_FILE_DOWN), c.down);
        EXPECT_EQ(Enabled(ID_SORT_ASCENDING), c.sort);
        EXPECT_EQ(Enabled(ID_SORT_DESCENDING), c.sort);
        EXPECT_EQ(Enabled(ID_SORT_BY_DATE), c.sort);
        EXPECT_EQ(Enabled(ID_SORT_NATURAL), c.sort);
        // Answers No to the question about saving that a changed document asks on closing, so the
        // next case starts afresh.
        ui->answers.push_back(IDNO);
        Stop();
    }
}

TEST_F(ViewEditTest, AddingAppendsInTheDialogsOrderAndKeepsTheSelection)
{
    StartWith({ "/photos/a.jpg" });
    Select(0);
    // The dialog's order is kept and a.jpg is taken although the list already holds it: no sorting
    // and no check for duplicates.
    ui->fileDialogAnswers.push_back({ "/photos/z.jpg", "/photos/m.jpg", "/photos/a.jpg" });
    Command(ID_ADD_IMAGE_FILES);
    EXPECT_EQ(Entries(ActiveView()->FileList()), QStringList({ "/photos/a.jpg", "/photos/z.jpg", "/photos/m.jpg", "/photos/a.jpg" }));
    EXPECT_EQ(DocPaths(ActiveDoc()), Entries(ActiveView()->FileList()));
    EXPECT_EQ(ActiveView()->GetCurSel(), 0);
    EXPECT_TRUE(ActiveDoc()->IsModified());

    ASSERT_EQ(ui->fileDialogRequests.size(), 1u);
    const FileDialogRequest& request = ui->fileDialogRequests[0];
    EXPECT_TRUE(request.bOpenFileDialog);
    EXPECT_EQ(request.defaultExtension, "*.jpg");
    EXPECT_EQ(request.flags, unsigned(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST));
    EXPECT_EQ(request.title, "Add Pictures");
    EXPECT_EQ(request.folderKey, "Pictures");

    // A cancelled dialog adds nothing.
    Command(ID_ADD_IMAGE_FILES);
    // No answer was queued for this second dialog, which stands for a cancelled one, so the 4
    // entries remain.
    EXPECT_EQ(ActiveView()->FileList()->model()->rowCount(), 4);
}

TEST_F(ViewEditTest, MovingDownAndUpAgainKeepsThePictureSelected)
{
    StartWith({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" });
    ActiveDoc()->SetPictureCaption(1, "second");
    Select(1);
    EXPECT_EQ(ActiveView()->CaptionField()->text(), "second");

    Command(ID_MOVE_IMAGE_FILE_DOWN);
    EXPECT_EQ(Entries(ActiveView()->FileList()), QStringList({ "/p/1.jpg", "/p/3.jpg", "/p/2.jpg" }));
    EXPECT_EQ(DocPaths(ActiveDoc()), Entries(ActiveView()->FileList()));
    EXPECT_EQ(ActiveView()->GetCurSel(), 2);
    EXPECT_EQ(ActiveView()->CaptionField()->text(), "second");

    Command(ID_MOVE_IMAGE_FILE_UP);
    EXPECT_EQ(Entries(ActiveView()->FileList()), QStringList({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" }));
    EXPECT_EQ(DocPaths(ActiveDoc()), Entries(ActiveView()->FileList()));
    EXPECT_EQ(ActiveView()->GetCurSel(), 1);
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(1), "second");
}

// After a remove the entry that took the removed one's place is selected
// (the last when the removed ones were last), so a second Delete goes on;
// after a sort the same pictures stay selected and in sight.
TEST_F(ViewEditTest, RemoveSelectsTheNextEntryAndSortKeepsTheSelection)
{
    StartWith({ "/p/b.jpg", "/p/a.jpg", "/p/c.jpg", "/p/d.jpg", "/p/e.jpg", "/p/f.jpg", "/p/g.jpg" });
    // Row 1 is b.jpg, as StartWith has sorted the paths.
    ActiveDoc()->SetPictureCaption(1, "bee");
    CLumigroveView* view = ActiveView();
    Select(0);
    // With a.jpg gone, b.jpg moves up into row 0 and becomes the selected entry, caption and all;
    // the Delete key below then removes it without another click.
    Command(ID_REMOVE_IMAGE_FILE);
    EXPECT_EQ(Entries(view->FileList()).first(), "/p/b.jpg");
    EXPECT_EQ(view->GetSelectedRows(), std::vector<int> { 0 });
    EXPECT_EQ(view->CaptionField()->text(), "bee");
    EXPECT_TRUE(view->CaptionField()->isEnabled());
    view->FileList()->setFocus();
    QTest::keyClick(view->FileList(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/p/c.jpg", "/p/d.jpg", "/p/e.jpg", "/p/f.jpg", "/p/g.jpg" }));
    // Row 4 is g.jpg, the last of five. No entry moves into its place, so the selection falls on
    // f.jpg in row 3.
    view->SetSelectedRows({ 4 });
    Command(ID_REMOVE_IMAGE_FILE);
    EXPECT_EQ(view->GetSelectedRows(), std::vector<int> { 3 }) << "the last removed: the new last";

    // Selects c.jpg and d.jpg. Descending order puts them in rows 3 and 2, and the natural sort
    // brings them back to rows 0 and 1.
    view->SetSelectedRows({ 0, 1 });
    Command(ID_SORT_DESCENDING);
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/p/f.jpg", "/p/e.jpg", "/p/d.jpg", "/p/c.jpg" }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 2, 3 }));
    EXPECT_EQ(DocPaths(ActiveDoc())[view->GetCurSel()], "/p/c.jpg");
    Command(ID_SORT_NATURAL);
    EXPECT_EQ(Entries(view->FileList()), QStringList({ "/p/c.jpg", "/p/d.jpg", "/p/e.jpg", "/p/f.jpg" }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 0, 1 })) << "the same pictures";
}

TEST_F(ViewEditTest, CaptionsCommitToTheEntrySelectedAtThatMoment)
{
    StartWith({ "/p/1.jpg", "/p/2.jpg" });
    CLumigroveView* view = ActiveView();
    Select(0);
    view->CaptionField()->setFocus();
    QTest::keyClicks(view->CaptionField(), "Harbour");
    // Typing reaches the document while the field still has the focus.
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(0), "Harbour");
    EXPECT_TRUE(ActiveDoc()->IsModified());

    // Clicking another entry: the field commits to the old entry first, then
    // shows the new entry's caption.
    QTest::keyClicks(view->CaptionField(), " at dusk");
    // The click takes the focus and moves the selection in one go. The last words must land on
    // entry 0; written after the selection had moved they would overwrite the caption of entry 1.
    Select(1);
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(0), "Harbour at dusk");
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(1), "");
    EXPECT_EQ(view->CaptionField()->text(), "");

    // Going in and out of the field without typing is no edit.
    ActiveDoc()->SetModifiedFlag(false);
    // Leaving the field may write only when the text has changed; otherwise just looking at a
    // caption would mark the document.
    view->CaptionField()->setFocus();
    view->FileList()->setFocus();
    EXPECT_FALSE(ActiveDoc()->IsModified());
    Settle();
    EXPECT_FALSE(ShownTitle(ActiveChild()).contains('*'));
}

TEST_F(ViewEditTest, ACaptionTypedWithNothingSelectedReachesNoPicture)
{
    StartWith({ "/p/1.jpg" });
    ActiveDoc()->SetPictureCaption(0, "kept");
    ActiveDoc()->SetModifiedFlag(false);
    CLumigroveView* view = ActiveView();
    // The field is empty and closed to typing while nothing is selected.
    EXPECT_FALSE(view->CaptionField()->isEnabled());
    // A disabled field takes neither focus nor keys, so the letters are lost instead of waiting
    // for the next selected picture.
    view->CaptionField()->setFocus();
    QTest::keyClicks(view->CaptionField(), "typed");
    view->FileList()->setFocus();
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(0), "kept");
    EXPECT_FALSE(ActiveDoc()->IsModified());
    EXPECT_EQ(view->CaptionField()->text(), "");
    // Selecting opens it with the picture's caption; typing marks the
    // document, and the window titles show it.
    Select(0);
    EXPECT_TRUE(view->CaptionField()->isEnabled());
    EXPECT_EQ(view->CaptionField()->text(), "kept");
    QTest::keyClicks(view->CaptionField(), "!");
    Settle();
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_TRUE(ShownTitle(ActiveChild()).endsWith('*'));
    EXPECT_TRUE(ShownTitle(Frame()).contains('*'));
}

TEST_F(ViewEditTest, OtherViewsFollowAddsRemovesAndMoves)
{
    StartWith({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" });
    CLumigroveView* other = ActiveView();
    Command(ID_WINDOW_NEW);
    CLumigroveView* issuing = ActiveView();
    ASSERT_NE(other, issuing);
    other->SetCurSel(1); // "/p/2.jpg"

    // Looks up the path behind the other view's selected row, since the row number may change
    // while the picture stays the same. An empty path stands for no selection.
    const auto inStep = [&](const char* step, const QString& selectedPath) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Entries(other->FileList()), DocPaths(ActiveDoc()));
        EXPECT_EQ(Entries(issuing->FileList()), DocPaths(ActiveDoc()));
        const int sel = other->GetCurSel();
        EXPECT_EQ(sel < 0 ? QString() : DocPaths(ActiveDoc())[sel], selectedPath);
    };

    ui->fileDialogAnswers.push_back({ "/p/4.jpg" });
    Command(ID_ADD_IMAGE_FILES);
    inStep("add", "/p/2.jpg");

    // The list becomes 2 1 3 4, so the other view's selection has to go from row 1 to row 0;
    // moving up again takes it back.
    Select(0);
    Command(ID_MOVE_IMAGE_FILE_DOWN); // 1 and 2 change places
    inStep("move down", "/p/2.jpg");

    Command(ID_MOVE_IMAGE_FILE_UP);
    inStep("move up", "/p/2.jpg");

    Select(2);
    Command(ID_REMOVE_IMAGE_FILE); // a picture the other view does not show
    inStep("remove another", "/p/2.jpg");

    // The other view must drop its selection and preview here rather than move on to the next
    // picture, as the issuing view does.
    Select(1);
    Command(ID_REMOVE_IMAGE_FILE); // the picture the other view shows
    inStep("remove the selected", QString());
    EXPECT_EQ(other->Picture(), nullptr);
}

// Two windows on one document, both on the same picture: every edit made in
// one, typing included, shows at once in both lists and both caption
// fields, and going in and out of the other window's field writes nothing.
TEST_F(ViewEditTest, TwoWindowsShowEveryEditAndAStaleFieldWritesNothing)
{
    StartWith({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" });
    CLumigroveView* other = ActiveView();
    Command(ID_WINDOW_NEW);
    CLumigroveView* issuing = ActiveView();
    ASSERT_NE(other, issuing);
    // Kept because the end of each step puts the focus into the other window's field, while
    // commands go to the active window.
    QMdiSubWindow* issuingWindow = Frame()->MDIArea()->activeSubWindow();
    // Finds the row by path, since adds, removes and moves change the row numbers from step to
    // step. The path must be in the document: indexOf gives -1 otherwise.
    const auto selectPath = [&](CLumigroveView* view, const char* path) {
        view->SetSelectedRows({ static_cast<int>(DocPaths(ActiveDoc()).indexOf(path)) });
        view->OnSelchangeFileList();
    };
    selectPath(other, "/p/2.jpg");
    using Contents = std::vector<std::pair<std::string, std::string>>;
    const auto contents = [&] {
        Contents all;
        for (int i = 0; i < ActiveDoc()->GetPictureCount(); ++i)
            all.emplace_back(ActiveDoc()->GetPictureFileName(i), ActiveDoc()->GetPictureCaption(i));
        return all;
    };
    const auto fieldShowsTheDocument = [&](CLumigroveView* view) {
        const int i = view->GetCurSel();
        return view->CaptionField()->text().toStdString() == (i < 0 ? "" : ActiveDoc()->GetPictureCaption(i));
    };

    // The steps share one document and one history, so each starts from what the one before left
    // and they cannot be reordered freely. Adding and removing turn 1 2 3 into 2 3 0, which the
    // move makes 3 2 0.
    struct Step
    {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        { "caption typed", [&] {
             selectPath(issuing, "/p/2.jpg");
             issuing->CaptionField()->setFocus();
             // One key at a time, because the other field is compared after each of them and not
             // only at the end.
             for (const char* key : { "h", "a", "r", "b", "o", "u", "r" }) {
                 QTest::keyClicks(issuing->CaptionField(), key);
                 EXPECT_EQ(other->CaptionField()->text(), issuing->CaptionField()->text()) << "as it is typed";
             }
             issuing->FileList()->setFocus();
         } },
        { "add", [&] {
             ui->fileDialogAnswers.push_back({ "/p/0.jpg" });
             Command(ID_ADD_IMAGE_FILES);
         } },
        { "remove", [&] {
             selectPath(issuing, "/p/1.jpg");
             Command(ID_REMOVE_IMAGE_FILE);
         } },
        { "move", [&] {
             selectPath(issuing, "/p/3.jpg");
             Command(ID_MOVE_IMAGE_FILE_UP);
         } },
        { "sort", [&] { Command(ID_SORT_DESCENDING); } },
        { "undo sort", [&] { Command(ID_EDIT_UNDO); } },
        { "undo move", [&] { Command(ID_EDIT_UNDO); } },
        { "undo remove", [&] { Command(ID_EDIT_UNDO); } },
        { "undo add", [&] { Command(ID_EDIT_UNDO); } },
        { "undo caption", [&] { Command(ID_EDIT_UNDO); } },
        { "redo caption", [&] { Command(ID_EDIT_REDO); } },
        { "redo add", [&] { Command(ID_EDIT_REDO); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Makes the issuing window active again, as the check of the other field at the end of the
        // previous step may have activated its window.
        Frame()->MDIArea()->setActiveSubWindow(issuingWindow);
        Settle();
        ASSERT_EQ(ActiveView(), issuing);
        step.act();
        Settle();
        for (CLumigroveView* view : { issuing, other }) {
            EXPECT_EQ(Entries(view->FileList()), DocPaths(ActiveDoc()));
            EXPECT_TRUE(fieldShowsTheDocument(view)) << view->CaptionField()->text().toStdString();
        }
        // No step removes 2.jpg, so the other view keeps it selected throughout, whatever row it
        // is in.
        ASSERT_GE(other->GetCurSel(), 0);
        EXPECT_EQ(DocPaths(ActiveDoc())[other->GetCurSel()], "/p/2.jpg");

        // In and out of the other window's field, as a click would go.
        const Contents before = contents();
        // The history position is compared along with the contents: writing back the same text
        // would leave the contents equal and could still add an undo step.
        const int index = CDocumentHistory::Of(*ActiveDoc()).Stack().index();
        other->CaptionField()->setFocus();
        Settle();
        other->FileList()->setFocus();
        Settle();
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(CDocumentHistory::Of(*ActiveDoc()).Stack().index(), index);
    }
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(static_cast<int>(DocPaths(ActiveDoc()).indexOf("/p/2.jpg"))), "harbour");
}

// Several entries selected: remove takes them all; up and down move them
// as a block that stays selected; other views follow every step.
TEST_F(ViewEditTest, RemoveAndMovesActOnEverySelectedEntry)
{
    StartWith({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg" });
    CLumigroveView* other = ActiveView();
    Command(ID_WINDOW_NEW);
    CLumigroveView* view = ActiveView();
    other->SetCurSel(3); // "/p/4.jpg"
    const auto inStep = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Entries(view->FileList()), DocPaths(ActiveDoc()));
        EXPECT_EQ(Entries(other->FileList()), DocPaths(ActiveDoc()));
        ASSERT_GE(other->GetCurSel(), 0);
        EXPECT_EQ(DocPaths(ActiveDoc())[other->GetCurSel()], "/p/4.jpg");
    };

    // Moving the block of 2 and 3 down by one lets 4 pass above it. Going up twice first restores
    // the old order and then carries the block to the top.
    view->SetSelectedRows({ 1, 2 });
    Command(ID_MOVE_IMAGE_FILE_DOWN);
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", "/p/4.jpg", "/p/2.jpg", "/p/3.jpg", "/p/5.jpg" }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 2, 3 }));
    inStep("down");

    Command(ID_MOVE_IMAGE_FILE_UP);
    Command(ID_MOVE_IMAGE_FILE_UP);
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/2.jpg", "/p/3.jpg", "/p/1.jpg", "/p/4.jpg", "/p/5.jpg" }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 0, 1 }));
    EXPECT_FALSE(Enabled(ID_MOVE_IMAGE_FILE_UP));
    inStep("up twice");

    // Entries apart from each other: 0 and 4.
    view->SetSelectedRows({ 0, 4 });
    // Down is off as soon as the last row is among the selected, although row 0 alone could still
    // move.
    EXPECT_FALSE(Enabled(ID_MOVE_IMAGE_FILE_DOWN));
    // Takes out 2.jpg and 5.jpg, which leaves 3 1 4. Row 0, where the first of them stood, is
    // selected next and now holds 3.jpg.
    Command(ID_REMOVE_IMAGE_FILE);
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/3.jpg", "/p/1.jpg", "/p/4.jpg" }));
    EXPECT_EQ(view->GetSelectedRows(), std::vector<int> { 0 }) << "what took the first one's place";
    inStep("remove two");
}

// The list's own keys: Delete removes while the list has the focus and
// leaves a caption being typed alone; Alt+Up and Alt+Down move.
TEST_F(ViewEditTest, ListKeysReachTheirCommandsOnlyWhereTheyBelong)
{
    StartWith({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" });
    CLumigroveView* view = ActiveView();
    // Qt shortcuts act only while their window is active.
    Frame()->activateWindow();
    Select(1);
    view->FileList()->setFocus();
    QTest::keyClick(view->FileList(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", "/p/3.jpg", "/p/2.jpg" }));
    QTest::keyClick(view->FileList(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" }));

    view->CaptionField()->setFocus();
    QTest::keyClicks(view->CaptionField(), "ab");
    // Left puts the cursor between a and b, so Delete takes the b. The same key must not get
    // through to the list and remove the picture.
    QTest::keyClick(view->CaptionField(), Qt::Key_Left);
    QTest::keyClick(view->CaptionField(), Qt::Key_Delete);
    EXPECT_EQ(view->CaptionField()->text(), "a");
    EXPECT_EQ(ActiveDoc()->GetPictureCount(), 3);

    view->FileList()->setFocus();
    QTest::keyClick(view->FileList(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", "/p/3.jpg" }));

    // Insert asks for pictures; F5 publishes (here: says what is missing).
    ui->fileDialogAnswers.push_back({ "/p/4.jpg" });
    QTest::keyClick(view->FileList(), Qt::Key_Insert);
    Settle();
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", "/p/3.jpg", "/p/4.jpg" }));
    ui->answers.push_back(IDCANCEL);
    QTest::keyClick(view->FileList(), Qt::Key_F5);
    Settle();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text.rfind("Not All File Information Is Complete", 0), 0u);
}

// Files dropped on the list join the document where they land; entries
// dragged inside the list move there. Every view stays in step.
TEST_F(ViewEditTest, DroppingAddsAtThePositionAndDraggingReorders)
{
    TempDir dir;
    const std::string a = WriteJpeg(dir / "a.jpg", QSize(8, 8));
    // A space, # and é have to survive the way through a URL, where # would otherwise begin a
    // fragment.
    const std::string b = WriteJpeg(dir / "b b#é.jpg", QSize(8, 8));
    // a.jpg's thumbnail, dropped with it, is left out as Add Pictures leaves it.
    const std::string thumbnail = WriteJpeg(dir / "tn_a.jpg", QSize(4, 4));
    const std::string notes = dir / "notes.txt";
    std::ofstream(notes) << "not a picture";
    StartWith({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg" });
    CLumigroveView* other = ActiveView();
    Command(ID_WINDOW_NEW);
    CLumigroveView* view = ActiveView();
    QListView* list = view->FileList();

    // Onto the upper half of entry 1: before it.
    auto* pMime = new QMimeData;
    pMime->setUrls({ QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(thumbnail)),
                     QUrl::fromLocalFile(QString::fromStdString(b)) });
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // One pixel below the top edge is in the upper half, so the files go in at position 1 and push
    // 2.jpg and 3.jpg down.
    const QPoint at(second.center().x(), second.top() + 1);
    QDragEnterEvent enter(at, Qt::CopyAction, pMime, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, pMime, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &drop);
    Settle();
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b);
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", qa, qb, "/p/2.jpg", "/p/3.jpg" }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(Entries(other->FileList()), DocPaths(ActiveDoc()));
    EXPECT_EQ(list->model()->index(2, 0).data(Qt::ToolTipRole).toString(), qb);

    // Dragging the two new entries below the last one.
    const auto dragTo = [&](QPoint target) {
        auto* pRows = new QMimeData;
        // The data is the address of the list in hexadecimal and names no rows; what moves is the
        // current selection of that list.
        pRows->setData(QStringLiteral("application/x-lumigrove-list-rows"),
                       QByteArray::number(reinterpret_cast<quintptr>(list), 16));
        // As a real drag: it enters the list, then is dropped.
        QDragEnterEvent enterRows(target, Qt::MoveAction, pRows, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &enterRows);
        EXPECT_TRUE(enterRows.isAccepted());
        QDropEvent move(target, Qt::MoveAction, pRows, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        // A drag or drop event does not own its data, so it is freed here, after sendEvent has
        // returned for both events.
        delete pRows;
        Settle();
    };
    // Empty space 20 pixels below the last entry counts as position 5, the end of the list.
    dragTo(QPoint(4, list->visualRect(list->model()->index(4, 0)).bottom() + 20));
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/1.jpg", "/p/2.jpg", "/p/3.jpg", qa, qb }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 3, 4 }));
    EXPECT_EQ(Entries(other->FileList()), DocPaths(ActiveDoc()));

    // Entry 0 and the last, onto the lower half of entry 1: after it.
    view->SetSelectedRows({ 0, 4 });
    const QRect row1 = list->visualRect(list->model()->index(1, 0));
    dragTo(QPoint(row1.center().x(), row1.bottom() - 1));
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/2.jpg", "/p/1.jpg", qb, "/p/3.jpg", qa }));
    EXPECT_EQ(view->GetSelectedRows(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(Entries(other->FileList()), DocPaths(ActiveDoc()));
    EXPECT_EQ(Entries(list), DocPaths(ActiveDoc()));

    // A file that is not a picture is not added (it would open as a document).
    const int before = ActiveDoc()->GetPictureCount();
    view->InsertPictures(0, {});
    EXPECT_FALSE(CLumigroveView::IsPictureFile(QString::fromStdString(notes)));
    EXPECT_TRUE(CLumigroveView::IsPictureFile(qb));
    EXPECT_EQ(ActiveDoc()->GetPictureCount(), before);
    delete pMime;
}

TEST_F(ViewEditTest, AnUnreadablePictureSaysWhichAndWhy)
{
    TempDir dir;
    const std::string notAPicture = dir / "notes.jpg";
    std::ofstream(notAPicture) << "just text";
    StartWith({ dir / "gone.jpg", notAPicture });
    CLumigroveView* view = ActiveView();
    Select(0);
    EXPECT_EQ(view->Picture(), nullptr);
    EXPECT_EQ(view->PreviewError(), "the file is not there");
    EXPECT_EQ(view->PreviewNotice(), "Cannot show gone.jpg: the file is not there");
    Select(1);
    EXPECT_EQ(view->Picture(), nullptr);
    // The file exists but is no picture, so the check is only that there is a reason and not what
    // it says.
    EXPECT_FALSE(view->PreviewError().isEmpty());
    EXPECT_TRUE(view->PreviewNotice().startsWith("Cannot show notes.jpg: ")) << view->PreviewNotice().toStdString();
    // Nothing selected: no reason, the written notice.
    view->SetCurSel(-1);
    view->ReloadPreview();
    EXPECT_TRUE(view->PreviewError().isEmpty());
    EXPECT_EQ(view->PreviewNotice(), "No Picture Selected");
}

// Placement scales down to the space inside the margins, never up, and centres the result. 16933 x
// 12700 is limited by width: 9000 wide gives 6750 high. 2000 x 1500 fits and keeps its size, with
// (9400 - 2000) / 2 = 3700 to the left.
TEST(PreviewPlacementTest, FitsCentresAndNeverEnlarges)
{
    struct Case
    {
        // In the expected values y is negative, as it counts upwards from the frame's top edge,
        // and names the picture's lower edge: 475 free above plus 6750 of height gives -7225.
        int W, H;
        PreviewPlacement expected;
    };
    // A frame of 9400 x 7700 leaves 9000 x 7300 inside the margins.
    const Case cases[] = {
        { 16933, 12700, { 200, -7225, 9000, 6750 } },
        { 12700, 16933, { 1962, -7500, 5475, 7300 } },
        { 2000, 1500, { 3700, -4600, 2000, 1500 } },
        { 9000, 7300, { 200, -7500, 9000, 7300 } },
        { 9001, 7300, { 200, -7499, 9000, 7299 } },
    };
    for (const Case& c : cases) {
        // For 9001 x 7300 one unit too much in width costs one in height: 7300 * 9000 / 9001 is
        // cut to 7299. The free 401 are halved to 200, and 200 + 7299 gives -7499.
        const PreviewPlacement at = PlacePreview(c.W, c.H, 9400, 7700);
        EXPECT_EQ(at, c.expected) << c.W << " x " << c.H << " gave " << at.x << ", " << at.y << ", " << at.w << " x " << at.h;
    }
}

TEST_F(ViewEditTest, ThePreviewShowsAPictureOrTheNotice)
{
    TempDir dir;
    const std::string photo = WriteJpeg(dir / "photo.jpg", QSize(640, 480));
    const std::string notAPicture = dir / "notes.jpg";
    std::ofstream(notAPicture) << "just text";
    StartWith({ photo, dir / "missing.jpg", notAPicture }); // sorted: missing, notes, photo
    CLumigroveView* view = ActiveView();
    EXPECT_EQ(view->Picture(), nullptr);

    Select(2);
    ASSERT_NE(view->Picture(), nullptr);
    EXPECT_EQ(view->Picture()->NaturalSize(), QSize(640, 480));
    // The picture is drawn centred: the middle of the frame is its colour.
    const QImage shot = view->PictureFrame()->grab().toImage();
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // The tolerance of 12 covers what JPEG compression and scaling do to the fill colour.
    EXPECT_NEAR(middle.blue(), 200, 12);
    EXPECT_NEAR(middle.red(), 30, 12);

    for (int i : { 0, 1 }) {
        Select(i);
        EXPECT_EQ(view->Picture(), nullptr) << "entry " << i;
        // The notice: red text on black, 10 pixels in from the inner corner.
        const QImage notice = view->PictureFrame()->grab().toImage();
        const QPoint corner = view->PictureFrame()->contentsRect().topLeft() + QPoint(11, 11);
        EXPECT_EQ(notice.pixelColor(corner), QColor(Qt::black));
        bool bRed = false;
        // Looks for one clearly red pixel in a 120 x 14 block instead of at a fixed point, since
        // the shapes of the letters depend on the font.
        for (int x = corner.x(); x < corner.x() + 120 && !bRed; ++x)
            for (int y = corner.y(); y < corner.y() + 14 && !bRed; ++y)
                bRed = notice.pixelColor(x, y).red() > 200 && notice.pixelColor(x, y).green() < 60;
        EXPECT_TRUE(bRed);
    }
}

TEST_F(ViewEditTest, ThePreviewDecodesOncePerActionAndNotForRepaintsOrCaptions)
{
    TempDir dir;
    const std::string photo = WriteJpeg(dir / "photo.jpg", QSize(320, 240));
    StartWith({ photo });
    CLumigroveView* view = ActiveView();
    Select(0);
    ASSERT_NE(view->Picture(), nullptr);
    const int decodes = view->PreviewDecodeCount();

    view->PictureFrame()->repaint();
    view->CaptionField()->setFocus();
    QTest::keyClicks(view->CaptionField(), "abc");
    Settle();
    EXPECT_EQ(view->PreviewDecodeCount(), decodes);

    // None of these 200 files exists. Adding them is one command, so the preview of the selected
    // picture may be loaded again once and not 200 times.
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(dir / ("more" + std::to_string(i) + ".jpg"));
    ui->fileDialogAnswers.push_back(many);
    Command(ID_ADD_IMAGE_FILES);
    ASSERT_NE(view->Picture(), nullptr);
    EXPECT_EQ(view->PreviewDecodeCount(), decodes + 1);
    EXPECT_EQ(view->FileList()->model()->rowCount(), 201);
}

TEST_F(ViewEditTest, LargePicturesDecodeReducedAndTurnedPicturesStandUpright)
{
    TempDir dir;
    const std::string large = WriteJpeg(dir / "large.jpg", QSize(4000, 3000));
    const std::string turned = WriteJpeg(dir / "turned.jpg", QSize(300, 200), true);
    StartWith({ large, turned });
    CLumigroveView* view = ActiveView();

    Select(0);
    ASSERT_NE(view->Picture(), nullptr);
    EXPECT_EQ(view->Picture()->NaturalSize(), QSize(4000, 3000));
    // The frame's size in device pixels, which is what the decoded image has to fill on a scaled
    // display.
    const QSize frame = view->PictureFrame()->size() * view->PictureFrame()->devicePixelRatioF();
    // NaturalSize still reports 4000 x 3000 while the image held in memory is at most twice the
    // frame's width.
    EXPECT_LE(view->Picture()->Image().width(), 2 * frame.width());
    EXPECT_LT(view->Picture()->Image().width(), 4000);

    Select(1);
    ASSERT_NE(view->Picture(), nullptr);
    // The stored 300 x 200 picture carries a quarter turn, so width and height change places. It
    // is small enough to be kept unreduced.
    EXPECT_EQ(view->Picture()->NaturalSize(), QSize(200, 300));
    EXPECT_EQ(view->Picture()->Image().size(), QSize(200, 300));
}

} // namespace
