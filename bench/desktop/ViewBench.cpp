#include "view/DocumentHistory.h"
#include "doc/LumigroveDoc.h"
#include "view/LumigroveView.h"
#include "view/PictureListDelegate.h"
#include "view/PictureListModel.h"
#include "view/PreviewPicture.h"
#include "view/ThumbnailCache.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "doc/UpdateHint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <malloc.h>
#include <time.h>

namespace {

// The calling thread's own CPU time: on a busy machine the wall time also
// counts waiting for a core.
double ThreadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One 24-megapixel photograph for the whole run, with enough detail that
// the JPEG is a realistic size.
const std::string& LargeJpeg()
{
    static TempDir dir;
    static const std::string path = [] {
        const std::string file = dir / "large.jpg";
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 6000, 4000);
        sky.setColorAt(0, QColor(20, 60, 140));
        sky.setColorAt(1, QColor(240, 180, 90));
        painter.fillRect(image.rect(), sky);
        for (int i = 0; i < 4000; ++i) {
            painter.setPen(QColor::fromHsv((i * 37) % 360, 160, 200));
            painter.drawLine((i * 7919) % 6000, (i * 104729) % 4000, (i * 1301) % 6000, (i * 7727) % 4000);
        }
        painter.end();
        QImageWriter writer(QString::fromStdString(file), "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return file;
    }();
    return path;
}

// A document with a view, as a document window holds them.
struct ViewFixture
{
    ViewFixture()
    {
        view = std::make_unique<CLumigroveView>();
        view->SetDocument(&doc);
        view->resize(1000, 600);
        view->show();
        view->OnInitialUpdate();
    }
    ~ViewFixture() { view->SetDocument(nullptr); }

    CLumigroveDoc doc;
    std::unique_ptr<CLumigroveView> view;
};

// The whole image decoded at full size: the baseline.
void BM_DecodeWholeImage(benchmark::State& state)
{
    const QString path = QString::fromStdString(LargeJpeg());
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

// The preview of the same image: the selected entry reloaded and decoded.
void BM_ReloadPreview(benchmark::State& state)
{
    ViewFixture f;
    f.doc.AddPicture(LargeJpeg());
    f.doc.SortPictures(true);
    f.view->SetCurSel(0);
    for (auto _ : state) {
        f.view->ReloadPreview();
        benchmark::DoNotOptimize(f.view->Picture());
    }
    if (!f.view->Picture())
        state.SkipWithError("the preview decoded nothing");
}

// Adding 1,000 files while the large picture is selected, as one command.
void BM_AddThousandWhileLargeSelected(benchmark::State& state)
{
    RecordingUi ui;
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i)
        files.push_back("/photos/added/picture-" + std::to_string(i) + ".jpg");
    int decodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<ViewFixture>();
        f->doc.AddPicture(LargeJpeg());
        f->doc.SortPictures(true);
        f->view->SetCurSel(0);
        f->view->Picture();
        const int before = f->view->PreviewDecodeCount();
        ui.fileDialogAnswers.push_back(files);
        state.ResumeTiming();

        f->view->OnAddImageFiles();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(f->view->Picture());

        state.PauseTiming();
        decodes = f->view->PreviewDecodeCount() - before;
        f.reset();
        state.ResumeTiming();
    }
    state.counters["decodes"] = decodes;
}

// Refilling the list of 10,000 pictures, as a sort or Change Path does.
void BM_RebuildList(benchmark::State& state)
{
    ViewFixture f;
    for (int i = 0; i < state.range(0); ++i)
        f.doc.AddPicture("/home/me/pictures/2026/summer/coast/picture-" + std::to_string(i) + ".jpg");
    for (auto _ : state) {
        f.view->OnUpdate(nullptr, static_cast<long>(UpdateHint::HINT_REBUILD_LIST), nullptr);
        benchmark::DoNotOptimize(f.view->FileList()->model()->rowCount());
    }
}

