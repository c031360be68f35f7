/*
 * Draws one list entry as a thumbnail box on the left and three text lines beside it. Painting
 * asks the cache for the entry's picture at the screen's pixel size, and the state that comes back
 * decides between picture, dashed box and error mark. Path, name and caption come from the model's
 * roles, so nothing about an entry is kept here between paints.
 */
#include "view/PictureListDelegate.h"

#include "view/PictureListModel.h"
#include "view/ThumbnailCache.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kMargin = 4;
constexpr int kGap = 10;

} // namespace

// The cache is held by reference and has to outlive the delegate.
CPictureListDelegate::CPictureListDelegate(CThumbnailCache& cache, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_cache(cache)
{
}

QSize CPictureListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int lines = 3 * option.fontMetrics.height();
    // The taller of thumbnail and text sets the height: with a 17 pixel font the text needs 51, so
    // the row is 96 + 8 = 104 high. The 120 is the width left for text.
    return QSize(kThumbnailSide + 2 * kMargin + kGap + 120, std::max(kThumbnailSide, lines) + 2 * kMargin);
}

void CPictureListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* pWidget = option.widget;
    QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
    // Only the background and selection panel comes from the style; everything else is painted
    // below.
    pStyle->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, pWidget);

    const QRect r = option.rect;
    const QRect box(r.left() + kMargin, r.top() + (r.height() - kThumbnailSide) / 2, kThumbnailSide, kThumbnailSide);
    // Sharp at any scale: the thumbnail is asked for in device pixels.
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional scale does not ask for too few pixels: 96 at 1.25 gives 120,
    // at 1.1 gives 106.
    const int pixels = static_cast<int>(std::ceil(kThumbnailSide * dpr));
    const CThumbnailCache::Entry entry = m_cache.Find(index.data(CPictureListModel::PathRole).toString(), pixels);

    painter->save();
    if (entry.state == CThumbnailCache::State::ready) {
        QImage image = entry.image;
        image.setDevicePixelRatio(dpr);
        // Back to logical pixels for centring: a 144 x 96 image at scale 1.5 shows as 96 x 64 and
        // starts 16 below the top of the box.
        const QSizeF shown = QSizeF(image.size()) / dpr;
        const QPointF at(box.left() + (box.width() - shown.width()) / 2, box.top() + (box.height() - shown.height()) / 2);
        painter->drawImage(at, image);
    } else {
        painter->setPen(QPen(option.palette.color(QPalette::Mid), 1, Qt::DashLine));
        // An outline drawn with a one pixel pen extends one pixel past the rectangle's right and
        // bottom, hence the -1.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
    }

    const bool bSelected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group = option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, bSelected ? QPalette::HighlightedText : QPalette::Text);
    QColor dim = text;
    dim.setAlphaF(0.55);

    const int x = box.right() + kGap;
    // A very narrow row would make this negative.
    const int width = std::max(0, r.right() - kMargin - x);
    const QFontMetrics metrics(option.font);
    const int line = metrics.height();
    // Room for three lines is reserved even when the third stays empty, so the name and caption
    // sit at the same height whether or not a file has an error.
    int y = r.top() + (r.height() - 3 * line) / 2;

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(text);
    // Cut in the middle, so the start of the name and its extension stay visible.
    painter->drawText(QRect(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data(CPictureListModel::FileNameRole).toString(), Qt::ElideMiddle, width));
    y += line;

    painter->setFont(option.font);
    const QString caption = index.data(CPictureListModel::CaptionRole).toString();
    painter->setPen(caption.isEmpty() ? dim : text);
    painter->drawText(QRect(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(caption.isEmpty() ? QStringLiteral("No caption") : caption, Qt::ElideRight, width));
    y += line;

    if (entry.state == CThumbnailCache::State::missing || entry.state == CThumbnailCache::State::unreadable) {
        // The mark: a red disc with "!" on the thumbnail's corner, and words.
        const int side = std::max(16, line);
        const QRectF disc(box.right() - side - 2, box.top() + 2, side, side);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(Qt::white, 1.5));
        painter->setBrush(QColor(200, 30, 30));
        painter->drawEllipse(disc);
        painter->setFont(bold);
        painter->drawText(disc, Qt::AlignCenter, QStringLiteral("!"));
        painter->setFont(option.font);
        // On a selected row the words take the highlight's text colour instead of red, to stand
        // out from the selection background.
        painter->setPen(bSelected ? text : QColor(200, 30, 30));
        painter->drawText(QRect(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                          entry.state == CThumbnailCache::State::missing ? QStringLiteral("File missing")
                                                                          : QStringLiteral("Cannot read this file"));
    }
    painter->restore();
}
