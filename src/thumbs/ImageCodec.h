#pragma once

#include <string>

// What thumbnails need of an image library, behind a line the programs
// cross only when they make thumbnails: libvips and the hundred libraries
// it brings take a noticeable time to load, which every start of the
// command-line tool would pay. The implementation lives in a module
// (liblumigrove-vips.so) loaded on first use.
class IImageCodec
{
public:
    // Why thumbnails of files with this suffix (no dot, any case) cannot be
    // written, or empty when they can.
    virtual std::string CannotWrite(const std::string& suffix) = 0;

    // The thumbnail of the picture read from descriptor, in the format of
    // suffix: the longest edge fit to size without enlarging, upright, in
    // sRGB, without metadata, at quality where the format takes one. False
    // with the reason in cause when the picture cannot be read or written.
    virtual bool MakeThumbnail(int descriptor, const std::string& suffix, int size, int quality, std::string& bytes,
                               std::string& cause) = 0;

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
