#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What thumbnails need of an image library, behind a line the programs
// cross only when they make thumbnails: libvips and the hundred libraries
// it brings take a noticeable time to load, which every start of the
// command-line tool would pay. The implementation lives in a module
// (liblumigrove-vips.so) loaded on first use.

// What the user is told of a picture, wherever it was read.
inline constexpr std::string_view kPictureDamaged = "it is damaged or cut short";
inline constexpr std::string_view kPictureTooLargeForMemory = "there was not enough memory to read it";
inline constexpr std::string_view kPictureNotAFile = "not a file";

// One thumbnail as the caller wants it.
struct ThumbnailRequest
{
    int size = 0;    // the longest edge fit to this, never enlarged
    int quality = 0; // where the format takes one
    // A picture whose header claims more pixels is refused unread.
    std::int64_t maxPixels = 0;
    // What the pictures a decoder must read whole may hold at once, in
    // bytes, all callers together; a larger one is refused.
    std::int64_t wholeReadBytes = 0;
    // Set while the picture is under way: its work stops within moments.
    const std::atomic<bool>* cancel = nullptr;
    // The picture's EXIF, XMP and IPTC stay (its orientation applied and
    // reset); without, every field of metadata goes.
    bool keepMetadata = false;
    // A picture that already is what would be made (within size, upright,
    // in the format of the suffix, without a colour profile to apply) is
    // not made: asIs tells the caller to take the picture's own bytes, less
    // the metadata its container holds unless kept (FindImageParts), or to
    // ask again without asIsWhenFit where the container cannot go as it is.
    bool asIsWhenFit = false;
};

enum class CodecOutcome { made, asIs, failed, cancelled };

// What a picture says about itself, field by field, as its metadata holds
// it (see PhotoMetadataFromFields for what is made of it); empty where the
// picture has nothing. Texts whose format names no encoding, or one its
// writers ignore, are the stored bytes.
struct MetadataFields
{
    // EXIF: "YYYY:MM:DD HH:MM:SS" and "+HH:MM", as stored.
    std::string dateTimeOriginal, offsetTimeOriginal;
    std::string dateTimeDigitized, offsetTimeDigitized;
    std::string imageDescription; // EXIF ImageDescription: ASCII, in practice UTF-8 or Latin-1
    std::string xpTitle, xpComment; // Windows' EXIF fields: UTF-16LE
    std::string userComment; // eight bytes naming the character code, then the text
    bool exifBigEndian = false; // the byte order of the EXIF, which a UNICODE UserComment takes
    // IPTC-IIM: the character set (1:90), ObjectName (2:05), Caption-Abstract (2:120).
    std::string iptcCharacterSet, iptcObjectName, iptcCaption;
    // XMP dc:title and dc:description, UTF-8: each language's text by its
    // xml:lang ("x-default" the one to show when none is asked for), or one
    // item without a language when the property is plain text.
    using Items = std::vector<std::pair<std::string, std::string>>;
    Items xmpTitle, xmpDescription;
};

class IImageCodec
{
public:
    // Why thumbnails of files with this suffix (no dot, any case) cannot be
    // written, or empty when they can.
    virtual std::string CannotWrite(const std::string& suffix) = 0;

    // The thumbnail of the picture read from descriptor, in the format of
    // suffix: upright, in sRGB, without metadata (request says what may
    // stay, and when the picture itself will do). Failed with the reason in
    // cause when the picture cannot be read or written or is too large;
    // cancelled, with nothing in bytes, when request.cancel was set.
    virtual CodecOutcome MakeThumbnail(int descriptor, const std::string& suffix, const ThumbnailRequest& request,
                                       std::string& bytes, std::string& cause) = 0;

    // The metadata of the picture read from descriptor, from its header
    // alone: no pixel is decoded. False with the reason in cause when the
    // picture cannot be read.
    virtual bool ReadMetadata(int descriptor, MetadataFields& fields, std::string& cause) = 0;

    // The image library and its version as it runs: "libvips 8.14.1".
    virtual std::string LibraryVersion() = 0;

    // How many threads the library may give one picture.
    virtual void SetConcurrency(int threads) = 0;
    // Called by each thread that made thumbnails before it ends.
    virtual void ThreadDone() = 0;

protected:
    ~IImageCodec() = default;
};

// The module's one entry point; null with the reason in failure when the
// library could not start.
using ImageCodecEntry = IImageCodec* (*)(std::string& failure);
inline constexpr const char* kImageCodecEntry = "LumigroveImageCodec";
