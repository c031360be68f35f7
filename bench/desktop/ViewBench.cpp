#include "LumigroveDoc.h"
#include "LumigroveView.h"
#include "PreviewPicture.h"
#include "RecordingUi.h"
#include "TempDir.h"
#include "UpdateHint.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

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
        benchmark::DoNotOptimize(f.view->FileList()->count());
    }
}

BENCHMARK(BM_DecodeWholeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddThousandWhileLargeSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildList)->Arg(10000)->Unit(benchmark::kMillisecond);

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
