#pragma once

#include "imaging/ImageCodec.h"

#include <cstddef>
#include <string_view>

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
// The same of the picture open as descriptor, read a piece at a time: only
// what the format's reader looks at is read, and a file cut short while it
// is read reads as damaged.
ExivRead ReadExivMetadata(int descriptor, MetadataFields& fields);

// Told by a process that reads pictures on one thread alone, before the
// first: the reads then take no turn (see ReadingTurn).
void ExivReadsOnOneThread();

// What the user is told of a picture that could not be read so; empty for
// read and unknownType.
std::string_view ExivReadCause(ExivRead outcome);
