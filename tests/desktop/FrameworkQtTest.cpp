/*
 * Checks the Qt side of the framework layer: the recent file list's texts and order, the dialog
 * filters, the message and progress windows, the status message and dialog units. The list, filter
 * and unit tests compare results with expected values. The tests of modal windows have to act
 * while a call is blocking, so they start a timer first; it fires in the event loop that runs
 * inside the call, inspects or clicks the window, and so lets the call return.
 */
#include "framework/qt/DialogUnits.h"
#include "framework/qt/QtUiServices.h"
#include "framework/qt/RecentFileList.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>
#include <utility>

namespace {

TEST(RecentFileListTest, AbbreviatesToTheDisplayLengthKeepingTheName)
{
    // The limit is 30 characters, and whole folders give way from the left. The second path keeps
    // 2026 and summer at 25 characters, as galleries would make it 35; the third loses its last
    // folder because /.../summer-by-the-sea/trip.lgf is 31. The fifth comes out at exactly 30, so
    // the limit is inclusive. The fourth name alone is 36 and still stays whole.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        { "/home/me/trip.lgf", "/home/me/trip.lgf" },
        { "/home/me/galleries/2026/summer/trip.lgf", "/.../2026/summer/trip.lgf" },
        { "/home/me/galleries/2026/summer-by-the-sea/trip.lgf", "/.../trip.lgf" },
        { "/home/a-very-long-document-name-indeed.lgf", "a-very-long-document-name-indeed.lgf" },
        { "relative/folder/and/more/trip-to-the-coast.lgf", ".../more/trip-to-the-coast.lgf" },
    };
    for (const auto& c : cases) {
        const QString shown = CRecentFileList::AbbreviateName(QString::fromUtf8(c.path), 30);
        EXPECT_EQ(shown.toStdString(), c.expected) << c.path;
    }
}

TEST(RecentFileListTest, MenuTextsAreNumberedWithMnemonics)
{
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%1"), 4, 30);
    // The ampersand in this name has to come back doubled, because Qt reads a single one in a menu
    // text as the mark of a shortcut letter.
    list.Add(QStringLiteral("/data/a&b.lgf"));
    list.Add(QStringLiteral("/data/trip.lgf"));
    EXPECT_EQ(list.MenuText(0, QString()), "&1 /data/trip.lgf");
    EXPECT_EQ(list.MenuText(1, QString()), "&2 /data/a&&b.lgf");
    // A file in the current folder is shown by its name.
    EXPECT_EQ(list.MenuText(0, QStringLiteral("/data")), "&1 trip.lgf");
}

TEST(RecentFileListTest, HoldsAtMostItsSizeNewestFirst)
{
    CRecentFileList list(QStringLiteral("Recent File List"), QStringLiteral("File%1"), 4, 30);
    for (const char* path : { "/d/1.lgf", "/d/2.lgf", "/d/3.lgf", "/d/4.lgf", "/d/5.lgf", "/d/3.lgf" })
        list.Add(QString::fromUtf8(path));
    // The fifth path pushes /d/1.lgf out of the four places; adding /d/3.lgf again moves it to the
    // front instead of listing it twice.
    EXPECT_EQ(list.Paths(), QStringList({ "/d/3.lgf", "/d/5.lgf", "/d/4.lgf", "/d/2.lgf" }));
}

TEST(QtUiServicesTest, FiltersCarryTheirPatternsInTheFormQtReads)
{
    // The input is label and pattern pairs split by bars. Qt wants one text per filter with its
    // patterns in brackets, separated by spaces, and *.* turns into * so that names without a dot
    // match too.
    EXPECT_EQ(CQtUiServices::NameFilters("Lumigr Files (*.lgf)|*.lgf|All Files (*.*)|*.*||"),
        QStringList({ "Lumigr Files (*.lgf)", "All Files (*)" }));
    EXPECT_EQ(CQtUiServices::NameFilters("JPEG Files (*.jpg;*.jpeg)|*.jpg; *.jpeg|All Files (*.*)|*.*||"),
        QStringList({ "JPEG Files (*.jpg *.jpeg)", "All Files (*)" }));
    EXPECT_EQ(CQtUiServices::NameFilters("Style Sheets|*.css||"), QStringList({ "Style Sheets (*.css)" }));
}

