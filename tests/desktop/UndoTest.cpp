/*
 * Tests undo and redo through the commands, dialogs and keys a user would work with. The fixture
 * saves a small document and starts the program on it, so a test begins with a clean document and
 * nothing to undo. The tests then compare snapshots of the document, saved bytes or the entries of
 * the views after undoing and redoing. The harness's ui object answers dialogs from queues, so an
 * answer has to be queued before the command that asks for it.
 */
#include "AppHarness.h"
#include "view/DocumentHistory.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

// Everything a document holds, in order: the eight fields, then each
// picture's path and caption.
std::vector<std::string> Contents(const CLumigroveDoc& doc)
{
    // One flat list lets a single comparison catch a changed field, caption or order. The sample
    // document gives 8 fields and 5 pairs, 18 strings.
    const CLumigroveDoc::PageFields f = doc.GetPageFields();
    std::vector<std::string> all;
    for (const PageField& field : kPageFields)
        all.push_back(f.*field.member);
    for (int i = 0; i < doc.GetPictureCount(); ++i) {
        all.push_back(doc.GetPictureFileName(i));
        all.push_back(doc.GetPictureCaption(i));
    }
    return all;
}

// Binary mode keeps line ends as they are, so equal strings mean equal files. A file that cannot
// be opened reads as an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}



// OpenSample must run before the other helpers, since they work on the active document and view it
// sets up.
class UndoTest : public AppHarness
{
protected:
    // Opens a saved document of five captioned pictures and the fields.
    void OpenSample()
    {
        // Built and saved apart from the program, so that the program opens a real file and starts
        // with nothing to undo. A failed ASSERT in here only leaves this method, not the test that
        // called it.
        CLumigroveDoc doc;
        doc.SetHtmlFile("/home/me/site/index.html");
        doc.SetStyleSheet("/home/me/site/style.css");
        doc.SetPageTitle("Coast");
        // This order, d b e a c, is neither ascending nor descending, so both sorts have something
        // to change.
        for (const char* name : { "d", "b", "e", "a", "c" }) {
            doc.AddPicture(std::string("/home/me/site/photos/") + name + ".jpg");
            doc.SetPictureCaption(doc.GetPictureCount() - 1, std::string("caption ") + name);
        }
        path = dir / "trip.lgf";
        ASSERT_TRUE(doc.OnSaveDocument(path));
        ASSERT_TRUE(Start({ QString::fromStdString(path) }));
        ASSERT_FALSE(ActiveDoc()->IsModified());
    }

    // Replaces the caption of one row as a user would. Giving the focus back to the list ends the
    // typing, so each call becomes an undo step of its own.
    void TypeCaption(int row, const QString& text)
    {
        ActiveView()->SetCurSel(row);
        ActiveView()->OnSelchangeFileList();
        QLineEdit* field = ActiveView()->CaptionField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        ActiveView()->FileList()->setFocus();
        Settle();
    }

