#pragma once

class CPageInfo;

enum class ProduceStatus {
    ok,         // every page written
    incomplete, // a required path is empty; nothing was touched
    fileError,  // a file could not be created or written; generation stopped there
};

struct ProduceResult
{
    ProduceStatus status;
    int pagesWritten; // files completed and closed
};

// Publishes the page record: checks the required paths, then writes the
// gallery page, the all-images page (if named) and the slide pages in list
// order, one file open at a time. Tells the user about an incomplete record
// or a file failure itself; the result is for callers that need an exit
// status. Failures other than file errors leave to the caller.
ProduceResult ProduceHtml(const CPageInfo& page);
