/*
 * Drives the real application inside the test process and checks what a user would meet: windows,
 * titles, menus, message texts, files on disk and stored settings. A typical test writes a
 * document file with a helper, launches the program on it, queues scripted answers, runs a command
 * by its id, and then compares the recorded messages and the document's state. Answers, and the
 * timers that handle real modal dialogs, have to be in place before the command, because the
 * question comes up while the command is still running. Where the outcome is a file, a separate
 * document object reads it back, so memory cannot stand in for disk. Tests that launch the program
 * several times stop it in between, so that what is written at exit is there for the next launch.
 */
#include "AppHarness.h"
#include "app/ChangePathDlg.h"
#include "framework/qt/QtUiServices.h"
#include "app/Resource.h"
#include "framework/FileLock.h"
#include "FaultHookScope.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// The ampersands are part of what QAction::text() returns, so they belong in the expected titles.
// The lists are compared whole, which makes the order of the menus count as well as their
// presence.
const QStringList kNoDocumentMenus = { "&File", "&View", "&Help" };
const QStringList kDocumentMenus = { "&File", "&Edit", "&Picture", "&Sort", "&View", "&Window", "&Help" };

// A saved document with the given pictures.
std::string SaveDocument(const std::string& path, std::initializer_list<const char*> pictures = {})
{
    // This document belongs to no running program and is gone when the function returns; what a
    // test gets is the file. The picture paths are stored as given and need not exist, which is
    // why tests can use names such as /photos/a.jpg.
    CLumigroveDoc doc;
    for (const char* picture : pictures)
        doc.AddPicture(picture);
    // An EXPECT, since the ASSERT macros return without a value and so cannot be used in a
    // function that returns a string. A failed save is still reported against the calling test.
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
}

using AppTest = AppHarness;

TEST_F(AppTest, StartsWithOneMaximizedUntitledDocument)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame()->isVisible());
    // Asserted rather than expected, because the next line indexes the list and would read past
    // its end if no window had opened.
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(Windows()[0]->isMaximized());
    EXPECT_EQ(ShownTitle(ActiveChild()), "Lgrove1");
    EXPECT_EQ(MenuTitles(), kDocumentMenus);
    EXPECT_EQ(ShownTitle(Frame()), "Lumigrove - [Lgrove1]");
    // While the child is maximized its title sits in brackets in the frame's title; restored to
    // normal size, the same title follows without them. Both forms are checked on the same window.
    ActiveChild()->showNormal();
    Settle();
    EXPECT_EQ(ShownTitle(Frame()), "Lumigrove - Lgrove1");
    // The toolbar and status bar are there, the toolbar docked at the top.
    EXPECT_EQ(Frame()->toolBarArea(Frame()->ToolBar()), Qt::TopToolBarArea);
    EXPECT_TRUE(Frame()->ToolBar()->isMovable());
    EXPECT_TRUE(Frame()->ToolBar()->isFloatable());
    EXPECT_EQ(Frame()->ToolBar()->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(Frame()->ReadyPane()->text(), "Ready");
    // Where the lock keys cannot be read their panes stay blank.
    for (unsigned id : { ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL }) {
        ASSERT_NE(Frame()->IndicatorPane(id), nullptr);
        EXPECT_EQ(Frame()->IndicatorPane(id)->text(), "");
    }
}

// A lock wait in the environment that cannot be read is told once, at
// start, and the default stands in for it from then on, so no later save
// fails over it.
TEST_F(AppTest, ABadLockTimeoutIsToldOnceAtStart)
{
    ::setenv(CFileLock::kTimeoutVariable, "10s", 1);
    // The result is kept and not asserted yet: a failing ASSERT leaves the test at once, and the
    // bad value would then stay in the environment for every later test in this process.
    const bool started = Start();
    // Read before the cleanup on the next line, so that a null pointer here shows the program
    // itself removed the variable during its start.
    const char* const left = std::getenv(CFileLock::kTimeoutVariable);
    ::unsetenv(CFileLock::kTimeoutVariable);
    ASSERT_TRUE(started);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "LUMIGROVE_LOCK_TIMEOUT_MS is '10s': it takes a whole number of milliseconds, "
                                    "such as 10000. Lumigrove waits the default 10000 milliseconds instead.");
    EXPECT_EQ(left, nullptr) << "the value would be refused again at every save";
}

TEST_F(AppTest, ClosingTheLastWindowSwapsTheMenusAndNewCountsOn)
{
    ASSERT_TRUE(Start());
    Command(ID_FILE_CLOSE);
    EXPECT_TRUE(Windows().isEmpty());
    EXPECT_EQ(DocumentCount(), 0u);
    EXPECT_EQ(MenuTitles(), kNoDocumentMenus);
    EXPECT_EQ(ShownTitle(Frame()), "Lumigrove");

    // Only the commands that need no document stay enabled.
    const unsigned enabled[] = { ID_FILE_NEW, ID_FILE_OPEN, ID_APP_EXIT, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_APP_ABOUT };
    // Going over all command ids checks both directions: a listed command that is disabled fails,
    // and so does an enabled one that is missing from the list. A new command that works without a
    // document has to be added to the list above.
    for (unsigned id : Frame()->CommandIds()) {
        const bool expected = std::find(std::begin(enabled), std::end(enabled), id) != std::end(enabled);
        EXPECT_EQ(Enabled(id), expected) << "command " << id;
    }

    // The document closed above was Lgrove1. The new one is Lgrove2 although nothing is open any
    // more, so the number counts on through the session and does not follow the documents that are
    // open.
    Command(ID_FILE_NEW);
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(ShownTitle(ActiveChild()), "Lgrove2");
    EXPECT_EQ(MenuTitles(), kDocumentMenus);
}

