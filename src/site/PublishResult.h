#pragma once

#include "html/PublishReport.h"

#include <string>
#include <vector>

// How a run that publishes pages beside the pictures, or a whole site into
// a folder, ended. Both are one job over other outputs and end the same ways.
enum class PublishStatus {
    ok,         // every output is there; nothing to report
    warnings,   // every output is there, but some page shows a broken image or link, or a file could not be read
    incomplete, // a required page field is empty; nothing was written
    refused,    // the plan found an output that would harm a file (or, for a site, a name that cannot fit or
                // a photo folder gone); nothing was written
    fileError,  // a file could not be written; the run stopped there
    cancelled,  // stopped by the user; what was written is whole
};

struct PublishResult
{
    PublishStatus status = PublishStatus::ok;
    int written = 0;   // files created or replaced
    int unchanged = 0; // files that already held what the run would write, left alone
    int removed = 0;   // files an earlier run wrote that are no longer needed
    // Answered from the record of the last run, which still held: no page
    // was built or read, bar any written too recently for its stamp to tell.
    bool fromRecord = false;
    int built = 0;     // pages built to be written or compared
    int readBack = 0;  // pages opened to be compared with what was built
    std::string folder;      // an exported site's folder, absolute
    std::string galleryPage; // where an exported site's gallery page is (or would be)
    // Everything to tell the user, in the order it was met; at most one error.
    std::vector<Diagnostic> diagnostics;
};

// The status that diagnostics, all a run met, give: the error among them,
// else warnings when there is any.
PublishStatus StatusOf(const std::vector<Diagnostic>& diagnostics);

// Whether the run left its outputs in place (with or without warnings).
inline bool Published(PublishStatus status)
{
    return status == PublishStatus::ok || status == PublishStatus::warnings;
}
