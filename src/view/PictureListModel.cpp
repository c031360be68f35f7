/*
 * Translates the document's change notifications into Qt's row signals and answers the views'
 * requests straight from the document. Follow picks the narrowest signal that fits, so selections
 * stay with their pictures, and falls back to a full reset when the counts disagree. The row count
 * kept here moves only between a begin and end pair, because Qt expects rowCount to match what has
 * been announced.
 */
#include "view/PictureListModel.h"

#include "view/LumigroveView.h"
#include "doc/LumigroveDoc.h"
#include "framework/Mbcs.h"

CPictureListModel::CPictureListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CPictureListModel::SetDocument(const CLumigroveDoc* pDoc)
{
    m_pDoc = pDoc;
    Reset();
}

void CPictureListModel::Reset()
{
    // A reset invalidates the views' persistent indexes, so selection and current entry are lost;
    // Follow therefore resets only when no finer signal fits.
    beginResetModel();
    m_nRows = m_pDoc ? m_pDoc->GetPictureCount() : 0;
    endResetModel();
}

void CPictureListModel::Follow(const ViewUpdate& update)
{
    if (!m_pDoc)
        return;
    const int count = m_pDoc->GetPictureCount();
    switch (update.hint) {
    case UpdateHint::HINT_REBUILD_LIST:
        if (update.order && static_cast<int>(update.order->size()) == count && count == m_nRows) {
            // Every entry goes where its picture went, so selections and
            // the current entry stay on their pictures.
            emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            // The order lists, for each new row, the old row now standing there; this is its
            // inverse. For {2, 0, 1}, old row 2 goes to 0, row 0 to 1 and row 1 to 2.
            std::vector<int> to(update.order->size());
            for (std::size_t k = 0; k < update.order->size(); ++k)
                to[static_cast<std::size_t>((*update.order)[k])] = static_cast<int>(k);
            // Read after layoutAboutToBeChanged, since views may create persistent indexes in
            // answer to that signal.
            const QModelIndexList before = persistentIndexList();
            QModelIndexList after;
            after.reserve(before.size());
            for (const QModelIndex& index : before)
                after << createIndex(to[static_cast<std::size_t>(index.row())], 0);
            changePersistentIndexList(before, after);
            emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        } else {
            Reset();
        }
        return;
    case UpdateHint::HINT_CAPTION_CHANGED:
        if (update.bListEdit && update.index >= 0 && update.index < m_nRows) {
            const QModelIndex at = index(update.index);
            emit dataChanged(at, at, { CaptionRole, Qt::DisplayRole });
        }
        return;
    case UpdateHint::HINT_LIST_EDITED:
        break;
    default:
        return;
    }
    if (!update.bListEdit)
        return;
    const int i = update.index;
    switch (update.kind) {
    case CListEditHint::Kind::added:
        beginInsertRows({}, i, i);
        ++m_nRows;
        endInsertRows();
        break;
    case CListEditHint::Kind::removed:
        beginRemoveRows({}, i, i);
        --m_nRows;
        endRemoveRows();
        break;
    case CListEditHint::Kind::swapped:
        // Rows i and i + 1 trade places by moving the lower one up. Moving i to i + 1 instead
        // would be refused by Qt as no move at all.
        beginMoveRows({}, i + 1, i + 1, {}, i);
        endMoveRows();
        break;
    case CListEditHint::Kind::moved:
        // Qt counts the destination before the row is taken out, while update.to is the final row:
        // from 1 to 3 passes 4, from 3 to 1 passes 1.
        beginMoveRows({}, i, i, {}, update.to > i ? update.to + 1 : update.to);
        endMoveRows();
        break;
    default:
        break;
    }
    // Announcements that fail to add up to the document start afresh
    // rather than show a list that does not match it.
    if (m_nRows != count)
        Reset();
}

int CPictureListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

QVariant CPictureListModel::data(const QModelIndex& index, int role) const
{
    const int i = index.row();
    // Both counts are checked because the document changes before it announces it: after a removal
    // from five pictures, row 4 still exists here but no longer there.
    if (!m_pDoc || !index.isValid() || i < 0 || i >= m_nRows || i >= m_pDoc->GetPictureCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(CLumigroveView::MakeEntryText(m_pDoc->GetPictureFileName(i)));
    case Qt::ToolTipRole:
    case PathRole:
        return QString::fromStdString(m_pDoc->GetPictureFileName(i));
    case FileNameRole: {
        const std::string path = m_pDoc->GetPictureFileName(i);
        return QString::fromStdString(path.substr(mbcs::ReverseFindChar(path, mbcs::kNativeSeparator) + 1));
    }
    case CaptionRole:
        return QString::fromStdString(m_pDoc->GetPictureCaption(i));
    default:
        return {};
    }
}

Qt::ItemFlags CPictureListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the list itself. Accepting drops there and not on entries makes
    // a drop land between pictures, never on one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList CPictureListModel::mimeTypes() const
{
    return { QString::fromLatin1(kPictureRowsMimeType), QStringLiteral("text/uri-list") };
}
