#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Which bytes of a picture file are its image, for a picture that goes out
// as it is: the image library does not tell every block a container can
// carry (a GIF's XMP and comments, a JPEG's COM and other APPn segments,
// bytes after the end of the image), so the container's structure is
// walked here against a list of what is known to be image data. Anything
// else is left out, where leaving it out keeps the file whole and the
// picture the same; where it would not, the picture is not understood and
// must be made anew.

// A run of a file's bytes.
struct ByteRange
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    bool operator==(const ByteRange&) const = default;
};

// Reads up to count bytes at offset into buffer; fewer only at the end of
// the file or when it cannot be read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, void* buffer, std::size_t count)>;

struct ImageParts
{
    // False when the container is not one of those walked here (JPEG, PNG,
    // GIF, WebP), is damaged, or holds something that cannot be left out
    // (a colour profile, whose colours the pixels need).
    bool understood = false;
    // The runs to take, in order, joined where they touch: the whole file
    // when it holds nothing but its image.
    std::vector<ByteRange> keep;
};

// Walks the file of size bytes that read gives, from its first bytes on;
// never asks for bytes past size.
//   JPEG: SOI, the frame, tables and scans (SOFn, DHT, DAC, DQT, DRI, DNL,
//   SOS and the entropy-coded data), an APP0 JFIF without a thumbnail, an
//   APP14 Adobe (its colour transform), EOI. COM and other APPn go, as does
//   anything after EOI; an ICC profile is not understood.
//   PNG: the critical chunks, the colour chunks (tRNS, gAMA, cHRM, sRGB,
//   sBIT, bKGD, cICP, mDCV, cLLI), pHYs and the animation chunks; other
//   ancillary chunks (tEXt, zTXt, iTXt, eXIf, tIME, ...) go, as does
//   anything after IEND; iCCP is not understood.
//   GIF: the screen and colour tables, images, graphic controls and the
//   NETSCAPE2.0 loop count; comments, plain text and other application
//   extensions (XMP) go, as does anything after the trailer.
//   WebP: understood only when nothing is to go but bytes after the RIFF
//   chunk, as leaving a chunk out would change the container's header.
ImageParts FindImageParts(std::uint64_t size, const ReadAt& read);
