#pragma once

#include "Object.h"

// What a document tells its views after (or before) a change.
enum class UpdateHint : long {
    HINT_REBUILD_LIST = 0,    // after a sort or Change Path: refill the list
    HINT_REFRESH_PREVIEW = 1, // before an add, remove or exchange
    HINT_CAPTION_CHANGED = 2, // after a caption was set
    // After an add, remove or exchange, with a CListEditHint: the views that
    // did not make the change apply the same edit to their lists, so every
    // list keeps matching the document.
    HINT_LIST_EDITED = 3,
};

// The edit a HINT_LIST_EDITED notification reports.
class CListEditHint : public CObject
{
    DECLARE_DYNAMIC(CListEditHint)

public:
    enum class Kind {
        added,   // a picture was appended at m_nIndex
        removed, // the picture at m_nIndex was removed
        swapped, // the pictures at m_nIndex and m_nIndex + 1 changed places
    };

    CListEditHint(Kind kind, int index) : m_kind(kind), m_nIndex(index) {}

    Kind m_kind;
    int m_nIndex;
};