// The field takes its keys even with a picture selected, which Cut, Copy and
// Paste of pictures would otherwise take.
TEST_F(AppTest, UndoStartsDisabledAndTextFieldsKeepTheirKeys)
{
    ASSERT_TRUE(Start());
    // Checked on the untouched document, before the test edits anything that could be undone.
    for (unsigned id : { ID_EDIT_UNDO, ID_NEXT_PANE, ID_PREV_PANE })
        EXPECT_FALSE(Enabled(id)) << "command " << id;

    QLineEdit* caption = ActiveView()->CaptionField();
    ActiveDoc()->AddPicture("/p/a.jpg");
    ActiveView()->SetCurSel(0);
    // The handler is called directly after the selection is set, so the view has taken up picture
    // 0 before the caption field receives its first key.
    ActiveView()->OnSelchangeFileList();
    Frame()->activateWindow();
    caption->setFocus();
    // The clipboard and undo are followed step by step: Ctrl+A and Ctrl+X empty the field, two
    // pastes give the word twice, and one Ctrl+Z takes back the second paste alone, leaving it
    // once.
    QTest::keyClicks(caption, "harbour");
    QTest::keyClick(caption, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(caption, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(caption->text(), "");
    QTest::keyClick(caption, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(caption, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(caption->text(), "harbourharbour");
    QTest::keyClick(caption, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caption->text(), "harbour");
    // The picture list is the witness for where the keys went. Had Cut, Paste or Undo reached the
    // pictures instead of the field, the single path would be gone, doubled or otherwise changed.
    EXPECT_EQ(DocPaths(ActiveDoc()), QStringList({ "/p/a.jpg" }));
}

TEST_F(AppTest, MenusKeysAndButtonsFollowTheCommandTable)
{
    ASSERT_TRUE(Start());
    for (unsigned id : Frame()->CommandIds()) {
        QAction* pAction = Frame()->CommandAction(id);
        EXPECT_EQ(pAction->statusTip().toStdString(), CommandPrompt(id)) << "command " << id;
    }
    // Each row's text and keys are on its action, and the toolbar holds the
    // rows with a slot, in slot order.
    std::vector<std::pair<int, QAction*>> buttonRows;
    // The table is the reference here and the actions are what is tested: a row without an action
    // stops the test, a row without menu text skips the text check, and rows with a slot above
    // zero are collected for the toolbar comparison below.
    for (const CommandRow& row : CommandTable()) {
        QAction* pAction = Frame()->CommandAction(row.id);
        ASSERT_NE(pAction, nullptr) << "command " << row.id;
        if (!row.menuText.empty()) {
            EXPECT_EQ(pAction->text().toStdString(), row.menuText);
        }
        // A row without keys must give an action with no shortcut at all. Otherwise the text may
        // hold several shortcuts, which listFromString splits; it is passed with its length, so
        // nothing depends on a terminating zero.
        const QList<QKeySequence> keys = row.keys.empty()
            ? QList<QKeySequence>()
            : QKeySequence::listFromString(QString::fromUtf8(row.keys.data(), qsizetype(row.keys.size())));
        EXPECT_EQ(pAction->shortcuts(), keys) << "command " << row.id;
        if (row.toolBarSlot > 0) {
            buttonRows.emplace_back(row.toolBarSlot, pAction);
            EXPECT_FALSE(row.toolTip.empty()) << "a button without a tooltip: command " << row.id;
        }
    }
    // Pairs sort by their first member, the slot, and fall back on the pointer for equal slots.
    // The expected order therefore has a meaning as long as no two rows share a slot.
    std::sort(buttonRows.begin(), buttonRows.end());
    QList<QAction*> buttonsInOrder;
    for (QAction* pAction : Frame()->ToolBar()->actions())
        if (!pAction->isSeparator())
            buttonsInOrder << pAction;
    // Separators were left out on the toolbar side, so the sizes have to agree before the loop can
    // index both lists with the same number.
    ASSERT_EQ(buttonsInOrder.size(), qsizetype(buttonRows.size()));
    for (std::size_t i = 0; i < buttonRows.size(); ++i)
        EXPECT_EQ(buttonsInOrder[qsizetype(i)], buttonRows[i].second) << "button " << i;

    // The Picture menu reaches the list commands and publishing without the toolbar.
    QMenu* pPicture = nullptr;
    for (QAction* pMenu : Frame()->menuBar()->actions())
        if (pMenu->text() == "&Picture")
            pPicture = pMenu->menu();
    ASSERT_NE(pPicture, nullptr);
    QStringList items;
    // Each entry is built as the text, a tab and the first shortcut, so one comparison covers
    // wording, keys and order. toString() uses the portable key names by default, which keeps the
    // expected strings independent of the system language.
    for (QAction* pAction : pPicture->actions())
        if (!pAction->isSeparator())
            items << pAction->text() + (pAction->shortcut().isEmpty() ? QString() : "\t" + pAction->shortcut().toString());
    EXPECT_EQ(items, QStringList({ "&Add Pictures...\tIns", "&Remove\tDel", "Move &Up\tAlt+Up", "Move &Down\tAlt+Down",
                                   "&Captions from Photo Metadata", "File &Information...", "Make &Thumbnails...", "&Publish\tF5",
                                   "&View Published Gallery" }));
    // The Sort menu: the written orders, then by date and as people count.
    QStringList sorts;
    for (QAction* pMenu : Frame()->menuBar()->actions())
        if (pMenu->text() == "&Sort")
            for (QAction* pAction : pMenu->menu()->actions())
                if (!pAction->isSeparator())
                    sorts << pAction->text();
    EXPECT_EQ(sorts, QStringList({ "&Ascending", "&Descending", "By &Date Taken", "By Name as &Numbers Count" }));

    QToolBar* toolBar = Frame()->ToolBar();
    int buttons = 0;
    for (QAction* pAction : toolBar->actions()) {
        if (pAction->isSeparator())
            continue;
        ++buttons;
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(pAction));
        ASSERT_NE(button, nullptr);
        // Goes back from a button's action to its command id by trying each id in turn. The id is
        // needed because tooltips and prompts are looked up by command, while the toolbar hands
        // out actions.
        const unsigned id = [&] {
            for (unsigned candidate : Frame()->CommandIds())
                if (Frame()->CommandAction(candidate) == pAction)
                    return candidate;
            return 0u;
        }();
        const std::string_view tip = CommandToolTip(id);
        // Sending the help event straight to the button shows the tooltip without moving a pointer
        // or waiting for the hover delay. The tip is hidden again after the check, before the next
        // button's turn.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::text().toStdString(), std::string(tip)) << "command " << id;
        QToolTip::hideText();

        // Hovering a button puts its prompt in the status bar.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(Frame()->StatusBar()->currentMessage().toStdString(), CommandPrompt(id)) << "command " << id;
        // Leaving has to clear the message again; otherwise the prompt of one button would still
        // stand in the status bar after the pointer has moved on.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(Frame()->StatusBar()->currentMessage(), "");
    }
    // A fixed number, whereas the comparison further up takes its size from the command table.
    // Adding or dropping a toolbar row therefore has to be followed here.
    EXPECT_EQ(buttons, 15);
}

TEST_F(AppTest, ToolBarAndStatusBarToggleWithTheirCheckMarks)
{
    ASSERT_TRUE(Start());
    for (unsigned id : { ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR }) {
        // Each bar goes through a full round: visible and checked at first, hidden and unchecked
        // after one command, visible again after the second. Check marks are read after
        // UpdateCommandUI, which refreshes them from the state of the bar.
        QWidget* bar = Frame()->GetControlBar(id);
        Frame()->UpdateCommandUI();
        EXPECT_TRUE(Frame()->CommandAction(id)->isChecked());
        Command(id);
        EXPECT_FALSE(bar->isVisible());
        Frame()->UpdateCommandUI();
        EXPECT_FALSE(Frame()->CommandAction(id)->isChecked());
        Command(id);
        EXPECT_TRUE(bar->isVisible());
    }
}

// One answer to the save question and what must follow from it. The two results are separate
// because they do not go together: No closes the window without saving, and Cancel does neither.
struct CloseAnswerCase
{
    // Also used as the suffix of the generated test's name, so it has to be unique among the cases
    // and made of characters that GoogleTest accepts in a name, letters and digits.
    const char* name;
    int answer;
    bool stays;
    bool saved;
};

// AppHarness already derives from testing::Test, so the parameter comes in through
// WithParamInterface alone; TestWithParam would bring in a second Test base.
class CloseQuestionTest : public AppHarness, public ::testing::WithParamInterface<CloseAnswerCase>
{
};

TEST_P(CloseQuestionTest, TheCloseBoxAsksAboutAModifiedDocument)
{
    const CloseAnswerCase& c = GetParam();
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf");
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    // The file on disk has no pictures and the document in memory now has one. That difference is
    // what makes the document modified and lets the reread below tell a save from none.
    ActiveDoc()->AddPicture("/photos/a.jpg");
    // Queued before the close, since the question is asked and answered inside close(). The window
    // itself is then deleted while the harness settles.
    ui->answers.push_back(c.answer);
    ActiveChild()->close();
    Settle();
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Save changes to trip.lgf?");
    EXPECT_EQ(Windows().size(), c.stays ? 1 : 0);
    // A separate document reads the file, so the count is the one on disk: 1 after Yes, 0 after No
    // or Cancel.
    CLumigroveDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path));
    EXPECT_EQ(reread.GetPictureCount(), c.saved ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestionTest,
    ::testing::Values(
        CloseAnswerCase { "Yes", IDYES, false, true },
        CloseAnswerCase { "No", IDNO, false, false },
        CloseAnswerCase { "Cancel", IDCANCEL, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, CancelAtExitKeepsEverything)
{
    ASSERT_TRUE(Start());
    Command(ID_FILE_NEW);
    // Two documents are open and one of them is changed, so the exit has a single question to ask.
    // Cancelling it must keep the unchanged document open too, not just the one asked about.
    ActiveDoc()->AddPicture("/photos/a.jpg");
    ui->answers.push_back(IDCANCEL);
    Command(ID_APP_EXIT);
    EXPECT_EQ(ui->messages.size(), 1u);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(Windows().size(), 2);
    EXPECT_EQ(DocumentCount(), 2u);

    // The refused exit used up its answer, and this second attempt asks again. Declining to save
    // lets it through, which hides the frame and closes both documents.
    ui->answers.push_back(IDNO);
    Command(ID_APP_EXIT);
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_EQ(DocumentCount(), 0u);
}

TEST_F(AppTest, OpeningAnOpenDocumentActivatesItsFirstWindow)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf", { "/photos/a.jpg" });
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    Command(ID_WINDOW_NEW);
    Command(ID_FILE_NEW);
    // Three windows over two documents: numbers 0 and 1 both show trip.lgf, and number 2, the
    // active one, shows the new document.
    ASSERT_EQ(Windows().size(), 3);
    EXPECT_EQ(ShownTitle(Windows()[0]), "trip.lgf:1");
    EXPECT_EQ(ShownTitle(Windows()[1]), "trip.lgf:2");

    // The same file spelled with an extra "." in its path, so comparing the plain text would miss
    // the match. Neither a window nor a document may be added, and the activation has to move from
    // the new document back to the first window of trip.lgf.
    ui->fileDialogAnswers.push_back({ (dir.path() / "." / "trip.lgf").string() });
    Command(ID_FILE_OPEN);
    EXPECT_EQ(Windows().size(), 3);
    EXPECT_EQ(DocumentCount(), 2u);
    EXPECT_EQ(ActiveChild(), Windows()[0]);
    EXPECT_TRUE(ActiveChild()->isMaximized());
    // Reached through a link it is still the same document.
    std::filesystem::create_symlink(path, dir / "link.lgf");
    // Another new document takes the activation first, so the return to window 0 after the open
    // can be seen. It also accounts for the fourth window.
    Command(ID_FILE_NEW);
    app->OpenDocumentFile(QString::fromStdString(dir / "link.lgf"));
    EXPECT_EQ(Windows().size(), 4);
    EXPECT_EQ(ActiveChild(), Windows()[0]);
    // One request in all: the menu command went through the file dialog, while the link was opened
    // directly by its path.
    ASSERT_EQ(ui->fileDialogRequests.size(), 1u);
    EXPECT_TRUE(ui->fileDialogRequests[0].bOpenFileDialog);
    EXPECT_EQ(ui->fileDialogRequests[0].filter, "Lumigr Files (*.lgf)|*.lgf|All Files (*.*)|*.*||");
}

TEST_F(AppTest, AFailedOpenShowsItsMessageAndLeavesNoWindow)
{
    TempDir dir;
    const std::string picture = dir / "photo.jpg";
    // The file exists and can be read, so the failure comes from its content and not from opening
    // it.
    std::ofstream(picture) << "\xFF\xD8\xFF\xE0 not a document";
    ASSERT_TRUE(Start());
    ui->fileDialogAnswers.push_back({ picture });
    Command(ID_FILE_OPEN);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Unexpected file format.");
    // The one window and document left are the untitled ones from the start. A failed open must
    // neither replace them nor enter the recent list.
    EXPECT_EQ(Windows().size(), 1);
    EXPECT_EQ(DocumentCount(), 1u);
    EXPECT_TRUE(app->GetRecentFileList()->Paths().isEmpty());
}

TEST_F(AppTest, RecentFilesKeepTheNewestFourAndAreStoredAtExit)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : { "one.lgf", "two.lgf", "three.lgf", "four.lgf", "five.lgf" })
        paths.push_back(SaveDocument(dir / name));
    ASSERT_TRUE(Start());
    for (const std::string& path : paths)
        ASSERT_NE(app->OpenDocumentFile(QString::fromStdString(path)), nullptr);
    // Newest first, and at most four: with one to five opened in that order, the list reads five,
    // four, three, two, and one.lgf has dropped off.
    const QStringList expected = {
        QString::fromStdString(paths[4]), QString::fromStdString(paths[3]),
        QString::fromStdString(paths[2]), QString::fromStdString(paths[1]),
    };
    EXPECT_EQ(app->GetRecentFileList()->Paths(), expected);
    // The list is written out as the program ends, so the settings are looked at after this and
    // not before.
    Stop();

    QSettings settings(QStringLiteral("Lumigrove"), QStringLiteral("Lumigrove"));
    settings.beginGroup(QStringLiteral("Recent File List"));
    // The stored keys count from 1 and the expected list from 0: File1 holds expected[0], which is
    // five.lgf.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(settings.value(QStringLiteral("File%1").arg(i + 1)).toString(), expected[i]);
    EXPECT_FALSE(settings.contains(QStringLiteral("File5")));
    settings.endGroup();

    // The next start reads them back and shows them in the File menu,
    // numbered, and a recent file opens from there.
    ASSERT_TRUE(Start());
    QAction* first = Frame()->CommandAction(ID_FILE_MRU_FILE1);
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(first->isEnabled());
    // The ids of the recent entries follow one another, so adding 1 picks the second entry. That
    // is four.lgf, paths[3], the second newest.
    Command(ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(ActiveDoc()->GetPathName(), paths[3]);
}

TEST_F(AppTest, DroppedFilesOpenInDropOrder)
{
    TempDir dir;
    const std::string first = SaveDocument(dir / "first.lgf");
    const std::string second = SaveDocument(dir / "second.lgf");
    ASSERT_TRUE(Start());
    // The drag and drop events keep a pointer to this object and do not own it, so it has to
    // outlive both of them and the handling of the drop.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(first)), QUrl::fromLocalFile(QString::fromStdString(second)) });
    // A drop goes to the window that took the drag when it entered.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
    Settle();
    // The untitled document from the start is window 0, and the dropped ones follow in the order
    // of their URLs. The last one opened ends up active.
    ASSERT_EQ(Windows().size(), 3);
    EXPECT_EQ(ShownTitle(Windows()[1]), "first.lgf");
    EXPECT_EQ(ShownTitle(Windows()[2]), "second.lgf");
    EXPECT_EQ(ActiveChild(), Windows()[2]);

    // Pictures dropped on the window join the active document at its end;
    // a document in the same drop still opens.
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(dir / "photo one.png"));
    const std::string third = SaveDocument(dir / "third.lgf");
    QMimeData mixed;
    mixed.setUrls({ QUrl::fromLocalFile(QString::fromStdString(dir / "photo one.png")),
                    QUrl::fromLocalFile(QString::fromStdString(third)) });
    // Taken before the drop, because the same drop also opens third.lgf, after which the active
    // document may be another one. The picture has to land in the document that was active when
    // the drop came.
    CLumigroveDoc* second_doc = ActiveDoc();
    QDragEnterEvent enterMixed(QPoint(20, 20), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enterMixed);
    QDropEvent dropMixed(QPointF(20, 20), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &dropMixed);
    Settle();
    ASSERT_EQ(second_doc->GetPictureCount(), 1);
    EXPECT_EQ(second_doc->GetPictureFileName(0), dir / "photo one.png");
    ASSERT_EQ(Windows().size(), 4);
    EXPECT_EQ(ShownTitle(Windows()[3]), "third.lgf");
    // The streamed text is evaluated when the check fails, so messages[0] is read just in the case
    // where there is a message.
    EXPECT_TRUE(ui->messages.empty()) << ui->messages[0].text;
}

// Closing a window, or a document with its window, leaves the others as
// they were: maximized.
TEST_F(AppTest, ClosingOneWindowLeavesTheOthersMaximized)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf", { "/photos/a.jpg" });
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    Command(ID_WINDOW_NEW);
    Command(ID_FILE_NEW);
    // Three windows over two documents: trip.lgf has two of them and the new document has one. The
    // two closings below therefore cover a window whose document goes with it and one whose
    // document stays.
    ASSERT_EQ(Windows().size(), 3);
    ASSERT_TRUE(ActiveChild()->isMaximized());

    Command(ID_FILE_CLOSE); // the new document: its only window goes
    ASSERT_EQ(Windows().size(), 2);
    EXPECT_TRUE(ActiveChild()->isMaximized());
    ActiveChild()->close(); // one of the document's two windows
    Settle();
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(Windows()[0]->isMaximized());

}

