#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

class CFileException;
class CLumigroveDoc;
struct PageFieldValues;

// The starter style: the sample gallery's style sheet and navigation icons,
// built into the program, so a gallery made from scratch looks right at once.

// One starter file: its path under the chosen folder and its bytes.
struct StarterFile
{
    std::string_view name;
    std::span<const unsigned char> bytes;
};

// style.css, icons/left.svg, icons/right.svg, icons/home.svg, in that order
// (generated at build time from examples/gallery). The icons are vector
// drawings, so they stay sharp on any screen and at any zoom.
std::span<const StarterFile> StarterFiles();

// What writing the starter files did, by full path, in the order of
// StarterFiles().
struct StarterSiteResult
{
    std::vector<std::string> written;
    std::vector<std::string> kept; // something already stood there and was left alone
};

// Writes the starter files under folder, creating the folder (and any
// missing folder above it) and its icons folder as needed. A file is never
// written over: a file already at its name stays as it is and is reported
// as kept. A folder or any other thing that is not a file at one of the
// names is refused before anything is written (a CFileException naming it).
// A failure is a CFileException naming the file or folder; the files
// written before it stay, complete.
StarterSiteResult WriteStarterFiles(const std::string& folder);

// Fills each empty one of the gallery page, style sheet and icon fields
// with its starter path under folder (FOLDER/index.html for the gallery
// page).
void FillEmptyStarterFields(PageFieldValues& fields, const std::string& folder);

// Writes the starter files, then fills each empty one of the gallery page,
// style sheet and icon fields with its starter path (FOLDER/index.html for
// the gallery page). Fields that hold anything stay as they are; on a
// failure the document is unchanged.
StarterSiteResult ApplyStarterSite(CLumigroveDoc& doc, const std::string& folder);

// "Could not write the starter style: PATH: cause", for a failure of the two
// above.
std::string StarterSiteFailureMessage(const CFileException& e);
