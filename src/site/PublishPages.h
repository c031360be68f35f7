#pragma once

#include "html/PublishReport.h"
#include "site/PublishResult.h"

#include <string>
#include <vector>

class CPageInfo;

struct PublishOptions
{
    // The document's own file, which no page may overwrite (empty: untitled).
    std::string documentPath;
    // Works out and reports everything a run would, writing nothing; pages
    // that would be written are counted as written.
    bool checkOnly = false;
    // Where the run keeps a record of what it published (PublishRecordFile),
    // so that publishing again with nothing changed is answered without
    // building or reading a page. Empty: every page is built and compared.
    std::string recordFile;
};

// Publishes the page record: checks the required paths, plans every page
// and refuses the run when a page would harm a file, then writes the
// gallery page, the all-images page (if named) and the slide pages in list
// order. Each page is built whole in memory; one that already holds those
// bytes is left alone, any other is written to a temporary file beside it
// and renamed into place, so a failure leaves every page whole. The first
// failure stops the run; later pages are not touched.
//
// Tells the user nothing itself: the command that started the work shows
// the result once. Failures other than file errors leave to the caller.
PublishResult PublishPages(const CPageInfo& page, const PublishOptions& options = {});

// What a run that cannot start for an empty required field tells.
Diagnostic IncompleteFieldsDiagnostic();

// The labels of the required page fields that are empty, in the order the
// File Information dialog shows them.
std::vector<std::string> MissingRequiredFields(const CPageInfo& page);
