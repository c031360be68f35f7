#include "AppHarness.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>

// A document window's form in the windows people have: every control of it
// inside the window and none cut off, and no scroll bar. The test
// registration in CMakeLists.txt gives the offscreen platform each suite's
// screen and scale.
namespace {

QRect GlobalRect(const QWidget& widget) { return { widget.mapToGlobal(QPoint(0, 0)), widget.size() }; }

std::string Text(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
           std::to_string(rect.height());
}

void ExpectWholeFormShown(CLumigroveView& view, const std::string& what)
{
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible()) << what;
    EXPECT_FALSE(view.verticalScrollBar()->isVisible()) << what;
    const QRect shown = GlobalRect(*view.viewport());
    EXPECT_TRUE(GlobalRect(*view.window()).contains(shown)) << what << ": view " << Text(shown);
    // The list and the caption row are never given up; the preview may be.
    QWidgetList controls = { view.FileList(), view.CaptionField() };
    for (QGroupBox* pGroup : view.Form()->findChildren<QGroupBox*>())
        if (pGroup->title() != QLatin1String("Image"))
            controls << pGroup;
    for (QWidget* pControl : controls) {
        const std::string control = what + " " + pControl->metaObject()->className() + " " +
                                    pControl->objectName().toStdString();
        EXPECT_TRUE(pControl->isVisible()) << control;
        EXPECT_TRUE(shown.contains(GlobalRect(*pControl))) << control << ": " << Text(GlobalRect(*pControl))
                                                           << " outside " << Text(shown);
    }
    // A caption field shorter than its text would be cut.
    EXPECT_GE(view.CaptionField()->height(), view.CaptionField()->minimumSizeHint().height()) << what;
    EXPECT_GE(view.FileList()->height(), view.FileList()->fontMetrics().height() * 2) << what;
    const QRect picture = GlobalRect(*view.PictureFrame());
    if (!picture.isEmpty() && view.PictureFrame()->isVisible()) {
        EXPECT_TRUE(shown.contains(picture)) << what << " preview " << Text(picture);
    }
}

class DocumentWindowOnASmallScreen : public AppHarness
{
protected:
    void SetUp() override
    {
        AppHarness::SetUp();
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        ASSERT_EQ(pScreen->geometry(), QRect(0, 0, 640, 360)) << "run under ctest, which sets up the screen";
        ASSERT_EQ(pScreen->devicePixelRatio(), 2.0);
    }
};

class DocumentWindowOnALaptopScreen : public AppHarness
{
protected:
    void SetUp() override
    {
        AppHarness::SetUp();
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        ASSERT_EQ(pScreen->geometry(), QRect(0, 0, 1280, 800)) << "run under ctest, which sets up the screen";
        ASSERT_EQ(pScreen->devicePixelRatio(), 1.0);
    }
};

// At twice the scale a maximized main window leaves the document about 250
// points of height under the menu, the toolbar and the status bar.
TEST_F(DocumentWindowOnASmallScreen, AMaximizedWindowShowsTheWholeForm)
{
    ASSERT_TRUE(Start());
    Frame()->showMaximized();
    ActiveChild()->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    Settle();
    CLumigroveView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_LT(view->viewport()->height(), 300);
    ExpectWholeFormShown(*view, "maximized at 2x");
}

// Tiled or restored document windows of 700x450, and smaller, with the
// splitter moved all the way towards either side.
TEST_F(DocumentWindowOnALaptopScreen, ARestoredWindowShowsTheWholeForm)
{
    ASSERT_TRUE(Start());
    Frame()->resize(1200, 760);
    Frame()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    const struct {
        const char* what;
        QSize window;
        int splitterAt; // -1: where it starts
    } cases[] = {
        { "700x450", { 700, 450 }, -1 },
        { "700x450, splitter far right", { 700, 450 }, 10'000 },
        { "700x450, splitter far left", { 700, 450 }, 0 },
        { "480x300", { 480, 300 }, -1 },
    };
    for (const auto& c : cases) {
        ActiveChild()->showNormal();
        ActiveChild()->resize(c.window);
        Settle();
        CLumigroveView* view = ActiveView();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(ActiveChild()->size(), c.window) << c.what;
        if (c.splitterAt >= 0) {
            const int total = view->Splitter()->width();
            view->Splitter()->setSizes({ c.splitterAt, total - c.splitterAt });
            Settle();
        }
        ExpectWholeFormShown(*view, c.what);
    }
}

} // namespace