// The window opens within the screen, and where and as the user left it.
TEST_F(AppTest, TheMainWindowComesBackAsItWasLeft)
{
    ASSERT_TRUE(Start());
    const QRect screen = Frame()->screen()->availableGeometry();
    const QRect opened = Frame()->frameGeometry();
    EXPECT_TRUE(screen.contains(opened)) << "opens within the screen: " << opened.x() << "," << opened.y() << " "
                                         << opened.width() << "x" << opened.height() << " in " << screen.width() << "x" << screen.height();
    // A maximized window takes its size from the screen, so the window is brought to its normal
    // state before it is given a geometry of its own.
    Frame()->showNormal();
    Frame()->setGeometry(QRect(screen.topLeft() + QPoint(40, 30), QSize(700, 500)));
    Frame()->addToolBar(Qt::LeftToolBarArea, Frame()->ToolBar());
    Settle();
    // Read back once things have settled, so the later comparison uses the size the window really
    // got and not the 700 by 500 that was asked for.
    const QRect left = Frame()->geometry();
    ui->answers.push_back(IDNO);
    Command(ID_APP_EXIT);
    // Ends the first program completely before the next launch. Start() alone would construct the
    // second program while the first was still alive, and would skip its ExitInstance.
    Stop();

    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame()->geometry().size(), left.size());
    EXPECT_EQ(Frame()->toolBarArea(Frame()->ToolBar()), Qt::LeftToolBarArea);
}

