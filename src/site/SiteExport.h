#pragma once

#include "html/PublishReport.h"
#include "imaging/ThumbnailMaker.h"
#include "site/PublishResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPageInfo;

// A gallery as one folder that can be put on any web server: the pages,
// the style sheet and icons, and under photos/ a web-sized copy, a
// thumbnail and a slide page for every picture. The photo folders are only
// read.
//
//   DIR/NAME              the gallery page (and the all-images page), each
//                         named as its field's last component
//   DIR/NAME              the style sheet, bytes unchanged
//   DIR/icons/NAME        the three icons, bytes unchanged
//   DIR/photos/NAME       each picture's web copy, tn_NAME its thumbnail,
//                         and its slide page beside them
//   DIR/.lumigrove-export what the export wrote there (kExportManifest)
//
// Names taken twice (two folders holding a.jpg, or a.jpg beside a.png,
// whose slide pages would be one) are told apart in document order, the
// same on every run: the later ones get "-2", "-3", ... before the suffix.
// Names count as one as the disks and servers a site goes to see them:
// without regard to case (full Unicode folding) or Unicode form (NFC, NFD);
// a name keeps its own bytes. A name too long for the folder's file system
// (with "tn_" or as its slide page) is shortened, the same on every run:
// its stem cut, then "-" and 8 hex digits of a hash of the whole name; one
// that cannot be shortened enough refuses the run.

inline constexpr const char* kExportManifest = ".lumigrove-export";
inline constexpr const char* kExportPhotoFolder = "photos";
inline constexpr const char* kExportIconFolder = "icons";

struct ExportOptions
{
    int webSize = 2048;   // the longest edge of a web copy, never enlarged
    int thumbSize = 240;  // the longest edge of a thumbnail
    int quality = 85;     // of the JPEG and WebP pictures written
    bool keepMetadata = false; // web copies keep EXIF, XMP, IPTC (GPS too)
    bool originals = false;    // the original files instead of web copies
    std::int64_t maxPixels = kDefaultMaxPixels; // larger pictures are refused unread
    int threads = 0;      // pictures worked on at once; 0: one per core
    // Works out and reports everything a run would, writing nothing.
    bool checkOnly = false;
    // The document's own file, which nothing may overwrite (empty: untitled).
    std::string documentPath;

    bool operator==(const ExportOptions&) const = default;
};

// Called on the calling thread after each picture file is done: how many
// are done, of how many.
using ExportProgress = std::function<void(int done, int total)>;

// Exports page into the folder dir (made when missing, with its parents).
// Everything is planned before the first write: an output path where a
// file no export wrote stands, or where anything but a file stands,
// refuses the run. Each file is written whole to a temporary and renamed
// into place; files already up to date (by the manifest, and for pages by
// their bytes) are left alone with their times, and files an earlier
// export wrote that this one no longer needs are removed. A picture that
// cannot be read (not there, no file, or not an image the image module
// reads) is told and left out of the site: its files go, the pages link
// past it, the page record keeps it. A photo folder gone with every
// picture listed in it refuses the run instead. cancel, when set, stops the
// run within moments, leaving whole files only.
PublishResult ExportSite(const CPageInfo& page, const std::string& dir, const ExportOptions& options,
                        const ExportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);