// Many messages go into one window the user can resize and scroll; without
// items it is an ordinary message box.
TEST(QtUiServicesTest, MessageListShowsEveryItemInOneResizableWindow)
{
    CQtUiServices services(QStringLiteral("Lumigrove"));
    QString title, shownItems;
    bool grip = false;
    bool plainBox = false;
    auto inspect = [&] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal)
            return;
        title = pModal->windowTitle();
        if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
            grip = pDialog->isSizeGripEnabled();
            plainBox = qobject_cast<QMessageBox*>(pDialog) != nullptr;
            if (auto* pItems = pDialog->findChild<QPlainTextEdit*>(QString::fromLatin1(CQtUiServices::kMessageListItemsName)))
                shownItems = pItems->toPlainText();
            pDialog->accept();
        }
    };

    // Queued before the call, because MessageList does not return until the window is closed;
    // inspect reads the window and then accepts it.
    QTimer::singleShot(0, inspect);
    EXPECT_EQ(services.MessageList("Published 2 pages.", { "First\nproblem", "Second problem" }, MB_ICONEXCLAMATION),
              IDOK);
    EXPECT_EQ(title, "Lumigrove");
    EXPECT_TRUE(grip);
    EXPECT_FALSE(plainBox);
    EXPECT_EQ(shownItems, "First\nproblem\n\nSecond problem");

    // The plain box has no item field, so inspect would leave the text of the first window in
    // place if it were not cleared here.
    shownItems.clear();
    QTimer::singleShot(0, inspect);
    EXPECT_EQ(services.MessageList("Just this.", {}, MB_OK), IDOK);
    EXPECT_TRUE(plainBox);
    EXPECT_TRUE(shownItems.isEmpty());

    // A question keeps its Yes and No without items too, and either answer
    // comes back.
    for (const auto& [button, answer] : { std::pair { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO } }) {
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding directly.
        QTimer::singleShot(0, [button = button] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox) {
                ADD_FAILURE() << "no message box";
                return;
            }
            if (QAbstractButton* pButton = pBox->button(button))
                pButton->click();
            else {
                ADD_FAILURE() << "no button " << button;
                pBox->reject();
            }
        });
        EXPECT_EQ(services.MessageList("Open it?", {}, MB_YESNO | MB_ICONQUESTION), answer);
    }
}

TEST(QtUiServicesTest, StatusMessageGoesToTheVisibleMainWindow)
{
    CQtUiServices services(QStringLiteral("Lumigrove"));
    QMainWindow window;
    window.show();
    services.StatusMessage("Published 3 pages (0 unchanged) to /site/index.html");
    EXPECT_EQ(window.statusBar()->currentMessage(), "Published 3 pages (0 unchanged) to /site/index.html");
}

// Long work runs on a thread of its own while a progress dialog shows;
// Cancel asks the work to stop, and the call returns once it has.
TEST(QtUiServicesTest, RunWithProgressWorksOffTheWindowThreadAndCancels)
{
    CQtUiServices services(QStringLiteral("Lumigrove"));
    QMainWindow window;
    window.show();
    ProgressTask task;
    task.total = 1000;
    std::thread::id workThread;
    bool sawDialog = false;
    // Once the dialog is up, press its Cancel button as a user would.
    QTimer press;
    // The timer repeats, so a tick that finds no visible dialog yet just waits for the next one.
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* pDialog = window.findChild<QProgressDialog*>(QString::fromLatin1(CQtUiServices::kProgressDialogName));
        if (!pDialog || !pDialog->isVisible())
            return;
        sawDialog = true;
        if (auto* pCancel = pDialog->findChild<QPushButton*>())
            pCancel->click();
    });
    press.start(20);
    services.RunWithProgress("Working...", task, [&] {
        workThread = std::this_thread::get_id();
        // Left alone, the loop takes at least 5 seconds and ends with done at 999; a value below
        // that shows that the cancel flag cut it short.
        for (int i = 0; i < 1000 && !task.cancel; ++i) {
            task.done = i;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    press.stop();
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(task.cancel);
    EXPECT_LT(task.done, 999);

    // What the work throws reaches the caller.
    ProgressTask failing;
    // The exception starts in the work and has to be carried over to the calling thread, where
    // EXPECT_THROW can catch it.
    EXPECT_THROW(services.RunWithProgress("Failing...", failing, [] { throw std::bad_alloc(); }), std::bad_alloc);
}

TEST(DialogUnitsTest, ScaleWithTheFontAndRoundToNearest)
{
    QFont font;
    font.setPixelSize(13);
    const CDialogUnits units(font);
    ASSERT_GT(units.BaseX(), 0);
    EXPECT_EQ(units.X(4), units.BaseX());
    EXPECT_EQ(units.Y(8), units.BaseY());
    // Adding half the divisor before dividing rounds to nearest: with a BaseX of 7, (14 + 2) / 4
    // gives 4, where 14 / 4 would give 3.
    EXPECT_EQ(units.X(2), (2 * units.BaseX() + 2) / 4);
    QFont bigger = font;
    bigger.setPixelSize(26);
    EXPECT_GT(CDialogUnits(bigger).X(100), units.X(100));
}

} // namespace