// Opening a saved document of 10,000 pictures until its list is on screen:
// all of it is window-thread time. Argument 0: the thumbnail list (its
// thumbnails are asked for by that first paint and arrive later), 1: the
// compact list, the baseline the thumbnail list is held to.
void BM_OpenTenThousandEntryDocument(benchmark::State& state)
{
    TempDir dir;
    const std::string path = dir / "large.lgf";
    {
        CLumigroveDoc doc;
        for (int i = 0; i < 10000; ++i)
            doc.AddPicture("/home/me/pictures/2026/summer/coast/a rather long folder name/picture-" + std::to_string(i) + ".jpg");
        doc.OnSaveDocument(path);
    }
    RecordingUi ui;
    for (auto _ : state) {
        CLumigroveDoc doc;
        if (!doc.OnOpenDocument(path)) {
            state.SkipWithError("the document did not open");
            break;
        }
        auto view = std::make_unique<CLumigroveView>();
        view->SetCompactList(state.range(0) == 1);
        view->SetDocument(&doc);
        view->resize(1000, 600);
        view->OnInitialUpdate();
        view->show();
        view->repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->FileList()->model()->rowCount());
        state.PauseTiming();
        view->SetDocument(nullptr);
        view.reset();
        CThumbnailCache::Instance().Clear();
        state.ResumeTiming();
    }
}

// 10,000 different small photographs in a folder made once for the run,
// with or without a tn_ file beside each (written after its picture, so
// it counts as up to date).
const std::vector<std::string>& TenThousandPictures(bool bThumbnails)
{
    struct Folder
    {
        TempDir dir;
        std::vector<std::string> paths;
    };
    static Folder folders[2];
    Folder& folder = folders[bThumbnails ? 1 : 0];
    if (folder.paths.empty()) {
        QImage image(QSize(240, 180), QImage::Format_RGB32);
        QImage small(QSize(96, 72), QImage::Format_RGB32);
        for (int i = 0; i < 10000; ++i) {
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            const std::string path = folder.dir / ("picture-" + std::to_string(i) + ".jpg");
            image.save(QString::fromStdString(path), "jpeg");
            if (bThumbnails) {
                small.fill(QColor::fromHsv(i % 360, 200, 200));
                small.save(QString::fromStdString(folder.dir / ("tn_picture-" + std::to_string(i) + ".jpg")), "jpeg");
            }
            folder.paths.push_back(path);
        }
    }
    return folder.paths;
}

// Whether every entry the list shows on its screen has its thumbnail (or
// its mark) to paint.
bool FirstScreenShown(QListView& list, CThumbnailCache& cache)
{
    const int pixels = static_cast<int>(std::ceil(CPictureListDelegate::kThumbnailSide * list.devicePixelRatioF()));
    const QRect shown = list.viewport()->rect();
    const QModelIndex first = list.indexAt(shown.topLeft());
    if (!first.isValid())
        return false;
    QModelIndex last = list.indexAt(QPoint(shown.left() + 1, shown.bottom()));
    if (!last.isValid())
        last = list.model()->index(list.model()->rowCount() - 1, 0);
    for (int row = first.row(); row <= last.row(); ++row) {
        const QString path = list.model()->index(row, 0).data(CPictureListModel::PathRole).toString();
        if (cache.Find(path, pixels).state == CThumbnailCache::State::loading)
            return false;
    }
    return true;
}