TEST_F(AppTest, NewWindowShowsTheSameDocumentAndClosingOneKeepsIt)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf", { "/photos/a.jpg", "/photos/b.jpg" });
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    Command(ID_WINDOW_NEW);
    ASSERT_EQ(Windows().size(), 2);
    EXPECT_TRUE(Windows()[1]->isMaximized());
    EXPECT_EQ(ActiveView()->FileList()->model()->rowCount(), 2);

    // The Window menu lists the windows, the active one checked, and
    // choosing one activates it.
    QMenu* windowMenu = nullptr;
    for (QAction* pAction : Frame()->menuBar()->actions())
        if (pAction->text() == "&Window")
            windowMenu = pAction->menu();
    ASSERT_NE(windowMenu, nullptr);
    // The signal that a popup sends before it shows is emitted by hand, so whatever the program
    // does to its menu at that moment happens without a menu being opened.
    emit windowMenu->aboutToShow();
    QStringList listed;
    QAction* first = nullptr;
    for (QAction* pAction : windowMenu->actions()) {
        // The window entries are told apart from the menu's other commands by being checkable. The
        // first of them is kept, as it stands for the window that is not active at this point.
        if (pAction->isCheckable()) {
            listed << pAction->text() + (pAction->isChecked() ? " *" : "");
            if (!first)
                first = pAction;
        }
    }
    EXPECT_EQ(listed, QStringList({ "&1 trip.lgf:1", "&2 trip.lgf:2 *" }));
    ASSERT_NE(first, nullptr);
    first->trigger();
    Settle();
    EXPECT_EQ(ActiveChild(), Windows()[0]);
    Frame()->MDIArea()->setActiveSubWindow(Windows()[1]);
    Settle();
    // The window is closed while another still shows the same document, so the document stays open
    // and no question is asked.
    ActiveChild()->close();
    Settle();
    EXPECT_EQ(Windows().size(), 1);
    EXPECT_EQ(DocumentCount(), 1u);
    // With a single window left the ":1" is dropped from the title; the number is shown while a
    // document has several windows.
    EXPECT_EQ(ShownTitle(Windows()[0]), "trip.lgf");
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(AppTest, CommandsRouteToTheDocumentAndTheApplication)
{
    ASSERT_TRUE(Start());
    // Publishing with fields left empty names them; Cancel leaves it there,
    // OK opens File Information.
    EXPECT_TRUE(Enabled(ID_FILE_PRODUCE_HTML));
    // With the style sheet filled in, the message has to leave it out and name just the four
    // fields that are still empty.
    ActiveDoc()->SetStyleSheet("/site/style.css");
    ui->answers.push_back(IDCANCEL);
    Command(ID_FILE_PRODUCE_HTML);
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Not All File Information Is Complete\n\n"
                                    "Still empty: HTML File, Left icon, Right icon, Home icon.\n"
                                    "OK opens File Information.");
    EXPECT_EQ(ui->messages[0].type, unsigned(MB_OKCANCEL | MB_ICONERROR));
    QString opened;
    // Command() does not return until the modal dialog is closed, so the closing is scheduled
    // beforehand and runs in the dialog's own event loop. If no dialog comes up, the title stays
    // empty and the check below fails.
    QTimer::singleShot(0, qApp, [&] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            opened = pModal->windowTitle();
            pModal->close();
        }
    });
    Command(ID_FILE_PRODUCE_HTML);
    EXPECT_EQ(opened, "File Information");
    // Change Path asks through its dialog, opened on the gallery page's
    // folder; Cancel leaves every path as it was.
    ActiveDoc()->SetHtmlFile("/site/index.html");
    ui->CancelChangePath();
    Command(ID_EDIT_CHANGE_PATH);
    ASSERT_EQ(ui->changePathCalls.size(), 1u);
    EXPECT_EQ(ui->changePathCalls[0].originalShown, "/site");
    // The style sheet lies under /site, the folder the dialog was opened on, so a replacement
    // carried out in spite of Cancel would show here.
    EXPECT_EQ(ActiveDoc()->GetStyleSheet(), "/site/style.css");
}

