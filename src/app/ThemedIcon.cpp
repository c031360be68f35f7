/*
 * Draws an SVG through a Qt icon engine and lays a rim under its shapes when the palette is dark.
 * ThemedIcon puts the engine into a QIcon, and Qt then calls paint or pixmap; paint itself goes
 * through pixmap, so both show the same image. Engines cloned from one another share one renderer,
 * and no finished image is kept, so each call draws afresh.
 */
#include "app/ThemedIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace {

// The weights add up to 1000, so the result stays within 0 to 255: white gives 255, pure green
// 149, pure blue 29.
int Lightness(QColor c)
{
    return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
}

// The shapes' outline, `radius` pixels wide, in colour: every pixel within
// reach of an opaque one takes that one's coverage.
QImage Rim(const QImage& drawn, int radius, QColor colour)
{
    QImage rim(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    const int w = drawn.width();
    const int h = drawn.height();
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(rim.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int alpha = 0;
            // The reach is a square, so each pixel costs (2 * radius + 1) squared reads: 9 at
            // radius 1, 81 at radius 4.
            for (int dy = -radius; dy <= radius; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const auto* in = reinterpret_cast<const QRgb*>(drawn.constScanLine(yy));
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int xx = x + dx;
                    if (xx >= 0 && xx < w)
                        alpha = std::max(alpha, qAlpha(in[xx]));
                }
            }
            // The premultiplied format needs each channel scaled by the final alpha. Full coverage
            // with white at alpha 210 gives a = 210 and channels of 210.
            const int a = alpha * colour.alpha() / 255;
            out[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        }
    }
    return rim;
}

class CThemedIconEngine : public QIconEngine
{
public:
    explicit CThemedIconEngine(std::shared_ptr<QSvgRenderer> renderer) : m_renderer(std::move(renderer)) {}

    QIconEngine* clone() const override { return new CThemedIconEngine(m_renderer); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rect is in logical units: at a ratio of 2, a 16x16 rect needs a 32x32 pixmap to stay
        // sharp.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * dpr, mode, state);
        drawn.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty() || !m_renderer->isValid())
            return {};
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is read or moved from below.
            QPainter painter(&drawn);
            m_renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        // Read when painted, so a change of palette shows at the next paint.
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        // Both tests are needed: a rim in a text colour no lighter than the window would not stand
        // out.
        if (Lightness(window) < 128 && Lightness(text) > Lightness(window)) {
            // One pixel of rim on a 16-pixel icon, more when drawn larger.
            const int radius = std::max(1, std::min(size.width(), size.height()) / 16);
            QColor rimColour = text;
            rimColour.setAlpha(210);
            QImage framed = Rim(drawn, radius, rimColour);
            QPainter painter(&framed);
            // The drawing goes over the rim, which then shows around the shapes and through their
            // translucent parts.
            painter.drawImage(0, 0, drawn);
            painter.end();
            drawn = std::move(framed);
        }
        QPixmap result = QPixmap::fromImage(drawn);
        // The style derives the disabled and selected looks from the finished image, rim included.
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            QStyleOption option;
            option.palette = palette;
            result = QApplication::style()->generatedIconPixmap(mode, result, &option);
        }
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Keeps the drawing's proportions: a 24x12 drawing asked for at 16x16 reports 16x8.
        return m_renderer->defaultSize().scaled(size, Qt::KeepAspectRatio);
    }

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
};

} // namespace

QIcon ThemedIcon(const QString& resource)
{
    // The QIcon owns the engine. A resource that fails to load is noticed only in pixmap, which
    // then returns a null pixmap.
    return QIcon(new CThemedIconEngine(std::make_shared<QSvgRenderer>(resource)));
}
