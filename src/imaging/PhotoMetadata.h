#pragma once

#include "imaging/ImageCodec.h"
#include "imaging/ThumbnailMaker.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What photographs already say about themselves, read from the blocks of
// metadata their cameras and editors wrote (EXIF, XMP, IPTC): when they
// were taken, to order a gallery by, and a title and description, to start
// its captions from.

// When a photograph was taken, from the best source it carries.
struct TakenDate
{
    enum class Source {
        none,     // nothing tells: a missing file, or no date and no file time
        original, // EXIF DateTimeOriginal: when the shutter was pressed
        created,  // EXIF DateTimeDigitized (CreateDate): when it was stored
        fileTime, // the file's modification time: a copy or an edit may have moved it
    };
    Source source = Source::none;
    // ISO 8601 as read: "2024-05-01T10:00:00", with the offset ("+02:00")
    // when the picture gives one; a file time in UTC with "Z". Empty for none.
    std::string text;
    // Seconds since 1970 UTC, for ordering; a time without an offset is taken
    // in the local time zone (mktime), as the camera's clock would have been.
    std::int64_t instant = 0;
};

struct PhotoMetadata
{
    bool readable = false; // the file's header could be read
    std::string cause;     // why not, in a few words, when not
    TakenDate taken;
    // UTF-8, runs of white space (and control characters) made one space,
    // trimmed; what cameras write when nobody typed anything is dropped.
    std::string title;
    std::string description; // the same
};

// What the metadata offers as a caption: the description, else the title.
std::string CaptionFromMetadata(const PhotoMetadata& metadata);

// What a caption and an order take from the fields a picture's metadata
// holds (the image module reads them, with Exiv2). The date is EXIF
// DateTimeOriginal with OffsetTimeOriginal, else DateTimeDigitized with
// OffsetTimeDigitized; a blank, zero or malformed date counts as none.
// Each text field takes the first of its sources that says something, most
// deliberate first:
//   title        XMP dc:title, IPTC ObjectName (2:05), EXIF XPTitle
//   description  XMP dc:description, IPTC Caption-Abstract (2:120), EXIF
//                ImageDescription, XPComment, UserComment
// of a language alternative its x-default item, else its first that says
// something. IPTC text is UTF-8 when its character set (1:90) says so
// (ESC % G), a byte that starts no character replaced; otherwise, as EXIF's
// ASCII, UTF-8 when the bytes are that, else Latin-1. readable is set;
// source is never fileTime, which only a file has.
PhotoMetadata PhotoMetadataFromFields(const MetadataFields& fields);

// Reads the metadata of each picture from its header alone (no pixel is
// decoded), on several threads as MakeThumbnails works; the date falls
// back to the file's modification time (Source::fileTime). A picture that
// cannot be opened or read is readable=false with a cause, and keeps the
// file time when there is a file; the others go on. progress and cancel as
// MakeThumbnails takes them; a cancel leaves the pictures not yet read
// readable=false with a cause that says so. One result for each picture,
// in their order.
std::vector<PhotoMetadata> ReadPhotoMetadata(const std::vector<std::string>& pictures,
                                             const ThumbnailProgress& progress = {},
                                             const std::atomic<bool>* cancel = nullptr);