// Opening a saved document of 10,000 pictures whose tn_ files are all there
// until the thumbnails of the whole first screen are painted: the window
// thread opens and paints, the readers fetch the first screen's tn_ files.
// Run under `taskset -c 0,1` for the two-core figure; the limit is 1 s.
void BM_OpenUntilFirstScreenThumbnailsShown(benchmark::State& state)
{
    TempDir dir;
    const std::string path = dir / "large.lgf";
    {
        CLumigroveDoc doc;
        for (const std::string& picture : TenThousandPictures(true))
            doc.AddPicture(picture);
        doc.OnSaveDocument(path);
    }
    RecordingUi ui;
    CThumbnailCache& cache = CThumbnailCache::Instance();
    cache.Clear();
    const int decodesBefore = cache.PictureDecodes();
    const int readsBefore = cache.ThumbnailReads();
    int iterations = 0;
    for (auto _ : state) {
        CLumigroveDoc doc;
        if (!doc.OnOpenDocument(path)) {
            state.SkipWithError("the document did not open");
            break;
        }
        auto view = std::make_unique<CLumigroveView>();
        view->SetCompactList(false);
        view->SetDocument(&doc);
        view->resize(1000, 600);
        view->OnInitialUpdate();
        view->show();
        view->repaint();
        QElapsedTimer waited;
        waited.start();
        while (!FirstScreenShown(*view->FileList(), cache)) {
            if (waited.elapsed() > 10'000) {
                state.SkipWithError("the first screen's thumbnails did not arrive");
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // The arrivals' own repaint.
        QCoreApplication::processEvents();
        view->FileList()->viewport()->repaint();
        ++iterations;
        state.PauseTiming();
        view->SetDocument(nullptr);
        view.reset();
        cache.Clear();
        state.ResumeTiming();
    }
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["decodes"] = cache.PictureDecodes() - decodesBefore;
    state.counters["tn_reads_per_open"] = iterations ? (cache.ThumbnailReads() - readsBefore) / double(iterations) : 0;
}

// Paging down a thumbnail list of 10,000 pictures that have no tn_ files,
// 30 pages at the user's pace (a key every 100 ms), every thumbnail decoded
// as it comes into view: the longest the window thread was held, by one
// key's scroll and paint or by any one turn of its loop while the decodes
// arrive, against one frame (16.7 ms); and the reads made on the window
// thread, which must be none.
void BM_PageDownThroughThumbnails(benchmark::State& state)
{
    CLumigroveDoc doc;
    for (const std::string& picture : TenThousandPictures(false))
        doc.AddPicture(picture);
    CThumbnailCache& cache = CThumbnailCache::Instance();
    double longest = 0;
    double longestCpu = 0;
    double longestKey = 0;
    int decodes = 0;
    int windowThreadReads = 0;
    for (auto _ : state) {
        cache.Clear();
        auto view = std::make_unique<CLumigroveView>();
        view->SetCompactList(false);
        view->SetDocument(&doc);
        view->resize(1000, 600);
        view->OnInitialUpdate();
        view->show();
        QListView* list = view->FileList();
        list->setFocus();
        view->SetCurSel(0);
        QCoreApplication::processEvents();
        cache.WaitForIdle();
        QCoreApplication::processEvents();
        const int decodesBefore = cache.PictureDecodes();
        const int windowReadsBefore = CPreviewPicture::WindowThreadLoads();
        for (int page = 0; page < 30; ++page) {
            QElapsedTimer held;
            held.start();
            const double cpu = ThreadCpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(list, &release);
            list->viewport()->repaint();
            longestKey = std::max(longestKey, held.nsecsElapsed() / 1e6);
            longestCpu = std::max(longestCpu, ThreadCpuMs() - cpu);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 100) {
                QElapsedTimer slice;
                slice.start();
                const double sliceCpu = ThreadCpuMs();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, slice.nsecsElapsed() / 1e6);
                longestCpu = std::max(longestCpu, ThreadCpuMs() - sliceCpu);
            }
        }
        cache.WaitForIdle();
        decodes = cache.PictureDecodes() - decodesBefore;
        windowThreadReads = CPreviewPicture::WindowThreadLoads() - windowReadsBefore;
        view->SetDocument(nullptr);
    }
    longest = std::max(longest, longestKey);
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_key_ms"] = longestKey;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    state.counters["decodes"] = decodes;
    state.counters["window_thread_reads"] = windowThreadReads;
    cache.Clear();
}

// Scrolling a thumbnail list of 10,000 different pictures from top to
// bottom a page at a time, every thumbnail decoded: the pixel memory the
// cache holds at the end stays within its bound however many were shown.
void BM_ThumbnailCacheAfterScrollingAll(benchmark::State& state)
{
    CLumigroveDoc doc;
    for (const std::string& picture : TenThousandPictures(false))
        doc.AddPicture(picture);
    CThumbnailCache& cache = CThumbnailCache::Instance();
    cache.Clear();
    const int decodesBefore = cache.PictureDecodes();
    double peakMB = 0;
    int pages = 0;
    for (auto _ : state) {
        auto view = std::make_unique<CLumigroveView>();
        view->SetCompactList(false);
        view->SetDocument(&doc);
        view->resize(1000, 600);
        view->OnInitialUpdate();
        view->show();
        QScrollBar* bar = view->FileList()->verticalScrollBar();
        QCoreApplication::processEvents();
        for (int value = 0;; value += bar->pageStep()) {
            bar->setValue(value);
            view->FileList()->viewport()->repaint();
            cache.WaitForIdle();
            peakMB = std::max(peakMB, cache.Bytes() / 1048576.0);
            ++pages;
            if (value >= bar->maximum())
                break;
        }
        view->SetDocument(nullptr);
    }
    state.counters["pages"] = pages;
    state.counters["decodes"] = cache.PictureDecodes() - decodesBefore;
    state.counters["cache_MB_end"] = cache.Bytes() / 1048576.0;
    state.counters["cache_MB_peak"] = peakMB;
    state.counters["bound_MB"] = cache.MaxBytes() / 1048576.0;
    cache.Clear();
}

