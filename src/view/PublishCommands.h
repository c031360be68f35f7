#pragma once

#include "imaging/PhotoMetadata.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CLumigroveDoc;
class QWidget;

// The desktop's side of the document's publishing commands: each runs the
// document's work, with progress where it takes time, and tells the user
// what came of it in the status bar and, when there is more to say, one
// message box.

// Publishes the document's pages. When required page fields are empty and
// the user asks to fill them in, calls openFileInformation.
void PublishWithMessages(CLumigroveDoc& doc, const std::function<void()>& openFileInformation);

// Makes the pictures' missing thumbnails while showing progress.
void MakeThumbnailsWithMessages(const CLumigroveDoc& doc);

// Reads what the photos' metadata tells (ReadPhotoMetadata) while showing
// progress; nothing when the user cancelled.
std::optional<std::vector<PhotoMetadata>> ReadMetadataWithProgress(const std::vector<std::string>& pictures);

// Opens the published gallery page in the web browser.
void ViewPublishedGallery(const CLumigroveDoc& doc);

// Asks where to export the site and how (the Export Site dialog over
// pParent), exports it while showing progress, tells what came of it and,
// once the site is there, offers to open its gallery page in the browser.
// With required page fields empty it asks nothing and, when the user asks
// to fill them in, calls openFileInformation.
void ExportSiteWithMessages(const CLumigroveDoc& doc, QWidget* pParent, const std::function<void()>& openFileInformation);

// Runs the Change Path dialog, both fields opening on the folder of the
// gallery page; false when cancelled.
bool AskChangePath(const CLumigroveDoc& doc, std::string& original, std::string& replacement);
