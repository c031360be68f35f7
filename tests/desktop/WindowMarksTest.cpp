#include "AppHarness.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>

#include <functional>

namespace {

class WindowMarksTest : public AppHarness
{
protected:
    static std::string SaveDocument(const std::string& path, std::initializer_list<std::string> pictures)
    {
        CLumigroveDoc doc;
        for (const std::string& picture : pictures)
            doc.AddPicture(picture);
        EXPECT_TRUE(doc.OnSaveDocument(path));
        return path;
    }
    static CLumigroveView* ViewOf(QMdiSubWindow* pWindow)
    {
        return dynamic_cast<CLumigroveView*>(qobject_cast<CMDIChildWnd*>(pWindow)->GetActiveView());
    }
    void Activate(QMdiSubWindow* pWindow)
    {
        Frame()->MDIArea()->setActiveSubWindow(pWindow);
        Settle();
    }
    static void Type(CLumigroveView* view, int row, const char* text)
    {
        view->SetSelectedRows({ row });
        view->OnSelchangeFileList();
        view->CaptionField()->setFocus();
        QTest::keyClicks(view->CaptionField(), text);
        // Leaving the field ends the typing step.
        view->FileList()->setFocus();
    }
};

// Two windows on one document and a window on another: after every edit,
// save, undo and redo, each window's title carries the mark exactly while
// its own document differs from its file, and the frame's title follows the
// active window.
TEST_F(WindowMarksTest, EachTitleIsMarkedExactlyWhileItsDocumentDiffersFromItsFile)
{
    TempDir dir;
    const std::string trip = SaveDocument(dir / "trip.lgf", { "/p/1.jpg", "/p/2.jpg" });
    const std::string home = SaveDocument(dir / "home.lgf", { "/h/1.jpg" });
    ASSERT_TRUE(Start({ QString::fromStdString(trip) }));
    Command(ID_WINDOW_NEW);
    ui->fileDialogAnswers.push_back({ home });
    Command(ID_FILE_OPEN);
    ASSERT_EQ(Windows().size(), 3);
    QMdiSubWindow* trip1 = Windows()[0];
    QMdiSubWindow* trip2 = Windows()[1];
    QMdiSubWindow* homeWindow = Windows()[2];

    struct Step
    {
        const char* name;
        std::function<void()> act;
        bool bTripMarked;
        bool bHomeMarked;
    };
    const Step steps[] = {
        { "caption typed in the second trip window", [&] { Activate(trip2); Type(ViewOf(trip2), 0, "Pier"); }, true, false },
        { "the home document edited", [&] { Activate(homeWindow); Type(ViewOf(homeWindow), 0, "Garden"); }, true, true },
        { "trip saved from its first window", [&] { Activate(trip1); Command(ID_FILE_SAVE); }, false, true },
        { "trip edited again", [&] { Type(ViewOf(trip1), 1, "Boats"); }, true, true },
        { "undone back to the saved state", [&] { Activate(trip2); Command(ID_EDIT_UNDO); }, false, true },
        { "redone", [&] { Command(ID_EDIT_REDO); }, true, true },
        { "home undone to its file", [&] { Activate(homeWindow); Command(ID_EDIT_UNDO); }, true, false },
        { "home saved with nothing changed", [&] { Command(ID_FILE_SAVE); }, true, false },
        { "trip undone past its saved state", [&] { Activate(trip1); Command(ID_EDIT_UNDO); Command(ID_EDIT_UNDO); }, true, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        Settle();
        EXPECT_EQ(ShownTitle(trip1).toStdString(), step.bTripMarked ? "trip.lgf:1*" : "trip.lgf:1");
        EXPECT_EQ(ShownTitle(trip2).toStdString(), step.bTripMarked ? "trip.lgf:2*" : "trip.lgf:2");
        EXPECT_EQ(ShownTitle(homeWindow).toStdString(), step.bHomeMarked ? "home.lgf*" : "home.lgf");
        // The windows are maximized: the frame shows the active one in brackets.
        EXPECT_EQ(ShownTitle(Frame()).toStdString(),
                  "Lumigrove - [" + ShownTitle(Frame()->MDIArea()->activeSubWindow()).toStdString() + "]");
    }
}

// The status bar speaks for the active window: a selection that changes in
// another window, because of an edit made here, does not take it over, and
// activating a window shows what is selected in it.
TEST_F(WindowMarksTest, TheStatusBarBelongsToTheActiveWindow)
{
    ASSERT_TRUE(Start());
    for (const char* path : { "/p/c.jpg", "/p/a.jpg", "/p/b.jpg" })
        ActiveDoc()->AddPicture(path);
    QMdiSubWindow* first = Windows()[0];
    Command(ID_WINDOW_NEW);
    QMdiSubWindow* second = Windows()[1];
    const auto message = [&] { return Frame()->StatusBar()->currentMessage().toStdString(); };

    Activate(first);
    ViewOf(first)->SetSelectedRows({ 0 });
    ViewOf(first)->OnSelchangeFileList();
    EXPECT_EQ(message(), "/p/c.jpg");

    Activate(second);
    EXPECT_EQ(message(), "") << "nothing is selected in the second window";
    ViewOf(second)->SetSelectedRows({ 2 });
    ViewOf(second)->OnSelchangeFileList();
    EXPECT_EQ(message(), "/p/b.jpg");
    // The sort moves the first window's selection along with its picture.
    Command(ID_SORT_ASCENDING);
    EXPECT_EQ(message(), "/p/b.jpg");
    // Removing the second window's picture selects its successor there, and
    // leaves the first window's selection alone.
    Command(ID_REMOVE_IMAGE_FILE);
    EXPECT_EQ(message(), "/p/c.jpg");

    Activate(first);
    EXPECT_EQ(message(), ActiveDoc()->GetPictureFileName(ViewOf(first)->GetCurSel()));

    // Pictures added (a drop, a paste) become the selection, and the bar
    // says which.
    ViewOf(first)->InsertPictures(0, { "/p/new.jpg" });
    EXPECT_EQ(ViewOf(first)->GetCurSel(), 0);
    EXPECT_EQ(message(), "/p/new.jpg");
}

} // namespace
