#pragma once

#include "framework/Object.h"

#include <utility>
#include <vector>

// What a document tells its views after (or before) a change.
enum class UpdateHint : long {
    HINT_REBUILD_LIST = 0,    // after a sort or Change Path: refill the list
    HINT_REFRESH_PREVIEW = 1, // before an add, remove or exchange
    HINT_CAPTION_CHANGED = 2, // after a caption was set
    // After an add, remove, exchange or move, with a CListEditHint: every
    // view applies the same edit to its list, so every list keeps matching
    // the document.
    HINT_LIST_EDITED = 3,
};

// The edit a HINT_LIST_EDITED notification reports.
class CListEditHint : public CObject
{
    DECLARE_DYNAMIC(CListEditHint)

public:
    enum class Kind {
        added,   // a picture was inserted at m_nIndex (appended when it is the last)
        removed, // the picture at m_nIndex was removed
        swapped, // the pictures at m_nIndex and m_nIndex + 1 changed places
        moved,   // the picture at m_nIndex was taken out and put back at m_nTo
        // With HINT_REBUILD_LIST after a sort or reorder: the picture now at
        // k stood at m_order[k] before, so views keep their selection.
        reordered,
        // With HINT_CAPTION_CHANGED: the caption of the picture at m_nIndex.
        captioned,
    };

    CListEditHint(Kind kind, int index, int to = -1) : m_kind(kind), m_nIndex(index), m_nTo(to) {}
    explicit CListEditHint(std::vector<int> order) : m_kind(Kind::reordered), m_nIndex(-1), m_nTo(-1), m_order(std::move(order)) {}

    Kind m_kind;
    int m_nIndex;
    int m_nTo;
    std::vector<int> m_order;
};

// A notification as views read it: the hint, and for a list edit what was
// edited. Decoded once, so no view casts the hint object itself.
struct ViewUpdate
{
    UpdateHint hint;
    bool bListEdit = false;
    CListEditHint::Kind kind = CListEditHint::Kind::added;
    int index = -1;
    int to = -1;
    // For a reorder: where each picture came from (owned by the hint).
    const std::vector<int>* order = nullptr;
};

inline ViewUpdate DecodeUpdate(long lHint, const CObject* pHint)
{
    ViewUpdate update { static_cast<UpdateHint>(lHint) };
    // Every hint may say what changed; one without its object (Change Path,
    // an initial update) means "anything may have".
    if (const auto* pEdit = dynamic_cast<const CListEditHint*>(pHint)) {
        update.bListEdit = true;
        update.kind = pEdit->m_kind;
        update.index = pEdit->m_nIndex;
        update.to = pEdit->m_nTo;
        if (pEdit->m_kind == CListEditHint::Kind::reordered)
            update.order = &pEdit->m_order;
    }
    return update;
}