// Publishing tells the user once: the summary in the status bar, and every
// warning together in one list; an error that stops the run leads its box.
TEST_F(AppTest, PublishingShowsItsOutcomeOnce)
{
    TempDir dir;
    const std::string site = dir / "site";
    std::filesystem::create_directories(site + "/photos");
    // These files merely have to exist, and one byte each is enough. Although a.jpg is no real
    // image, it draws no warning, as its thumbnail is there beside it.
    for (const char* name : { "/s.css", "/l.png", "/r.png", "/h.png", "/photos/a.jpg", "/photos/tn_a.jpg" })
        std::ofstream(site + name) << "x";
    // A picture that can be read: its missing thumbnail is what is told.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(QString::fromStdString(site + "/photos/b.jpg"), "JPEG"));
    CLumigroveDoc doc;
    doc.SetHtmlFile(site + "/index.html");
    doc.SetStyleSheet(site + "/s.css");
    doc.SetIcons(site + "/l.png", site + "/r.png", site + "/h.png");
    doc.AddPicture(site + "/photos/a.jpg");
    doc.AddPicture(site + "/photos/b.jpg");
    const std::string path = dir / "trip.lgf";
    ASSERT_TRUE(doc.OnSaveDocument(path));
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));

    // Nothing published yet: nothing to view.
    EXPECT_FALSE(Enabled(ID_VIEW_PUBLISHED_GALLERY));
    Command(ID_FILE_PRODUCE_HTML);
    // Two pictures and the gallery page make three pages. None of them existed before, so none can
    // count as unchanged.
    const std::string summary = "Published 3 pages (0 unchanged) to " + site + "/index.html";
    ASSERT_TRUE(Enabled(ID_VIEW_PUBLISHED_GALLERY));
    Command(ID_VIEW_PUBLISHED_GALLERY);
    EXPECT_EQ(ui->openedWithDesktop, std::vector<std::string> { site + "/index.html" });
    EXPECT_EQ(ui->statusMessages, std::vector<std::string> { summary });
    EXPECT_TRUE(ui->messages.empty());
    ASSERT_EQ(ui->messageLists.size(), 1u);
    // rfind with position 0 can match at the very start alone, so this is a prefix test: the box
    // opens with the same summary that the status bar shows, and more text may follow.
    EXPECT_EQ(ui->messageLists[0].text.rfind(summary, 0), 0u) << ui->messageLists[0].text;
    EXPECT_EQ(ui->messageLists[0].items,
              std::vector<std::string> { "The thumbnail " + site + "/photos/tn_b.jpg of " + site +
                                         "/photos/b.jpg does not exist." });
    EXPECT_FALSE(ActiveDoc()->IsModified()) << "publishing changes nothing in the document";

    // With the thumbnail in place the run has nothing to report but its summary.
    std::ofstream(site + "/photos/tn_b.jpg") << "x";
    // The scripted interface keeps adding to its records, so they are emptied here to leave
    // nothing but what the next run says.
    ui->statusMessages.clear();
    ui->messageLists.clear();
    Command(ID_FILE_PRODUCE_HTML);
    // The new thumbnail file alters no page. All three come out the same as those on disk and are
    // counted as published, but unchanged.
    EXPECT_EQ(ui->statusMessages,
              std::vector<std::string> { "Published 3 pages (3 unchanged) to " + site + "/index.html" });
    EXPECT_TRUE(ui->messageLists.empty());
    EXPECT_TRUE(ui->messages.empty());

    // A page that would replace the document refuses the run in one box.
    ActiveDoc()->SetBigHtmlFile(path);
    ui->statusMessages.clear();
    Command(ID_FILE_PRODUCE_HTML);
    EXPECT_TRUE(ui->statusMessages.empty());
    ASSERT_EQ(ui->messageLists.size(), 1u);
    EXPECT_EQ(ui->messageLists[0].text, "Nothing was published: a page would take the place of another file.");
    EXPECT_EQ(ui->messageLists[0].type, static_cast<unsigned>(MB_ICONERROR));
    EXPECT_EQ(ui->messageLists[0].items,
              std::vector<std::string> { "The all-images page " + path + " would overwrite the document " + path +
                                         "." });
    // Reading the file back with both of its pictures shows that it is still the document and was
    // not replaced by a page.
    CLumigroveDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path));
    EXPECT_EQ(reread.GetPictureCount(), 2);
}

// A run that wrote its pages ends in a small window that says where they
// are and opens them; where the desktop cannot, it says so and shows the
// path to copy. View Published Gallery falls back on the same window.
TEST_F(AppTest, PublishingEndsInAWindowThatOpensWhatWasWritten)
{
    TempDir dir;
    const std::string site = dir / "site";
    std::filesystem::create_directories(site + "/photos");
    for (const char* name : { "/s.css", "/l.png", "/r.png", "/h.png", "/photos/a.jpg", "/photos/tn_a.jpg" })
        std::ofstream(site + name) << "x";
    CLumigroveDoc doc;
    doc.SetHtmlFile(site + "/index.html");
    doc.SetBigHtmlFile(site + "/all.html");
    doc.SetStyleSheet(site + "/s.css");
    doc.SetIcons(site + "/l.png", site + "/r.png", site + "/h.png");
    doc.AddPicture(site + "/photos/a.jpg");
    const std::string path = dir / "trip.lgf";
    ASSERT_TRUE(doc.OnSaveDocument(path));
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));

    // Looks for the window among all top-level widgets by its object name. Visibility is part of
    // the test because a closed window can stay in that list until it is deleted. The cast at the
    // end gives both returns the same type, which the lambda needs.
    const auto shownWindow = [] {
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            if (pWidget->objectName() == QLatin1String("PublishedWindow") && pWidget->isVisible())
                return pWidget;
        return static_cast<QWidget*>(nullptr);
    };
    // The first three cases cover each button with a desktop that opens things; the last two
    // repeat a page and the folder with one that does not.
    const struct {
        const char* button;
        std::string opened;
        bool bDesktopOpens;
    } cases[] = {
        { "OpenInBrowser", site + "/index.html", true },
        { "OpenAllImages", site + "/all.html", true },
        { "OpenFolder", site, true },
        { "OpenInBrowser", site + "/index.html", false },
        { "OpenFolder", site, false },
    };
    for (const auto& c : cases) {
        ui->openedWithDesktop.clear();
        ui->desktopOpens = c.bDesktopOpens;
        // The pages are written in the first round, and the later rounds find them unchanged. The
        // window has to appear all the same, so it does not depend on a page having been
        // rewritten.
        Command(ID_FILE_PRODUCE_HTML);
        QWidget* pWindow = shownWindow();
        ASSERT_NE(pWindow, nullptr) << c.button;
        // The words are the presentation's, the same as the status bar's.
        ASSERT_FALSE(ui->statusMessages.empty());
        EXPECT_EQ(pWindow->findChild<QLabel*>("Summary")->text().toStdString(), ui->statusMessages.back() + ".");
        EXPECT_TRUE(ui->openedWithDesktop.empty()) << "nothing opens by itself";
        auto* pButton = pWindow->findChild<QPushButton*>(c.button);
        ASSERT_NE(pButton, nullptr) << c.button;
        pButton->click();
        EXPECT_EQ(ui->openedWithDesktop, std::vector<std::string> { c.opened }) << c.button;
        auto* pPath = pWindow->findChild<QLineEdit*>("Path");
        auto* pFailure = pWindow->findChild<QLabel*>("Failure");
        // The path and the failure text appear together, exactly when the desktop could not open
        // the target. After a success both stay hidden.
        EXPECT_EQ(pPath->isVisible(), !c.bDesktopOpens) << c.button;
        EXPECT_EQ(pFailure->isVisible(), !c.bDesktopOpens) << c.button;
        if (!c.bDesktopOpens) {
            EXPECT_EQ(pPath->text().toStdString(), c.opened);
            EXPECT_EQ(pFailure->text().toStdString(), NoProgramCouldOpen(c.opened));
        }
        // Closed before the next round, so that the search there cannot find the window left by
        // this one.
        pWindow->close();
        Settle();
    }
    // One publish, one window: a second run replaces the first's.
    Command(ID_FILE_PRODUCE_HTML);
    Command(ID_FILE_PRODUCE_HTML);
    int windows = 0;
    // The condition counts as 0 or 1, so the sum is the number of visible windows. A replaced
    // window that is hidden but not yet deleted does not add to it.
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        windows += pWidget->objectName() == QLatin1String("PublishedWindow") && pWidget->isVisible();
    EXPECT_EQ(windows, 1);
    shownWindow()->close();
    Settle();

    // View Published Gallery opens the page without a word, or, when it
    // cannot, tells so in the same window.
    ui->openedWithDesktop.clear();
    ui->desktopOpens = true;
    Command(ID_VIEW_PUBLISHED_GALLERY);
    EXPECT_EQ(ui->openedWithDesktop, std::vector<std::string> { site + "/index.html" });
    EXPECT_EQ(shownWindow(), nullptr);
    ui->desktopOpens = false;
    Command(ID_VIEW_PUBLISHED_GALLERY);
    QWidget* pWindow = shownWindow();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->findChild<QLineEdit*>("Path")->text().toStdString(), site + "/index.html");
    EXPECT_TRUE(pWindow->findChild<QLabel*>("Failure")->isVisible());
    // The desktop still opens nothing, so this second failure has to replace the path shown: the
    // page's path gives way to the folder's.
    pWindow->findChild<QPushButton*>("OpenFolder")->click();
    EXPECT_EQ(ui->openedWithDesktop.back(), site);
    EXPECT_EQ(pWindow->findChild<QLineEdit*>("Path")->text().toStdString(), site);
}

