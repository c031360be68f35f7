#pragma once

#include <QImage>
#include <QString>

#include <memory>

class QPainter;

// Where a picture goes in the preview frame, in hundredths of a millimetre
// with y growing upwards from the frame's top-left corner (so inside the
// frame y is negative): the lower-left corner (x, y), width w, height h.
struct PreviewPlacement
{
    int x;
    int y;
    int w;
    int h;

    bool operator==(const PreviewPlacement&) const = default;
};

// Fits a picture of W x H into a frame of frameW x frameH with 2 mm
// margins: never enlarged, reduced with its proportions kept, centred.
PreviewPlacement PlacePreview(int W, int H, int frameW, int frameH);

// Converts between pixels and hundredths of a millimetre at a resolution.
int PixelsToHimetric(int pixels, double dpi);
int HimetricToPixels(int himetric, double dpi);

// A decoded preview picture: its natural size (as stored, after the EXIF
// orientation) and pixels decoded no larger than the preview needs.
class CPreviewPicture
{
public:
    // Reads path. maxPixels: the largest size the picture will be shown at;
    // a much larger file is decoded at reduced scale. Null when the file is
    // missing, unreadable or not a picture; then pError, when given, says why.
    static std::unique_ptr<CPreviewPicture> Load(const QString& path, QSize maxPixels, QString* pError = nullptr);
    // How many reads Load made on the application's own thread: none is
    // meant to, since a decode there holds up every window.
    static int WindowThreadLoads();

    // The natural size in pixels and in hundredths of a millimetre at dpi.
    QSize NaturalSize() const { return m_naturalSize; }
    int Width(double dpi) const { return PixelsToHimetric(m_naturalSize.width(), dpi); }
    int Height(double dpi) const { return PixelsToHimetric(m_naturalSize.height(), dpi); }

    // Draws the whole picture, upright, into target (device pixels of the
    // painter's coordinate system).
    void Render(QPainter& painter, const QRectF& target) const;

    const QImage& Image() const { return m_image; }

private:
    CPreviewPicture(QImage image, QSize naturalSize) : m_image(std::move(image)), m_naturalSize(naturalSize) {}

    QImage m_image;
    QSize m_naturalSize;
};
