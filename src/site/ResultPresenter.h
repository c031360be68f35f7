#pragma once

#include <string>
#include <vector>

class CPageInfo;
struct PublishResult;
struct ThumbnailResult;

// What the user is told of a publishing run or of making thumbnails, in
// both front ends' words at once: the desktop shows the summary in its
// status bar and the lead with its list in one message box, the
// command-line tool prints the summary on standard output and the problems
// on standard error. Every sentence is made here, once.
struct Presentation
{
    enum class Look { plain, information, warning, error };

    // What was done, in one line ("Published 12 pages (3 unchanged) to
    // ..."); empty when the run stopped before it did anything.
    std::string summary;
    // The message box: its first sentences, the lines listed below them and
    // how it looks. No box when lead is empty.
    std::string lead;
    std::vector<std::string> listed;
    Look look = Look::plain;
    // When missing thumbnails could be made at once: the question the box
    // asks (yes makes them and publishes again); empty otherwise. Pictures
    // that cannot be read, or are not there, call for none.
    std::string offer;
    // The pictures that cannot be read, each once, and the question that
    // offers to take them out of the document (empty without any).
    std::vector<std::string> unreadable;
    std::string removal;
    // Each problem as a log line, in the order the run met it.
    std::vector<std::string> problems;
};

// Which run a result is of: pages published beside the pictures, or a
// whole site exported into a folder (PublishResult::folder); checkOnly: one
// that wrote nothing.
struct PublishRun
{
    bool site = false;
    bool checkOnly = false;
};

// A run of PublishPages or ExportSite on page.
Presentation Present(const CPageInfo& page, const PublishResult& result, PublishRun run = {});

// A run of MakeThumbnails.
Presentation PresentThumbnails(const ThumbnailResult& result);