// A document whose pictures are real photographs-to-be, count of them in
// a folder of their own, with the page fields filled.
std::string SavePhotoDocument(const TempDir& dir, int count, int width = 640)
{
    // The folders have to come first, since neither the file streams nor QImage::save creates a
    // missing directory.
    std::filesystem::create_directories(dir / "site/photos");
    CLumigroveDoc doc;
    doc.SetHtmlFile(dir / "site/index.html");
    for (const char* file : { "site/s.css", "site/l.png", "site/r.png", "site/h.png" })
        std::ofstream(dir / file) << "x";
    doc.SetStyleSheet(dir / "site/s.css");
    doc.SetIcons(dir / "site/l.png", dir / "site/r.png", dir / "site/h.png");
    for (int i = 0; i < count; ++i) {
        // The sides are about 3 to 2, with the height rounded down: 640 by 426, or 1600 by 1066.
        // Scaled to a width of 240, both give a height that rounds to 160, which is the thumbnail
        // size that the tests expect.
        QImage image(width, width * 2 / 3, QImage::Format_RGB32);
        // The remainder keeps the hue within the 0 to 359 that fromHsv accepts: picture 10 would
        // have 370 and gets 10. The pictures of one document differ in color.
        image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
        const std::string path = dir / ("site/photos/p" + std::to_string(i) + ".jpg");
        EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG"));
        doc.AddPicture(path);
    }
    const std::string path = dir / "trip.lgf";
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
}

// File > Make Thumbnails makes each missing tn_ file beside its picture and
// says so in the status bar.
TEST_F(AppTest, MakeThumbnailsMakesTheMissingOnesBesideThePictures)
{
    TempDir dir;
    const std::string path = SavePhotoDocument(dir, 3);
    // This is text and no image, so making the thumbnail again would change it. The byte
    // comparison at the end relies on that to show that the existing file was left alone.
    std::ofstream(dir / "site/photos/tn_p1.jpg") << "the user's own";
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    EXPECT_TRUE(Enabled(ID_FILE_MAKE_THUMBNAILS));

    Command(ID_FILE_MAKE_THUMBNAILS);

    EXPECT_EQ(ui->statusMessages, std::vector<std::string> { "Thumbnails: 2 made, 1 already there" });
    EXPECT_TRUE(ui->messages.empty());
    for (const char* name : { "tn_p0.jpg", "tn_p2.jpg" }) {
        // A file that is missing or cannot be decoded gives a null image of size 0 by 0, so the
        // size check covers existence and readability as well.
        const QImage thumbnail(QString::fromStdString(dir / ("site/photos/" + std::string(name))));
        EXPECT_EQ(thumbnail.size(), QSize(240, 160)) << name;
    }
    EXPECT_EQ(ReadFileBytes(dir / "site/photos/tn_p1.jpg"), "the user's own");
    EXPECT_FALSE(ActiveDoc()->IsModified());
}

// Cancelled half-way, the command leaves every thumbnail whole or not there
// at all, and no temporary file.
TEST_F(AppTest, CancelledThumbnailsLeaveNoPartialFile)
{
    TempDir dir;
    constexpr int kPictures = 40;
    const std::string path = SavePhotoDocument(dir, kPictures, 1600);
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    // Set before the command runs, because the command does not return until the thumbnails are
    // finished or stopped. Forty large pictures leave plenty of work after the first one for the
    // cancel to cut short.
    ui->cancelAfter = 1;

    Command(ID_FILE_MAKE_THUMBNAILS);

    ASSERT_EQ(ui->statusMessages.size(), 1u);
    EXPECT_TRUE(ui->statusMessages[0].ends_with("(stopped before the end)")) << ui->statusMessages[0];
    int made = 0;
    for (const auto& name : FolderEntries(dir.path() / "site/photos")) {
        // A name that begins with a dot is taken as a temporary file. Names without the tn_ prefix
        // are the pictures themselves and are passed over.
        EXPECT_FALSE(name.starts_with(".")) << name << " was left behind";
        if (!name.starts_with("tn_"))
            continue;
        ++made;
        const QImage thumbnail(QString::fromStdString(dir / ("site/photos/" + name)));
        EXPECT_EQ(thumbnail.size(), QSize(240, 160)) << name << " is not whole";
    }
    // How many are finished when the cancel takes effect is not fixed. At least one must be there,
    // so that the checks in the loop had something to look at, and at least one must be missing,
    // or nothing was cut short.
    EXPECT_GE(made, 1);
    EXPECT_LT(made, kPictures);
}

// Publishing that finds thumbnails missing offers to make them; Yes makes
// them and publishes again, now with nothing to report.
TEST_F(AppTest, PublishingOffersToMakeMissingThumbnails)
{
    TempDir dir;
    const std::string path = SavePhotoDocument(dir, 2);
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    ui->answers.push_back(IDYES);

    Command(ID_FILE_PRODUCE_HTML);

    ASSERT_EQ(ui->messageLists.size(), 1u);
    // The mask drops the icon and default button bits and leaves the set of buttons, so the check
    // holds whatever icon the box carries.
    EXPECT_EQ(ui->messageLists[0].type & MB_TYPEMASK, static_cast<unsigned>(MB_YESNO));
    EXPECT_TRUE(ui->messageLists[0].text.ends_with("Make the missing thumbnails now?"));
    EXPECT_EQ(ui->messageLists[0].items.size(), 2u);
    // The order of the status lines shows the path: publish, make the thumbnails, publish again.
    // The second publish finds all three pages unchanged, and as there is still one list in all,
    // it had nothing left to report.
    EXPECT_EQ(ui->statusMessages,
              (std::vector<std::string> { "Published 3 pages (0 unchanged) to " + (dir / "site/index.html"),
                                          "Thumbnails: 2 made, 0 already there",
                                          "Published 3 pages (3 unchanged) to " + (dir / "site/index.html") }));
    EXPECT_TRUE(std::filesystem::exists(dir / "site/photos/tn_p0.jpg"));
}

