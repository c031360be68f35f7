#pragma once

#include <QStyledItemDelegate>

class CThumbnailCache;

// An entry of the thumbnail list: the picture small, its file name, its
// caption (or a dimmed "No caption"), and a mark when the file is missing
// or cannot be read. Thumbnails come from the cache; one not there yet is
// drawn as an empty box and painted once it arrives.
class CPictureListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The side of the square a thumbnail is shown in, in logical pixels.
    static constexpr int kThumbnailSide = 96;

    explicit CPictureListDelegate(CThumbnailCache& cache, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CThumbnailCache& m_cache;
};