// Walking down a list of large photographs with the arrow key, one key
// every 30 ms: the longest time the window thread was held by one key,
// decodes included. The decodes run elsewhere, so keys never wait for them.
// Both the wall time and the window thread's own CPU time are reported.
void BM_ArrowKeysThroughLargePictures(benchmark::State& state)
{
    ViewFixture f;
    for (int i = 0; i < 20; ++i)
        f.doc.AddPicture(LargeJpeg());
    f.doc.SortPictures(true);
    f.view->SetCurSel(0);
    f.view->FileList()->setFocus();
    double longest = 0;
    double longestCpu = 0;
    // The first pass also pays for one-time set-up (fonts, the first paint
    // of the frame); it is reported apart from the steady walk.
    double firstPass = -1;
    for (auto _ : state) {
        if (firstPass < 0 && longest > 0) {
            firstPass = longest;
            longest = 0;
            longestCpu = 0;
        }
        f.view->SetCurSel(0);
        for (int i = 0; i < 19; ++i) {
            QElapsedTimer held;
            held.start();
            const double cpu = ThreadCpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(f.view->FileList(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(f.view->FileList(), &release);
            QCoreApplication::processEvents();
            f.view->PictureFrame()->repaint();
            longest = std::max(longest, held.nsecsElapsed() / 1e6);
            longestCpu = std::max(longestCpu, ThreadCpuMs() - cpu);
            // The user's pace: decodes on their way arrive in these pauses.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 30) {
                QElapsedTimer slice;
                slice.start();
                const double sliceCpu = ThreadCpuMs();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, slice.nsecsElapsed() / 1e6);
                longestCpu = std::max(longestCpu, ThreadCpuMs() - sliceCpu);
            }
        }
        benchmark::DoNotOptimize(f.view->Picture());
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["first_pass_longest_ms"] = firstPass;
    state.counters["longest_stall_cpu_ms"] = longestCpu;
    state.counters["decodes"] = f.view->PreviewDecodeCount();
}

// A document of n pictures in no particular order.
void FillShuffled(CLumigroveDoc& doc, int n)
{
    for (int i = 0; i < n; ++i)
        doc.AddPicture("/home/me/pictures/2026/summer/coast/picture-" + std::to_string((i * 7919) % n) + ".jpg");
}

// Sorting 100,000 pictures through the history, then undoing it: the undo
// puts each record back by the order the sort kept, without comparing.
void BM_SortHundredThousand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CLumigroveDoc>();
        FillShuffled(*doc, 100000);
        CDocumentHistory& history = CDocumentHistory::Of(*doc);
        state.ResumeTiming();
        history.Sort(true);
        if (state.range(0) == 1)
            history.Stack().undo();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// Undoing alone, for the ratio: the sort is done outside the timing.
void BM_UndoSortHundredThousand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CLumigroveDoc>();
        FillShuffled(*doc, 100000);
        CDocumentHistory& history = CDocumentHistory::Of(*doc);
        history.Sort(true);
        state.ResumeTiming();
        history.Stack().undo();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// What 1,000 caption steps on a 100,000-picture document keep beyond the
// document itself.
void BM_CaptionStepsMemory(benchmark::State& state)
{
    for (auto _ : state) {
        CLumigroveDoc doc;
        FillShuffled(doc, 100000);
        CDocumentHistory& history = CDocumentHistory::Of(doc);
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 1000; ++i) {
            history.EndTyping();
            history.SetCaption(i * 97 % 100000, "A caption of some forty letters, typed " + std::to_string(i));
        }
        const std::size_t after = mallinfo2().uordblks;
        // The captions themselves now live in the document too: count them out.
        std::size_t captions = 0;
        for (int i = 0; i < 1000; ++i)
            captions += doc.GetPictureCaption(i * 97 % 100000).capacity() + 1;
        state.counters["history_bytes"] = static_cast<double>(after - before) - static_cast<double>(captions);
        state.counters["steps"] = history.Stack().count();
    }
}

BENCHMARK(BM_DecodeWholeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddThousandWhileLargeSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTenThousandEntryDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUntilFirstScreenThumbnailsShown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageDownThroughThumbnails)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ThumbnailCacheAfterScrollingAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortHundredThousand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSortHundredThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptionStepsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrowKeysThroughLargePictures)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