// A picture that cannot be read is named as that and never calls for its
// thumbnail; the box after the thumbnails, or one of its own when they are
// declined, offers to remove it, and one Undo puts it back where it was.
TEST_F(AppTest, PublishingOffersToRemoveAPictureThatCannotBeRead)
{
    // The answers are used in the order of the questions: first whether to make thumbnails, then
    // whether to remove the picture. Declining both leaves no thumbnail line and all three
    // pictures in the document.
    const struct
    {
        const char* name;
        std::deque<int> answers;
        std::vector<std::string> lastThumbnails; // the status line of the thumbnails made, if any
        int pictures;                             // in the document afterwards
    } cases[] = {
        { "made and removed", { IDYES, IDYES }, { "Thumbnails: 2 made, 0 already there" }, 2 },
        { "both declined", { IDNO, IDNO }, {}, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = SavePhotoDocument(dir, 2);
        const std::string broken = dir / "site/photos/broken.jpg";
        std::ofstream(broken) << "not a picture";
        ASSERT_TRUE(Start({ QString::fromStdString(path) }));
        CLumigroveDoc* doc = ActiveDoc();
        // Added in memory behind the two good pictures, so it has index 2. That is the place where
        // Undo must put it back.
        doc->AddPicture(broken);
        ui->answers = c.answers;

        Command(ID_FILE_PRODUCE_HTML);

        const std::string unreadable =
            "The picture " + broken + " cannot be read: it is not an image Lumigrove can read.";
        ASSERT_EQ(ui->messageLists.size(), 2u);
        EXPECT_TRUE(ui->messageLists[0].text.ends_with("Make the missing thumbnails now?")) << ui->messageLists[0].text;
        // The list has to name the broken picture once as unreadable and say nothing of a
        // thumbnail for it, as no thumbnail could be made from it.
        const std::vector<std::string>& listed = ui->messageLists[0].items;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), unreadable), 1);
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [](const std::string& line) { return line.find("tn_broken") != std::string::npos; }),
                  0);
        EXPECT_TRUE(ui->messageLists[1].text.ends_with("Remove the picture that cannot be read from the document?"))
            << ui->messageLists[1].text;
        // Keeps the thumbnail lines and drops the publishing summaries. The count of 2 made and 0
        // already there covers the two readable pictures; the broken one is in neither number.
        std::vector<std::string> thumbnails;
        std::copy_if(ui->statusMessages.begin(), ui->statusMessages.end(), std::back_inserter(thumbnails),
                     [](const std::string& line) { return line.starts_with("Thumbnails:"); });
        EXPECT_EQ(thumbnails, c.lastThumbnails) << "the unreadable picture is not tried";
        ASSERT_EQ(doc->GetPictureCount(), c.pictures);
        // Undo is tried where the picture was removed. Its menu text names the removal, so it is
        // the latest step that can be undone.
        if (c.pictures == 2) {
            EXPECT_EQ(Frame()->CommandAction(ID_EDIT_UNDO)->text(), "&Undo Remove Unreadable Picture");
            Command(ID_EDIT_UNDO);
            ASSERT_EQ(doc->GetPictureCount(), 3);
            EXPECT_EQ(doc->GetPictureFileName(2), broken);
        }
        // The document no longer counts as changed when the program is taken down. The pointer
        // must not be used after Stop(), which destroys the program that the document belongs to.
        doc->SetModifiedFlag(false);
        ui->messageLists.clear();
        ui->statusMessages.clear();
        Stop();
    }
}

// File > Save asks before saving over a version another program wrote
// since the document was opened; No keeps that version and the changes.
TEST_F(AppTest, SaveAsksWhenAnotherProgramChangedTheDocument)
{
    for (const int answer : { IDNO, IDYES }) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TempDir dir;
        const std::string path = SaveDocument(dir / "trip.lgf", { "/photos/a.jpg" });
        ASSERT_TRUE(Start({ QString::fromStdString(path) }));
        // From here the two versions differ in number and content: a.jpg and b.jpg in memory, and
        // z.jpg alone in the file that replaces the one on disk.
        ActiveDoc()->AddPicture("/photos/b.jpg");
        const std::string theirs = SaveDocument(dir / "theirs.lgf", { "/photos/z.jpg" });
        // The rename puts a finished file in place of the document in one step, as a program does
        // that writes a new file beside the old one and then swaps them.
        std::filesystem::rename(theirs, path);

        ui->answers.push_back(answer);
        Command(ID_FILE_SAVE);

        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, path + " was changed by another program since it was opened. Save over it?");
        // No keeps both sides: the document stays modified and the file still holds z.jpg. Yes
        // writes the two pictures from memory, a.jpg first, and clears the modified state.
        EXPECT_EQ(ActiveDoc()->IsModified(), answer == IDNO);
        CLumigroveDoc onDisk;
        ASSERT_TRUE(onDisk.OnOpenDocument(path));
        EXPECT_EQ(onDisk.GetPictureCount(), answer == IDYES ? 2 : 1);
        EXPECT_EQ(onDisk.GetPictureFileName(0), answer == IDYES ? "/photos/a.jpg" : "/photos/z.jpg");
        ActiveDoc()->SetModifiedFlag(false);
        Stop();
    }
}

// --- the command line

TEST_F(AppTest, CommandLineWithADocumentOpensIt)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf", { "/photos/a.jpg" });
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);
    EXPECT_EQ(ActiveView()->FileList()->model()->rowCount(), 1);
}

TEST_F(AppTest, CommandLineWithABadDocumentEndsAfterItsMessage)
{
    TempDir dir;
    EXPECT_FALSE(Start({ QString::fromStdString(dir / "missing.lgf") }));
    ASSERT_EQ(ui->messages.size(), 1u);
    // The file name alone is looked for, so the rest of the wording is left open.
    EXPECT_NE(ui->messages[0].text.find("missing.lgf"), std::string::npos);
    // The frame can be asked even though the start failed: the harness keeps the program object
    // whatever InitInstance returns, and the window was created but not shown.
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_NE(app->m_nExitCode, 0);
}

TEST_F(AppTest, PrintFlagsOpenUnseenPrintNothingAndEnd)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf");
    // The flag is taken with a slash or a dash. The second form carries three more arguments after
    // the path, which must not be opened as documents: the count below stays at 1.
    const QStringList forms[] = {
        { "/p", QString::fromStdString(path) },
        { "-pt", QString::fromStdString(path), "Printer", "Driver", "Port" },
    };
    for (const QStringList& args : forms) {
        // A false result means that the program is not to enter its message loop. It still has to
        // end without a complaint, with the document opened but no window shown.
        EXPECT_FALSE(Start(args));
        EXPECT_FALSE(Frame()->isVisible());
        EXPECT_EQ(DocumentCount(), 1u);
        EXPECT_TRUE(ui->messages.empty());
        Stop();
    }
}

TEST_F(AppTest, RegisterEndsAfterRegisteringAndStoresNothing)
{
    // The two spellings differ in prefix and in letter case, and both must be taken as the same
    // request.
    for (const char* flag : { "/Register", "-REGSERVER" }) {
        EXPECT_FALSE(Start({ QString::fromLatin1(flag) }));
        // An ordinary run would store this entry at exit. Adding it here shows that a run which
        // just registers leaves the settings alone even when the list is not empty.
        app->AddToRecentFileList(QStringLiteral("/tmp/should-not-be-stored.lgf"));
        Stop();
        const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/org.lumigrove.Lumigrove.desktop");
        EXPECT_TRUE(QFile::exists(entry));
        QSettings settings(QStringLiteral("Lumigrove"), QStringLiteral("Lumigrove"));
        EXPECT_FALSE(settings.contains(QStringLiteral("Recent File List/File1")));
    }
}