    void EditTitleInDialog(const QString& title)
    {
        // The command blocks in a modal dialog, so the filling in and the click are queued first
        // and run in the dialog's event loop.
        QTimer::singleShot(0, qApp, [title] {
            QWidget* pDlg = QApplication::activeModalWidget();
            if (!pDlg)
                return;
            pDlg->findChild<QLineEdit*>(QStringLiteral("Edit1011"))->setText(title);
            pDlg->findChild<QLineEdit*>(QStringLiteral("Edit1013"))->setText(QStringLiteral("/home/me/site/l.png"));
            QTest::mouseClick(pDlg->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        });
        Command(ID_EDIT_FILE_INFO);
    }

    TempDir dir;
    std::string path;
};

// Every change, done, undone and redone: undo gives back exactly the
// document before it, redo exactly the one after, and the modified flag
// and the Edit menu say where the document stands.
TEST_F(UndoTest, EveryOperationUndoesAndRedoesExactly)
{
    struct Case
    {
        const char* name;
        const char* undoText;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "add", "&Undo Add Pictures", [this] {
             ui->fileDialogAnswers.push_back({ "/x/1.jpg", "/x/2.jpg" });
             Command(ID_ADD_IMAGE_FILES);
         } },
        { "drop", "&Undo Add Picture", [this] { ActiveView()->InsertPictures(1, { "/x/dropped.jpg" }); } },
        { "remove", "&Undo Remove Pictures", [this] {
             ActiveView()->SetSelectedRows({ 0, 2, 4 });
             Command(ID_REMOVE_IMAGE_FILE);
         } },
        { "move up", "&Undo Move Up", [this] {
             ActiveView()->SetSelectedRows({ 2, 3 });
             Command(ID_MOVE_IMAGE_FILE_UP);
         } },
        { "move down", "&Undo Move Down", [this] {
             ActiveView()->SetSelectedRows({ 0 });
             Command(ID_MOVE_IMAGE_FILE_DOWN);
         } },
        { "drag", "&Undo Move Pictures", [this] {
             // Rows 0 and 3 are d and a. Position 5 is behind the last entry of the old order, so
             // d b e a c becomes b e c d a.
             ActiveView()->SetSelectedRows({ 0, 3 });
             ActiveView()->MoveSelectedTo(5);
         } },
        { "sort ascending", "&Undo Sort Ascending", [this] { Command(ID_SORT_ASCENDING); } },
        { "sort descending", "&Undo Sort Descending", [this] { Command(ID_SORT_DESCENDING); } },
        { "sort as numbers count", "&Undo Sort by Name as Numbers Count", [this] { Command(ID_SORT_NATURAL); } },
        { "sort by date", "&Undo Sort by Date Taken", [this] { Command(ID_SORT_BY_DATE); } },
        { "caption", "&Undo Edit Caption", [this] { TypeCaption(1, QStringLiteral("new words")); } },
        { "file information", "&Undo Edit File Information", [this] { EditTitleInDialog(QStringLiteral("Hills")); } },
        { "change path", "&Undo Change Path", [this] {
             ui->AnswerChangePath("/home/me/site", "/srv/www");
             Command(ID_EDIT_CHANGE_PATH);
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenSample();
        CLumigroveDoc* doc = ActiveDoc();
        const std::vector<std::string> before = Contents(*doc);
        EXPECT_FALSE(Enabled(ID_EDIT_UNDO));

        c.change();
        const std::vector<std::string> after = Contents(*doc);
        // Without this a command that did nothing would pass the comparison after the undo.
        ASSERT_NE(after, before) << "the change changed nothing";
        EXPECT_TRUE(doc->IsModified());
        ASSERT_TRUE(Enabled(ID_EDIT_UNDO));
        EXPECT_EQ(Frame()->CommandAction(ID_EDIT_UNDO)->text().toStdString(), c.undoText);

        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Contents(*doc), before);
        EXPECT_FALSE(doc->IsModified()) << "back to the saved state";
        EXPECT_EQ(Entries(ActiveView()->FileList()).size(), doc->GetPictureCount());
        ASSERT_TRUE(Enabled(ID_EDIT_REDO));

        Command(ID_EDIT_REDO);
        EXPECT_EQ(Contents(*doc), after);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_FALSE(Enabled(ID_EDIT_REDO));
        EXPECT_EQ(Frame()->CommandAction(ID_EDIT_UNDO)->text().toStdString(), c.undoText);

        // The redo has left the document modified; this answers No to the question about saving
        // when the program closes.
        ui->answers.push_back(IDNO);
        Stop();
    }
}

// A long run of random changes, undone to the start, saves the very bytes
// that were opened; a save in between becomes the new unmodified state.
TEST_F(UndoTest, RandomChangesUndoneToTheStartGiveTheOpenedFileBack)
{
    OpenSample();
    CLumigroveDoc* doc = ActiveDoc();
    CLumigroveView* view = ActiveView();
    const std::string opened = ReadBytes(path);
    // A fixed seed gives the same run each time, so a failure can be repeated. Taking remainders
    // of the raw numbers keeps that true across libraries, which a standard distribution would
    // not.
    std::mt19937 random(20261216);
    int steps = 0;
    for (int n = 0; n < 120; ++n) {
        const int count = doc->GetPictureCount();
        // Zero stands in for an empty list, where the remainder would divide by zero.
        const int pick = count > 0 ? static_cast<int>(random() % count) : 0;
        switch (random() % 8) {
        case 0:
            view->InsertPictures(pick, { "/r/" + std::to_string(n) + ".jpg" });
            break;
        case 1:
            // Leaves at least one picture in the document. A round skipped by continue is not
            // counted in steps.
            if (count < 2)
                continue;
            view->SetSelectedRows({ pick });
            Command(ID_REMOVE_IMAGE_FILE);
            break;
        case 2:
            if (pick == 0)
                continue;
            view->SetSelectedRows({ pick });
            Command(ID_MOVE_IMAGE_FILE_UP);
            break;
        case 3:
            if (pick + 1 >= count)
                continue;
            view->SetSelectedRows({ pick });
            Command(ID_MOVE_IMAGE_FILE_DOWN);
            break;
        case 4:
            if (count < 2)
                continue;
            Command(random() % 2 ? ID_SORT_ASCENDING : ID_SORT_DESCENDING);
            break;
        case 5:
            if (count == 0)
                continue;
            // Ends the current typing step, so that this caption is a step of its own even when
            // the round before set one too.
            CDocumentHistory::Of(*doc).EndTyping();
            CDocumentHistory::Of(*doc).SetCaption(pick, "typed " + std::to_string(n));
            break;
        case 6:
            if (count < 3)
                continue;
            view->SetSelectedRows({ 0, pick });
            // Positions run from 0 to count, the last meaning behind the final entry, hence count
            // + 1 choices.
            view->MoveSelectedTo(static_cast<int>(random() % (count + 1)));
            break;
        case 7:
            // Odd rounds change /home/me/site to /srv/www, even ones change it back.
            ui->AnswerChangePath(n % 2 ? "/home/me/site" : "/srv/www", n % 2 ? "/srv/www" : "/home/me/site");
            Command(ID_EDIT_CHANGE_PATH);
            break;
        }
        ++steps;
        EXPECT_EQ(Entries(view->FileList()).size(), doc->GetPictureCount());
    }
    ASSERT_GT(steps, 60);
    while (Enabled(ID_EDIT_UNDO))
        Command(ID_EDIT_UNDO);
    EXPECT_FALSE(doc->IsModified());
    const std::string again = dir / "again.lgf";
    ASSERT_TRUE(doc->OnSaveDocument(again));
    EXPECT_EQ(ReadBytes(again), opened);

    // Redo everything, save, then one undo: the saved state is now the clean one.
    while (Enabled(ID_EDIT_REDO))
        Command(ID_EDIT_REDO);
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_FALSE(doc->IsModified());
    // The clean state is a place in the history, so stepping off it marks the document and
    // stepping back clears the mark.
    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(doc->IsModified());
    Command(ID_EDIT_REDO);
    EXPECT_FALSE(doc->IsModified());
}

// Typing into the caption is one step per picture; a new change clears redo.
TEST_F(UndoTest, TypingIsOneStepAndANewChangeClearsRedo)
{
    OpenSample();
    CLumigroveDoc* doc = ActiveDoc();
    TypeCaption(0, QStringLiteral("harbour"));
    TypeCaption(0, QStringLiteral("harbour at dusk")); // focus left in between: a second step
    EXPECT_EQ(doc->GetPictureCaption(0), "harbour at dusk");
    EXPECT_EQ(CDocumentHistory::Of(*doc).Stack().count(), 2);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(doc->GetPictureCaption(0), "harbour");
    // The selection lands on the picture the step touched.
    EXPECT_EQ(ActiveView()->GetCurSel(), 0);
    EXPECT_EQ(ActiveView()->CaptionField()->text(), "harbour");
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(doc->GetPictureCaption(0), "caption d");
    EXPECT_TRUE(Enabled(ID_EDIT_REDO));

    TypeCaption(3, QStringLiteral("x"));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO)) << "a new change ends what could be redone";
    // Both undone steps are dropped before the new one is added: 1, not 3.
    EXPECT_EQ(CDocumentHistory::Of(*doc).Stack().count(), 1);
}

// Two windows on one document follow every undo and redo.
TEST_F(UndoTest, EveryViewFollowsUndoAndRedo)
{
    OpenSample();
    CLumigroveView* first = ActiveView();
    Command(ID_WINDOW_NEW);
    CLumigroveView* second = ActiveView();
    ASSERT_NE(first, second);
    // Removes b and e, leaving d a c, which the sort then turns into a c d.
    second->SetSelectedRows({ 1, 2 });
    Command(ID_REMOVE_IMAGE_FILE);
    Command(ID_SORT_ASCENDING);
    // Undoes the sort and the remove, redoes both, then undoes the sort again, so that the remove
    // is next to be undone.
    for (unsigned id : { ID_EDIT_UNDO, ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_REDO, ID_EDIT_UNDO }) {
        Command(id);
        EXPECT_EQ(Entries(first->FileList()), DocPaths(ActiveDoc()));
        EXPECT_EQ(Entries(second->FileList()), DocPaths(ActiveDoc()));
    }
    // Undoing the remove brings the pictures back, selected where they were.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(ActiveDoc()->GetPictureCount(), 5);
    EXPECT_EQ(second->GetSelectedRows(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(Entries(first->FileList()), DocPaths(ActiveDoc()));
}

} // namespace
