#pragma once

#include "doc/UpdateHint.h"

#include <QAbstractListModel>

class CLumigroveDoc;

// Entries dragged inside a list carry this type, holding which list they
// came from; files from elsewhere come as URLs.
inline constexpr char kPictureRowsMimeType[] = "application/x-lumigrove-list-rows";

// The pictures of a document as a Qt item model, read from the document
// itself on every request, so an entry can never show what the document no
// longer holds. Each view has its own, fed by the notifications that view
// receives: the document already tells every view of every change, in
// order, so one model per view needs no second channel and a view's
// selection and scroll position move with its rows.
class CPictureListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1, // the whole path
        FileNameRole,                // its last component
        CaptionRole,                 // the caption as stored
    };

    explicit CPictureListModel(QObject* parent = nullptr);

    // Shows doc (or nothing), from scratch.
    void SetDocument(const CLumigroveDoc* pDoc);
    const CLumigroveDoc* Document() const { return m_pDoc; }

    // Follows one notification of the document: rows inserted, removed or
    // moved, a reorder with every entry taken along, a caption changed; a
    // rebuild without details starts afresh.
    void Follow(const ViewUpdate& update);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

private:
    void Reset();

    const CLumigroveDoc* m_pDoc = nullptr;
    // The rows as last announced; the document changes just before it
    // says so, and views must see the count the announcements add up to.
    int m_nRows = 0;
};
