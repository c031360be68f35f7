/*
 * Tests the picture list's two forms, thumbnails and compact, in the running program. The first
 * test writes real JPEGs whose colours and file times tell which source a thumbnail came from,
 * then reads the pixels of the painted list. Painting is what requests thumbnails, so the order is
 * grab, wait for the cache, grab again. The second test switches the form by command and checks
 * both windows and a restart.
 */
#include "AppHarness.h"
#include "TempDir.h"
#include "view/PictureListDelegate.h"
#include "view/PictureListModel.h"
#include "view/ThumbnailCache.h"

#include <QDateTime>
#include <QFile>
#include <QImageWriter>
#include <QListView>
#include <QStatusBar>

#include <fstream>

namespace {

// Writes a 400 x 300 JPEG of one colour and returns its path. The time is set after the writing,
// which would otherwise stamp the file with the present moment. The checks are EXPECT because
// ASSERT only works in functions that return void.
std::string WriteJpeg(const std::string& path, QColor colour, const QDateTime& modified)
{
    QImage image(QSize(400, 300), QImage::Format_RGB32);
    image.fill(colour);
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    return path;
}

// Compares with slack, since JPEG compression shifts colours a little. The test's blue and green
// differ by 140 and 180 in two channels, so they cannot be confused.
bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

using PictureListTest = AppHarness;

// A fresh tn_ is shown as it is, without decoding the picture; a stale one
// is passed over for the picture; a missing and an unreadable file are
// marked. Everything is read off the window thread.
TEST_F(PictureListTest, ThumbnailsComeFromFreshTnFilesOrThePictureAndBadFilesAreMarked)
{
    TempDir dir;
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    const QDateTime later = QDateTime::currentDateTime();
    const QColor blue(30, 60, 220), red(220, 30, 30), green(30, 200, 40);
    const std::string fresh = WriteJpeg(dir / "fresh.jpg", blue, earlier);
    WriteJpeg(dir / "tn_fresh.jpg", red, later);
    const std::string stale = WriteJpeg(dir / "stale.jpg", blue, later);
    WriteJpeg(dir / "tn_stale.jpg", green, earlier);
    const std::string missing = dir / "missing.jpg";
    const std::string unreadable = dir / "unreadable.jpg";
    std::ofstream(unreadable) << "not a picture";

    ASSERT_TRUE(Start());
    CThumbnailCache& cache = CThumbnailCache::Instance();
    cache.Clear();
    // The cache is a single instance for the process, so its counters are compared as differences
    // from here.
    const int decodes = cache.PictureDecodes();
    const int reads = cache.ThumbnailReads();
    for (const std::string& path : { fresh, stale, missing, unreadable })
        ActiveDoc()->AddPicture(path);
    CLumigroveView* view = ActiveView();
    ASSERT_FALSE(view->IsCompactList()) << "thumbnails are the default";
    QListView* list = view->FileList();
    Settle();
    list->viewport()->grab(); // the first paint asks for them
    cache.WaitForIdle();
    const QImage shown = list->viewport()->grab().toImage();

    EXPECT_EQ(cache.PictureDecodes() - decodes, 2) << "the stale and the unreadable one, never the fresh one";
    EXPECT_EQ(cache.ThumbnailReads() - reads, 1);

    struct Case
    {
        const char* name;
        QColor colour; // the middle of the thumbnail box
        bool bMarked;
    };
    const Case cases[] = {
        { "fresh tn_", red, false },
        { "stale tn_", blue, false },
        { "missing", QColor(), true },
        { "unreadable", QColor(), true },
    };
    const int side = CPictureListDelegate::kThumbnailSide;
    for (int row = 0; row < 4; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.name);
        const QModelIndex index = list->model()->index(row, 0);
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString().toStdString(), ActiveDoc()->GetPictureFileName(row));
        const QRect rect = list->visualRect(index);
        const QRect box(rect.left() + 4, rect.top() + (rect.height() - side) / 2, side, side);
        const qreal dpr = shown.devicePixelRatio();
        // A grab is stored in device pixels: at a ratio of 2 the point (10, 20) is read at (20,
        // 40).
        const auto pixel = [&](QPoint p) { return shown.pixelColor((QPointF(p) * dpr).toPoint()); };
        if (c.colour.isValid()) {
            EXPECT_TRUE(Near(pixel(box.center()), c.colour)) << pixel(box.center()).name().toStdString();
        }
        // The mark: a red disc at the box's upper right corner.
        const int disc = std::max(16, list->fontMetrics().height());
        // The point lies 4 pixels inside the disc's left edge at half its height. The fresh
        // thumbnail's red (220, 30, 30) would itself pass as the disc's (200, 30, 30), so the
        // check needs a spot that picture leaves free.
        const QPoint inDisc(box.right() - 2 - disc + 4, box.top() + 2 + disc / 2);
        EXPECT_EQ(Near(pixel(inDisc), QColor(200, 30, 30)), c.bMarked) << pixel(inDisc).name().toStdString();
    }
    // Selecting an entry puts its whole path in the status bar.
    view->SetSelectedRows({ 2 });
    view->OnSelchangeFileList();
    EXPECT_EQ(Frame()->StatusBar()->currentMessage().toStdString(), missing);
}

// The compact list is chosen for every window at once and remembered; both
// forms list the same entries.
TEST_F(PictureListTest, TheCompactListIsForEveryWindowAndRemembered)
{
    ASSERT_TRUE(Start());
    ActiveDoc()->AddPicture("/photos/b.jpg");
    CLumigroveView* first = ActiveView();
    Command(ID_WINDOW_NEW);
    CLumigroveView* second = ActiveView();
    const QStringList entries = Entries(second->FileList());
    // The row height with thumbnails, measured before the switch to compare with afterwards.
    const int tall = second->FileList()->visualRect(second->FileList()->model()->index(0, 0)).height();
    EXPECT_TRUE(Enabled(ID_VIEW_COMPACT_LIST));
    EXPECT_FALSE(Frame()->CommandAction(ID_VIEW_COMPACT_LIST)->isChecked());

    Command(ID_VIEW_COMPACT_LIST);
    EXPECT_TRUE(first->IsCompactList());
    EXPECT_TRUE(second->IsCompactList());
    EXPECT_TRUE(Frame()->CommandAction(ID_VIEW_COMPACT_LIST)->isChecked());
    EXPECT_EQ(Entries(second->FileList()), entries);
    EXPECT_LT(second->FileList()->visualRect(second->FileList()->model()->index(0, 0)).height(), tall / 2);

    // A restart shows that the choice outlives the program run and not just its windows.
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(ActiveView()->IsCompactList());
    Command(ID_VIEW_COMPACT_LIST);
    EXPECT_FALSE(ActiveView()->IsCompactList());
}

} // namespace
