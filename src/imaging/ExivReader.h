#pragma once

#include "imaging/ImageCodec.h"

#include <cstddef>

// The metadata of a picture in memory, read with Exiv2: the fields
// MetadataFields names, from whichever of its blocks (EXIF, IPTC, XMP)
// the picture's format keeps them in. Only the metadata is read, never the
// pixels. Never throws, short of memory.
enum class ExivRead {
    read,
    unknownType, // no format Exiv2 knows: perhaps an image it has no reader for
    damaged,     // the format is known, its structure is not sound
    outOfMemory, // what the file claims to hold did not fit
};
ExivRead ReadExivMetadata(const unsigned char* bytes, std::size_t size, MetadataFields& fields);
