#pragma once

// What a document tells its views after (or before) a change.
enum class UpdateHint : long {
    HINT_REBUILD_LIST = 0,    // after a sort or Change Path: refill the list
    HINT_REFRESH_PREVIEW = 1, // before an add, remove or exchange
    HINT_CAPTION_CHANGED = 2, // after a caption was set
};
