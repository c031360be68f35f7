#include "app/AboutDlg.h"
#include "LumigroveVersion.h"
#include "app/ChangePathDlg.h"
#include "view/ExportSiteDlg.h"
#include "view/FileInfoDlg.h"
#include "framework/qt/QtUiServices.h"
#include "RecordingUi.h"
#include "TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Every dialog of the program on the screen each suite is written for; the
// test registration in CMakeLists.txt gives the offscreen platform that
// screen and scale.
namespace {

QRect GlobalRect(const QWidget& widget) { return { widget.mapToGlobal(QPoint(0, 0)), widget.size() }; }

std::string Text(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The whole window, frame and all, on the screen.
void ExpectOnScreen(const QWidget& window, const std::string& what)
{
    EXPECT_TRUE(Available().contains(window.frameGeometry()))
        << what << ": frame " << Text(window.frameGeometry()) << " on " << Text(Available());
}

// A button the user can see and press: inside its window's client area and
// on the screen.
void ExpectPressable(const QWidget& button, const std::string& what)
{
    const QRect rect = GlobalRect(button);
    EXPECT_TRUE(button.isVisible()) << what;
    EXPECT_TRUE(GlobalRect(*button.window()).contains(rect)) << what << ": " << Text(rect) << " outside "
                                                            << Text(GlobalRect(*button.window()));
    EXPECT_TRUE(Available().contains(rect)) << what << ": " << Text(rect);
}

struct TemplateDialog
{
    const char* name;
    std::function<std::unique_ptr<CDialog>(QWidget*)> make;
};

const TemplateDialog kTemplateDialogs[] = {
    { "File Information", [](QWidget* pParent) { return std::make_unique<CFileInfoDlg>(pParent); } },
    { "Change Path", [](QWidget* pParent) { return std::make_unique<CChangePathDlg>(pParent); } },
    { "Export Site", [](QWidget* pParent) { return std::make_unique<CExportSiteDlg>(pParent); } },
    { "About", [](QWidget* pParent) { return std::make_unique<CAboutDlg>(pParent); } },
};

QList<QPushButton*> OkAndCancel(const QWidget& dlg)
{
    QList<QPushButton*> buttons;
    for (QPushButton* pButton : dlg.findChildren<QPushButton*>())
        if (pButton->text() == QLatin1String("OK") || pButton->text() == QLatin1String("Cancel"))
            buttons << pButton;
    return buttons;
}

// The controls of a template: the widgets on its page.
QWidgetList Controls(const CDialog& dlg)
{
    return dlg.ScrollArea()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// A window shown over, or without, a main window in the screen's top left
// corner: centred over it a large dialog would start above and left of the
// screen.
struct Owner
{
    const char* name;
    bool bParent;
};
const Owner kOwners[] = { { "over a main window", true }, { "on its own", false } };

QMainWindow* CornerWindow(QMainWindow& window)
{
    window.setGeometry(0, 0, 200, 120);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return &window;
}

// Runs open, which shows one more dialog and returns once it closes; once
// the dialog is up, inspects it and, if still open, closes it with Escape's
// meaning.
void WhileOpen(const std::function<void()>& open, const std::function<void(QDialog&)>& inspect)
{
    QWidgetList shownBefore;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible())
            shownBefore << pWidget;
    bool bSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pDialog = qobject_cast<QDialog*>(pWidget);
            if (bSeen || !pDialog || shownBefore.contains(pDialog) || !pDialog->isVisible() ||
                !pDialog->windowHandle()->isExposed())
                continue;
            bSeen = true;
            inspect(*pDialog);
            if (pDialog->isVisible())
                pDialog->reject();
            return;
        }
    });
    poll.start(20);
    open();
    EXPECT_TRUE(bSeen);
}

// Qt's dialogs keep their buttons in button boxes.
void ExpectButtonsPressable(const QDialog& dialog, const std::string& what)
{
    const QList<QDialogButtonBox*> boxes = dialog.findChildren<QDialogButtonBox*>();
    ASSERT_FALSE(boxes.isEmpty()) << what;
    for (const QDialogButtonBox* pBox : boxes)
        for (const QAbstractButton* pButton : pBox->buttons())
            if (!pButton->isHidden())
                ExpectPressable(*pButton, what + " " + pButton->text().toStdString());
}

class DialogsOnASmallScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 1280x720 pixels at twice the scale.
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        ASSERT_EQ(pScreen->geometry(), QRect(0, 0, 640, 360)) << "run under ctest, which sets up the screen";
        ASSERT_EQ(pScreen->devicePixelRatio(), 2.0);
    }
};

class DialogsOnALargeScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        ASSERT_EQ(pScreen->geometry(), QRect(0, 0, 2560, 1440)) << "run under ctest, which sets up the screen";
        ASSERT_EQ(pScreen->devicePixelRatio(), 1.0);
    }
};

// Held to the screen, the page scrolls: every control of the template can
// be brought into view, OK and Cancel included.
TEST_F(DialogsOnASmallScreen, TemplateDialogsStayOnTheScreenAndScrollToEachControl)
{
    for (const Owner& owner : kOwners) {
        for (const TemplateDialog& d : kTemplateDialogs) {
            const std::string what = std::string(d.name) + " " + owner.name;
            QMainWindow main;
            const std::unique_ptr<CDialog> dlg = d.make(owner.bParent ? CornerWindow(main) : nullptr);
            dlg->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << what;
            ExpectOnScreen(*dlg, what);
            const QSize page = dlg->TemplateSize();
            // Only a template too large for the screen shrinks, and then only
            // as far as the screen makes it.
            EXPECT_EQ(dlg->height() < page.height(), page.height() > Available().height()) << what;
            EXPECT_EQ(dlg->width() < page.width(), page.width() > Available().width()) << what;

            ASSERT_GE(OkAndCancel(*dlg).size(), 1) << what;
            const QWidgetList controls = Controls(*dlg);
            ASSERT_GE(controls.size(), 3) << what;
            for (QPushButton* pButton : OkAndCancel(*dlg))
                EXPECT_TRUE(controls.contains(pButton)) << what;
            QWidget* pViewport = dlg->ScrollArea()->viewport();
            for (QWidget* pControl : controls) {
                dlg->ScrollArea()->ensureWidgetVisible(pControl, 0, 0);
                const std::string control = what + " " + pControl->metaObject()->className() + " " +
                                            pControl->objectName().toStdString();
                EXPECT_TRUE(GlobalRect(*pViewport).contains(GlobalRect(*pControl)))
                    << control << ": " << Text(GlobalRect(*pControl)) << " outside " << Text(GlobalRect(*pViewport));
                EXPECT_TRUE(GlobalRect(*dlg).contains(GlobalRect(*pViewport))) << control;
            }
        }
    }
}