TEST_F(AppTest, UnregisterRemovesTheSettingsAndSaysSo)
{
    {
        // The inner scope ends the settings object before the program starts, and its destructor
        // writes the value out, so there is something to remove.
        QSettings settings(QStringLiteral("Lumigrove"), QStringLiteral("Lumigrove"));
        settings.setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("/tmp/old.lgf"));
    }
    EXPECT_FALSE(Start({ "-unregserver" }));
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "System registry entries have been removed and the INI file (if any) was deleted.");
    // The program is ended before the settings are read, so that an exit which wrote the list back
    // would be caught.
    Stop();
    QSettings settings(QStringLiteral("Lumigrove"), QStringLiteral("Lumigrove"));
    EXPECT_FALSE(settings.contains(QStringLiteral("Recent File List/File1")));
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/org.lumigrove.Lumigrove.desktop");
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(AppTest, StartRegistersTheDocumentType)
{
    ASSERT_TRUE(Start());
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile entry(data + QStringLiteral("/applications/org.lumigrove.Lumigrove.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The application runs inside the test process here, so the registered path is that of the
    // test program. In a desktop entry %f stands for the one file to be opened.
    EXPECT_TRUE(entry.readAll().contains(QCoreApplication::applicationFilePath().toUtf8() + " -dde %f"));
    QFile package(data + QStringLiteral("/mime/packages/lumigrove-document.xml"));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    const QByteArray xml = package.readAll();
    EXPECT_TRUE(xml.contains("Lgrove Document"));
    EXPECT_TRUE(xml.contains("*.lgf"));
}

TEST_F(AppTest, DdeStartWithNoRunningInstanceServesItself)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf");
    // With no other instance to hand the file to, the program opens it itself. The single window
    // below shows that no untitled document comes with it.
    ASSERT_TRUE(Start({ "-dde", QString::fromStdString(path) }));
    EXPECT_TRUE(Frame()->isVisible());
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);
}

TEST_F(AppTest, ASecondInstancesOpenRequestReachesTheFirst)
{
    TempDir dir;
    const std::string path = SaveDocument(dir / "trip.lgf", { "/photos/a.jpg" });
    ASSERT_TRUE(Start());

    // The real program, started by the desktop with the open flag, hands the
    // file over and ends at once.
    QProcess second;
    // The executable's path comes from a macro that the build defines, so this starts a separate
    // process and not a second application object in this one.
    second.setProgram(QStringLiteral(LUMIGROVE_EXECUTABLE));
    second.setArguments({ "-dde", QString::fromStdString(path) });
    second.start();
    ASSERT_TRUE(second.waitForStarted());
    // Waiting has to keep this process's event loop running, since the first instance lives here
    // and receives the request through it. QProcess::waitForFinished() would block that loop, and
    // the request could not be served.
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // A wait of its own, because the other process may have ended before this loop gets to open
    // the file. The second window is the handed-over document beside the untitled one.
    ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; }));
    EXPECT_EQ(ActiveDoc()->GetPathName(), path);
}

} // namespace

namespace {

// Answers the Change Path dialog the program shows once the loop runs.
void AnswerChangePathDialog(const QString& newPath, bool bOk)
{
    // The lambda takes copies because it runs after this function has returned, once the dialog's
    // own loop is going. Callers therefore call this before they open the dialog.
    QTimer::singleShot(0, [newPath, bOk] {
        auto* dlg = qobject_cast<CChangePathDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Change Path");
        EXPECT_EQ(dlg->OriginalPathField()->text(), "/home/me/photos");
        EXPECT_EQ(dlg->NewPathField()->text(), "/home/me/photos");
        dlg->NewPathField()->setText(newPath);
        // The dialog is answered from the keyboard: Return accepts and Escape cancels. The new
        // path is typed in either case, so a cancel has an edit to throw away.
        QTest::keyClick(dlg->NewPathField(), bOk ? Qt::Key_Return : Qt::Key_Escape);
    });
}

TEST_F(AppTest, TheChangePathDialogShowsThePathsAndReturnsTheEditedOnes)
{
    ASSERT_TRUE(Start());
    // The program's own dialog service, as the document's command reaches it.
    CQtUiServices& services = app->UiServices();
    std::string original = "/home/me/photos";
    std::string replacement = "/home/me/photos";

    AnswerChangePathDialog(QStringLiteral("/srv/web/photos"), false);
    EXPECT_FALSE(services.ChangePathDialog(original, replacement));
    // The field held another path when Escape was pressed, so an unchanged string shows that the
    // edit is handed back on OK and not while typing.
    EXPECT_EQ(replacement, "/home/me/photos");

    AnswerChangePathDialog(QStringLiteral("/srv/web/fotos-\u00e9t\u00e9"), true);
    EXPECT_TRUE(services.ChangePathDialog(original, replacement));
    EXPECT_EQ(original, "/home/me/photos");
    // Paths leave the dialog as UTF-8: the letter U+00E9 comes back as the two bytes C3 A9.
    EXPECT_EQ(replacement, "/srv/web/fotos-\xc3\xa9t\xc3\xa9");
}

// An empty field names no folder: OK says which field to fill and keeps the
// dialog open, with nothing handed back, until both are filled.
TEST(ChangePathDlgTest, OkRefusesAnEmptyPath)
{
    const struct
    {
        const char* original;
        const char* newPath;
        const char* message;
    } cases[] = {
        { "", "/srv/www", "Original Path is empty: type the folder the files moved from." },
        { "/home/me/site", "", "New Path is empty: type the folder they moved to." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RecordingUi ui;
        CChangePathDlg dlg;
        dlg.m_strOriginalPath = c.original;
        dlg.m_strNewPath = c.newPath;
        // Captures by reference because DoModal() below runs the lambda while the dialog, the
        // scripted interface and the case are all still in scope.
        QTimer::singleShot(0, [&] {
            QTest::keyClick(dlg.NewPathField(), Qt::Key_Return);
            EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, c.message);
            // Testing the first character tells whether the original path was given; the field
            // left empty is then the other one or this one. The same test picks the expected
            // values at the end.
            QLineEdit* pEmpty = *c.original ? dlg.NewPathField() : dlg.OriginalPathField();
            EXPECT_EQ(dlg.focusWidget(), pEmpty) << "the empty field is where typing goes";
            pEmpty->setText(QStringLiteral("/x"));
            // The second Return ends the dialog. With both fields filled there is nothing to
            // refuse, so DoModal() returns IDOK and the message count stays at 1.
            QTest::keyClick(pEmpty, Qt::Key_Return);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_strOriginalPath, *c.original ? c.original : "/x");
        EXPECT_EQ(dlg.m_strNewPath, *c.newPath ? c.newPath : "/x");
        EXPECT_EQ(ui.messages.size(), 1u);
    }
}

} // namespace

// A handler that meets a failure nobody expected ends its command with one
// message naming it, not the program: the window, the document and its
// unsaved edit stay, and the next command works.
TEST_F(AppTest, AFailureNoHandlerExpectedEndsTheCommandNotTheProgram)
{
    TempDir dir;
    const std::string path = SavePhotoDocument(dir, 2);
    ASSERT_TRUE(Start({ QString::fromStdString(path) }));
    ActiveDoc()->SetPictureCaption(0, "typed, not saved");
    ASSERT_TRUE(ActiveDoc()->IsModified());
    {
        // The hook stands in for file operations while the scope lasts: an open throws, and the
        // others get 0 and go on. A logic_error is thrown so that the failure is not one that file
        // handling would expect. The braces end the fault before the second run.
        const FaultHookScope strike([](CFile::Op op, const std::string&) -> int {
            if (op == CFile::Op::open)
                throw std::logic_error("the fault of a test");
            return 0;
        });
        Command(ID_FILE_PRODUCE_HTML);
    }
    ASSERT_EQ(ui->messages.size(), 1u);
    // The message gives the command's name without its menu ampersand, followed by the text of the
    // exception.
    EXPECT_EQ(ui->messages[0].text, "The command \"Publish\" could not be completed: the fault of a test");
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_TRUE(ActiveDoc()->IsModified());
    EXPECT_EQ(ActiveDoc()->GetPictureCaption(0), "typed, not saved");

    ui->messages.clear();
    // The same command now runs through to its pages. The thumbnails that are missing here are
    // reported through the message lists, so the plain messages have to stay empty.
    Command(ID_FILE_PRODUCE_HTML);
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "site/index.html"));
}
