#include "view/PreviewPicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <QThread>

#include <atomic>
#include <cmath>

namespace {

std::atomic<int> g_nWindowThreadLoads { 0 };

} // namespace

PreviewPlacement PlacePreview(int W, int H, int frameW, int frameH)
{
    // 64-bit products: a picture's size in hundredths of a millimetre times
    // another can pass 2^31.
    const int aw = frameW - 400;
    const int ah = frameH - 400;
    long long w = W;
    long long h = H;
    if (w > aw) {
        w = aw;
        h = W != 0 ? static_cast<long long>(H) * aw / W : 0;
    }
    // The second test uses h as the first one left it; the new width comes
    // from the picture's own proportions.
    if (h > ah) {
        h = ah;
        w = H != 0 ? static_cast<long long>(ah) * W / H : 0;
    }
    const int x = static_cast<int>((aw - w) / 2 + 200);
    const int y = static_cast<int>(-200 - (ah - h) / 2 - h);
    return { x, y, static_cast<int>(w), static_cast<int>(h) };
}

int PixelsToHimetric(int pixels, double dpi)
{
    return static_cast<int>(std::lround(pixels * 2540.0 / dpi));
}

int HimetricToPixels(int himetric, double dpi)
{
    return static_cast<int>(std::lround(himetric * dpi / 2540.0));
}

int CPreviewPicture::WindowThreadLoads()
{
    return g_nWindowThreadLoads.load();
}

std::unique_ptr<CPreviewPicture> CPreviewPicture::Load(const QString& path, QSize maxPixels, QString* pError)
{
    if (const QCoreApplication* pApp = QCoreApplication::instance(); pApp && QThread::currentThread() == pApp->thread())
        g_nWindowThreadLoads.fetch_add(1);
    const auto fail = [&](const QString& why) {
        if (pError)
            *pError = why;
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("the file is not there"));
    if (!info.isFile())
        return fail(QStringLiteral("it is not a file"));
    if (!info.isReadable())
        return fail(QStringLiteral("permission denied"));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return fail(reader.canRead() ? reader.errorString() : QStringLiteral("not a picture this program can read"));
    // A quarter turn in the EXIF orientation swaps width and height.
    const bool bTurned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize natural = bTurned ? stored.transposed() : stored;

    // Decode no more pixels than the frame can show; JPEG does this while
    // decoding, which is what makes a large photograph quick to preview.
    if (maxPixels.isValid() && !maxPixels.isEmpty()
        && (natural.width() > 2 * maxPixels.width() || natural.height() > 2 * maxPixels.height())) {
        const QSize fitted = natural.scaled(maxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(bTurned ? fitted.transposed() : fitted);
    }
    QImage image = reader.read();
    if (image.isNull())
        return fail(reader.errorString());
    return std::unique_ptr<CPreviewPicture>(new CPreviewPicture(std::move(image), natural));
}

void CPreviewPicture::Render(QPainter& painter, const QRectF& target) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, m_image);
    painter.restore();
}