// From the first field, Tab reaches OK, and the page follows the focus.
TEST_F(DialogsOnASmallScreen, TabScrollsTheFileInformationDialogToOk)
{
    RecordingUi ui;
    CFileInfoDlg dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* pFirst = dlg.findChild<QWidget*>(QStringLiteral("Edit1007"));
    auto* pOk = dlg.findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_TRUE(pFirst && pOk);
    pFirst->setFocus();
    for (int i = 0; i < 30 && QApplication::focusWidget() != pOk; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pOk);
    EXPECT_GT(dlg.ScrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(GlobalRect(*dlg.ScrollArea()->viewport()).contains(GlobalRect(*pOk))) << Text(GlobalRect(*pOk));
    QTest::keyClick(pOk, Qt::Key_Space);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// A message too long for a message box scrolls in a window of its own,
// whose buttons answer as the box's would.
TEST_F(DialogsOnASmallScreen, MessagesStayOnTheScreenAndAnswer)
{
    CQtUiServices services(QStringLiteral("Lumigrove"));
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("/home/ann/galleries/summer-by-the-sea/photos/day-%1/IMG_%1.jpg could not be read.").arg(i);
    const std::string longText = lines.join(QLatin1Char('\n')).toStdString();
    std::vector<std::string> items;
    for (const QString& line : lines)
        items.push_back(line.toStdString());

    const struct {
        const char* what;
        std::function<int()> run;
        bool bMessageBox; // Qt's own message box
        QDialogButtonBox::StandardButton press; // NoButton: closed with Escape
        int expected;
    } cases[] = {
        { "short message", [&] { return services.MessageBox("The document has no pictures to make thumbnails of.", MB_ICONINFORMATION); },
          true, QDialogButtonBox::Ok, IDOK },
        { "long question, No", [&] { return services.MessageBox(longText, MB_YESNOCANCEL); }, false, QDialogButtonBox::No, IDNO },
        { "long question, Escape", [&] { return services.MessageBox(longText, MB_YESNOCANCEL); }, false, QDialogButtonBox::NoButton, IDCANCEL },
        { "long yes/no, Escape", [&] { return services.MessageBox(longText, MB_YESNO); }, false, QDialogButtonBox::NoButton, IDNO },
        { "long OK/Cancel, OK", [&] { return services.MessageBox(longText, MB_OKCANCEL); }, false, QDialogButtonBox::Ok, IDOK },
        { "list with a long text, Yes", [&] { return services.MessageList(longText, items, MB_YESNO); }, false, QDialogButtonBox::Yes, IDYES },
        { "list, OK", [&] { return services.MessageList("Some pages will show a missing image:", items, MB_ICONEXCLAMATION); },
          false, QDialogButtonBox::Ok, IDOK },
    };
    for (const auto& c : cases) {
        int result = -1;
        WhileOpen([&] { result = c.run(); },
                  [&](QDialog& dialog) {
                      ExpectOnScreen(dialog, c.what);
                      EXPECT_EQ(qobject_cast<QMessageBox*>(&dialog) != nullptr, c.bMessageBox) << c.what;
                      ExpectButtonsPressable(dialog, c.what);
                      if (!c.bMessageBox) {
                          // Nothing of the text is lost: what does not fit scrolls.
                          auto* pPane = dialog.findChild<QPlainTextEdit*>();
                          ASSERT_NE(pPane, nullptr) << c.what;
                          EXPECT_TRUE(pPane->verticalScrollBar()->isVisible()) << c.what;
                          QString shown = pPane->toPlainText();
                          for (const QLabel* pLabel : dialog.findChildren<QLabel*>())
                              shown += pLabel->text();
                          for (const QString& line : lines)
                              EXPECT_TRUE(shown.contains(line)) << c.what;
                      }
                      if (c.press != QDialogButtonBox::NoButton)
                          dialog.findChild<QDialogButtonBox*>()->button(c.press)->click();
                      else
                          QTest::keyClick(&dialog, Qt::Key_Escape);
                  });
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

TEST_F(DialogsOnASmallScreen, FileAndProgressDialogsStayOnTheScreen)
{
    CQtUiServices services(QStringLiteral("Lumigrove"));
    IUiServices* pPrevious = SetUiServices(&services);
    TempDir dir;
    FileDialogRequest open;
    open.bOpenFileDialog = true;
    open.flags = OFN_FILEMUSTEXIST;
    open.filter = "Lumigr Files (*.lgf)|*.lgf|All Files (*.*)|*.*||";
    open.initialFileName = dir / "trip.lgf";
    FileDialogRequest save = open;
    save.bOpenFileDialog = false;
    save.flags = OFN_OVERWRITEPROMPT;
    // The starter style's folder dialog opens over the File Information dialog.
    CFileInfoDlg info;
    info.m_strHtmlFile = dir / "index.html";
    info.UpdateData(false);
    info.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));

    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        { "open dialog", [&] { services.FileDialog(open); } },
        { "save dialog", [&] { services.FileDialog(save); } },
        { "starter style folder", [&] { info.findChild<QPushButton*>(QStringLiteral("Button1021"))->click(); } },
        { "progress", [&] {
              ProgressTask task;
              task.total = 10;
              // Until the dialog has been looked at and cancelled.
              services.RunWithProgress("Making thumbnails...", task, [&] {
                  for (int i = 0; i < 1000 && !task.cancel; ++i)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
              });
          } },
    };
    for (const auto& c : cases)
        WhileOpen(c.run, [&](QDialog& dialog) {
            ExpectOnScreen(dialog, c.what);
            if (qobject_cast<QProgressDialog*>(&dialog)) {
                auto* pCancel = dialog.findChild<QPushButton*>();
                ASSERT_NE(pCancel, nullptr);
                ExpectPressable(*pCancel, c.what);
                pCancel->click();
            } else
                ExpectButtonsPressable(dialog, c.what);
        });
    SetUiServices(pPrevious);
}

// Where the screen has room a dialog opens at its template's size and is
// never made smaller.
TEST_F(DialogsOnALargeScreen, TemplateDialogsKeepTheirTemplateSize)
{
    for (const Owner& owner : kOwners) {
        for (const TemplateDialog& d : kTemplateDialogs) {
            const std::string what = std::string(d.name) + " " + owner.name;
            QMainWindow main;
            const std::unique_ptr<CDialog> dlg = d.make(owner.bParent ? CornerWindow(main) : nullptr);
            dlg->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << what;
            ExpectOnScreen(*dlg, what);
            EXPECT_EQ(dlg->size(), dlg->TemplateSize()) << what;
            EXPECT_EQ(dlg->minimumSize(), dlg->TemplateSize()) << what;
            EXPECT_EQ(dlg->ScrollArea()->viewport()->size(), dlg->TemplateSize()) << what;
            EXPECT_FALSE(dlg->ScrollArea()->verticalScrollBar()->isVisible()) << what;
            EXPECT_FALSE(dlg->ScrollArea()->horizontalScrollBar()->isVisible()) << what;
        }
    }
}

// A dialog made larger gives the room to its wide fields and to the
// introduction; the rest keep their places at the template's edges.
TEST_F(DialogsOnALargeScreen, AGrownDialogWidensItsFields)
{
    RecordingUi ui;
    const int dx = 120;
    const int dy = 80;
    const struct {
        const char* dialog;
        QSize grows; // when asked to grow by dx, dy
        const char* control;
        QMargins change; // of the control's rectangle: left, top, right, bottom
    } cases[] = {
        { "File Information", { dx, dy }, "Edit1007", { 0, 0, dx, 0 } },
        { "File Information", { dx, dy }, "Button1008", { -dx, 0, dx, 0 } },
        { "File Information", { dx, dy }, "Edit1011", { 0, 0, dx, 0 } },
        { "File Information", { dx, dy }, "Edit1012", { 0, 0, dx, dy } },
        { "File Information", { dx, dy }, "Button1", { 0, -dy, 0, dy } },
        { "File Information", { dx, dy }, "Button1021", { 0, -dy, 0, dy } },
        // Nothing in it takes more lines: it grows in width alone.
        { "Change Path", { dx, 0 }, "NewPath", { 0, 0, dx, 0 } },
        { "Export Site", { dx, 0 }, "Folder", { 0, 0, dx, 0 } },
        { "Export Site", { dx, 0 }, "Browse", { -dx, 0, dx, 0 } },
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.dialog) + " " + c.control;
        const auto d = std::find_if(std::begin(kTemplateDialogs), std::end(kTemplateDialogs),
                                    [&](const TemplateDialog& t) { return std::string(t.name) == c.dialog; });
        const std::unique_ptr<CDialog> dlg = d->make(nullptr);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << what;
        auto* pControl = dlg->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(pControl, nullptr) << what;
        const QRect before = pControl->geometry();

        dlg->resize(dlg->TemplateSize() + QSize(dx, dy));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->ScrollArea()->widget()->size() == dlg->TemplateSize() + c.grows; }))
            << what;
        EXPECT_EQ(pControl->geometry(), before.marginsAdded(c.change)) << what;

        dlg->resize(dlg->TemplateSize());
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->ScrollArea()->widget()->size() == dlg->TemplateSize(); })) << what;
        EXPECT_EQ(pControl->geometry(), before) << what;
    }
}

// The About box ties the written version line to the release and names the
// libraries as they run, in full.
TEST_F(DialogsOnALargeScreen, TheAboutBoxNamesTheReleaseAndTheLibrariesInUse)
{
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const auto* pVersion = dlg.findChild<QLabel*>(QStringLiteral("Version"));
    const auto* pRelease = dlg.findChild<QLabel*>(QStringLiteral("Release"));
    ASSERT_TRUE(pVersion && pRelease);
    EXPECT_EQ(pVersion->text(), QStringLiteral("Lumigrove Version 1-11"));
    const QRegularExpression expected(QStringLiteral("^Release %1 \\(libvips \\d+\\.\\d+\\.\\d+, Qt %2\\)$")
                                          .arg(QRegularExpression::escape(QString::fromLatin1(kLumigroveVersion)),
                                               QRegularExpression::escape(QString::fromLatin1(qVersion()))));
    EXPECT_TRUE(expected.match(pRelease->text()).hasMatch()) << pRelease->text().toStdString();
    EXPECT_GE(pRelease->width(), pRelease->sizeHint().width()) << "the line is cut";
    EXPECT_TRUE(GlobalRect(dlg).contains(GlobalRect(*pRelease)));
}

} // namespace
