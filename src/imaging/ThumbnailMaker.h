#pragma once

#include "framework/File.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Thumbnails beside the pictures: for a picture NAME, the file tn_NAME in
// the same folder, which the published pages link to.

// The most pixels a picture may claim, in its header, for a thumbnail to
// be made of it: a few bytes can claim a picture that takes gigabytes to
// decode.
inline constexpr std::int64_t kDefaultMaxPixels = 200'000'000;
// Pictures that a decoder must read whole hold at most this many bytes for
// each pixel of the limit, all workers together: an 8-bit RGB picture of
// the limit fits, and with what the rest of the work takes a run stays
// under 1 GiB by default.
inline constexpr int kWholeReadBytesPerPixel = 3;

struct ThumbnailOptions
{
    enum class Mode {
        missing, // make only the thumbnails that are not there
        refresh, // also remake those older than their picture or its last change
        force,   // remake them all
    };

    int size = 240;    // the longest edge, in pixels; a smaller picture is not enlarged
    int quality = 85;  // of JPEG and WebP thumbnails, 1 to 100
    Mode mode = Mode::missing;
    int threads = 0;   // pictures worked on at once; 0: one per core
    std::int64_t maxPixels = kDefaultMaxPixels; // larger pictures are refused unread
};

struct ThumbnailFailure
{
    std::string picture;
    std::string cause; // in a few words, as the image library or the system says it
};

struct ThumbnailResult
{
    int made = 0;         // written (new or remade)
    int alreadyThere = 0; // left as they were
    std::vector<ThumbnailFailure> failed; // in the order of the pictures
    bool cancelled = false; // stopped early; what was made stays, nothing half-made does
};

// Called from the thread that called MakeThumbnails, after each picture is
// done: how many are done, of how many.
using ThumbnailProgress = std::function<void(int done, int total)>;

// Makes the thumbnails of pictures (a picture listed twice is made once),
// on several threads. Each thumbnail fits the longest edge to options.size,
// is turned upright by the picture's EXIF orientation, converted to sRGB,
// stripped of metadata and written in the picture's own format (JPEG, PNG,
// WebP, ...) to a temporary file that is renamed into place. A picture that
// cannot be read or written, or is larger than options.maxPixels, is
// reported and the others go on, as is one whose thumbnail path holds
// something other than a file. A picture in refused is not touched: its
// failure is told as given (a thumbnail that would replace another file of
// the gallery, say). cancel, when given and set, stops the work within
// moments, also inside the pictures under way (the decoders of GIF, HEIF
// and WebP, which have all of a picture's bytes before they start, finish
// first); a picture stopped inside is neither made nor failed and leaves
// nothing behind. Temporaries that killed runs left in the folders of the
// thumbnails are removed first.
// libvips is started on first use; its operation cache is turned off and
// its own worker count set so that its threads and ours share the cores.
ThumbnailResult MakeThumbnails(const std::vector<std::string>& pictures, const ThumbnailOptions& options,
                               const ThumbnailProgress& progress = {},
                               const std::atomic<bool>* cancel = nullptr,
                               const std::vector<ThumbnailFailure>& refused = {});

// One picture file made from another, for a folder of its own (an exported
// site): the caller has decided that target is to be made.
struct ImageJob
{
    enum class Kind {
        thumbnail, // fit to size, upright, sRGB, without metadata
        webCopy,   // the same, or the picture's own bytes less its metadata when it already is that
        original,  // the picture's bytes, unchanged, in a file of its own
        copy,      // any file's bytes, unchanged, in a file of its own
    };

    std::string source;
    std::string target; // its suffix says the format written
    Kind kind = Kind::thumbnail;
    int size = 240;
    bool keepMetadata = false; // of a web copy: EXIF, XMP and IPTC stay
};

struct ImageJobOptions
{
    int quality = 85;
    int threads = 0; // pictures worked on at once; 0: one per core
    std::int64_t maxPixels = kDefaultMaxPixels;
    // Called on the job's thread before each target takes its name; a
    // failure it throws fails that job's writing.
    NamingNotice beforeNaming;
};

struct ImageJobOutcome
{
    enum class State {
        made,
        failed,      // the picture could not be read or made
        writeFailed, // the target could not be written
        notDone,     // cancelled before or inside it
    };
    State state = State::notDone;
    std::string cause;            // of a failure, in a few words
};

struct ImageJobsResult
{
    std::vector<ImageJobOutcome> outcomes; // one a job, in their order
    bool cancelled = false; // stopped before every job was done: cancelled, or after a failed write
};

// Makes every job's target, on several threads, each written whole to a
// temporary beside it and renamed into place over whatever file stands
// there, with the permissions of a new file; a copy streams, holding a
// piece of a megabyte at a time whatever the file's size. A picture that cannot be read or made is told and the others go
// on; a target that cannot be written is told and no job is begun after
// it (the jobs under way finish); cancel stops the work as it stops
// MakeThumbnails. Temporaries that killed runs left in the
// targets' folders are removed first.
ImageJobsResult MakeImages(const std::vector<ImageJob>& jobs, const ImageJobOptions& options,
                           const ThumbnailProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The image library the thumbnails are made with, as it runs ("libvips
// 8.14.1"), loading it if no thumbnail has yet; empty when it cannot load.
std::string ImageLibraryVersion();
