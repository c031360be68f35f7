#pragma once

#include <functional>
#include <string>

class CLumigroveDoc;

// The desktop's side of the document's publishing commands: each runs the
// document's work, with progress where it takes time, and tells the user
// what came of it in the status bar and, when there is more to say, one
// message box.

// Publishes the document's pages. When required page fields are empty and
// the user asks to fill them in, calls openFileInformation.
void PublishWithMessages(CLumigroveDoc& doc, const std::function<void()>& openFileInformation);

// Makes the pictures' missing thumbnails while showing progress.
void MakeThumbnailsWithMessages(const CLumigroveDoc& doc);

// Opens the published gallery page in the web browser.
void ViewPublishedGallery(const CLumigroveDoc& doc);

// Runs the Change Path dialog, both fields opening on the folder of the
// gallery page; false when cancelled.
bool AskChangePath(const CLumigroveDoc& doc, std::string& original, std::string& replacement);
