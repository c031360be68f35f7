#include "imaging/ImageParts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// The file seen through a window of a few tens of kilobytes, read as the
// walk moves on: a large picture is never held whole. Every look past the
// end of the file, or at bytes that cannot be read, fails.
class CWindow
{
public:
    CWindow(std::uint64_t size, const ReadAt& read) : m_size(size), m_read(read) {}

    std::uint64_t Size() const { return m_size; }

    std::optional<unsigned> Byte(std::uint64_t at)
    {
        if (!Load(at, 1))
            return std::nullopt;
        return static_cast<unsigned char>(m_buffer[at - m_start]);
    }

    // count bytes (a few) at at, big-endian.
    std::optional<std::uint64_t> BigEndian(std::uint64_t at, std::size_t count)
    {
        if (!Load(at, count))
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << 8 | static_cast<unsigned char>(m_buffer[at - m_start + i]);
        return value;
    }

    std::optional<std::uint64_t> LittleEndian32(std::uint64_t at)
    {
        if (!Load(at, 4))
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 4; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(m_buffer[at - m_start + i]);
        return value;
    }

    // Whether the bytes at at are text.
    bool Holds(std::uint64_t at, std::string_view text)
    {
        return Load(at, text.size()) && std::memcmp(m_buffer + (at - m_start), text.data(), text.size()) == 0;
    }

    // Where the next byte of value stands at or after from, or none.
    std::optional<std::uint64_t> Find(std::uint64_t from, unsigned char value)
    {
        for (std::uint64_t at = from; at < m_size;) {
            if (!Load(at, 1))
                return std::nullopt;
            const char* begin = m_buffer + (at - m_start);
            const std::size_t left = static_cast<std::size_t>(m_start + m_filled - at);
            if (const void* found = std::memchr(begin, value, left))
                return at + static_cast<std::size_t>(static_cast<const char*>(found) - begin);
            at += left;
        }
        return std::nullopt;
    }

private:
    bool Load(std::uint64_t at, std::size_t count)
    {
        if (at > m_size || count > m_size - at)
            return false;
        if (at >= m_start && at + count <= m_start + m_filled)
            return true;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof m_buffer, m_size - at));
        m_start = at;
        m_filled = std::min(m_read(at, m_buffer, wanted), wanted);
        return m_filled >= count;
    }

    std::uint64_t m_size;
    const ReadAt& m_read;
    std::uint64_t m_start = 0;
    std::size_t m_filled = 0;
    char m_buffer[1 << 16];
};

// The runs taken, joined where they touch.
class CParts
{
public:
    void Keep(std::uint64_t from, std::uint64_t to)
    {
        if (to <= from)
            return;
        if (!m_parts.keep.empty() && m_parts.keep.back().offset + m_parts.keep.back().length == from)
            m_parts.keep.back().length += to - from;
        else
            m_parts.keep.push_back({from, to - from});
    }

    ImageParts Understood()
    {
        m_parts.understood = true;
        return std::move(m_parts);
    }

private:
    ImageParts m_parts;
};

const ImageParts kNotUnderstood;

// ------------------------------------------------------------------ JPEG

// Where the entropy-coded data that starts at from ends: at the marker
// after it (0xFF, not a stuffed zero or a restart marker), or none.
std::optional<std::uint64_t> EndOfScan(CWindow& file, std::uint64_t from)
{
    for (std::uint64_t at = from;;) {
        const std::optional<std::uint64_t> ff = file.Find(at, 0xFF);
        if (!ff)
            return std::nullopt;
        const std::optional<unsigned> next = file.Byte(*ff + 1);
        if (!next)
            return std::nullopt;
        if (*next != 0x00 && !(*next >= 0xD0 && *next <= 0xD7))
            return *ff;
        at = *ff + 2;
    }
}

ImageParts JpegParts(CWindow& file)
{
    CParts parts;
    parts.Keep(0, 2); // SOI
    bool frame = false;
    bool scanned = false;
    std::uint64_t at = 2;
    for (;;) {
        // A marker, after any fill bytes, which go or stay with it.
        if (file.Byte(at) != 0xFFu)
            return kNotUnderstood;
        std::uint64_t codeAt = at + 1;
        std::optional<unsigned> code = file.Byte(codeAt);
        while (code == 0xFFu)
            code = file.Byte(++codeAt);
        if (!code)
            return kNotUnderstood;
        const std::uint64_t after = codeAt + 1;
        if (*code == 0xD9) { // EOI: whatever follows goes
            if (!scanned)
                return kNotUnderstood;
            parts.Keep(at, after);
            return parts.Understood();
        }
        const std::optional<std::uint64_t> length = file.BigEndian(after, 2);
        if (!length || *length < 2 || *length > file.Size() - after)
            return kNotUnderstood;
        const std::uint64_t end = after + *length;
        const std::uint64_t payload = after + 2;
        const unsigned c = *code;
        // Whether the segment's own bytes begin with text.
        const auto says = [&](std::string_view text) { return *length - 2 >= text.size() && file.Holds(payload, text); };
        bool keep = true;
        if (c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC) {
            frame = true; // SOFn
        } else if (c == 0xC4 || c == 0xCC || c == 0xDB || c == 0xDD || c == 0xDC) {
            // DHT, DAC, DQT, DRI, DNL
        } else if (c == 0xDA) {
            if (!frame)
                return kNotUnderstood;
            const std::optional<std::uint64_t> scanEnd = EndOfScan(file, end);
            if (!scanEnd)
                return kNotUnderstood;
            parts.Keep(at, *scanEnd);
            scanned = true;
            at = *scanEnd;
            continue;
        } else if (c == 0xE0) {
            // JFIF with no thumbnail (its two sizes zero); JFXX and the
            // rest of APP0 go.
            keep = *length == 16 && says(std::string_view("JFIF\0", 5)) &&
                   file.BigEndian(payload + 12, 2) == 0u;
        } else if (c == 0xEE && says("Adobe")) {
            // Its colour transform says how the samples decode.
            if (*length != 14)
                return kNotUnderstood;
        } else if (c == 0xE2 && says(std::string_view("ICC_PROFILE\0", 12))) {
            return kNotUnderstood; // colours to apply
        } else if ((c >= 0xE0 && c <= 0xEF) || c == 0xFE) {
            keep = false; // APPn, COM
        } else {
            return kNotUnderstood; // hierarchical, JPG extensions, reserved
        }
        if (keep)
            parts.Keep(at, end);
        at = end;
    }
}

// ------------------------------------------------------------------- PNG

bool IsLetter(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

ImageParts PngParts(CWindow& file)
{
    static constexpr std::string_view kKept[] = {
        "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "sBIT", "bKGD",
        "cICP", "mDCV", "mDCv", "cLLI", "cLLi", "pHYs", "acTL", "fcTL", "fdAT",
    };
    CParts parts;
    parts.Keep(0, 8);
    bool header = false;
    bool image = false;
    for (std::uint64_t at = 8;;) {
        const std::optional<std::uint64_t> length = file.BigEndian(at, 4);
        if (!length || *length > 0x7FFFFFFF || *length + 12 > file.Size() - at)
            return kNotUnderstood;
        char type[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<unsigned> letter = file.Byte(at + 4 + i);
            if (!letter || !IsLetter(*letter))
                return kNotUnderstood;
            type[i] = static_cast<char>(*letter);
        }
        const std::string_view name(type, 4);
        const std::uint64_t end = at + 12 + *length;
        if (header == (name == "IHDR"))
            return kNotUnderstood; // IHDR first, and once
        header = true;
        image = image || name == "IDAT";
        if (name == "IEND") {
            if (!image)
                return kNotUnderstood;
            parts.Keep(at, end);
            return parts.Understood();
        }
        if (std::find(std::begin(kKept), std::end(kKept), name) != std::end(kKept))
            parts.Keep(at, end);
        else if (name == "iCCP" || (type[0] >= 'A' && type[0] <= 'Z'))
            return kNotUnderstood; // colours to apply, or a critical chunk unknown here
        at = end;
    }
}

// ------------------------------------------------------------------- GIF

// Where the data sub-blocks that start at at end (past their terminator).
std::optional<std::uint64_t> SkipSubBlocks(CWindow& file, std::uint64_t at)
{
    for (;;) {
        const std::optional<unsigned> length = file.Byte(at);
        if (!length)
            return std::nullopt;
        at += 1 + *length;
        if (*length == 0)
            return at;
    }
}

// The size of a colour table that packed flags announce.
std::uint64_t ColourTable(unsigned flags)
{
    return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
}

ImageParts GifParts(CWindow& file)
{
    const std::optional<unsigned> screenFlags = file.Byte(10);
    if (!screenFlags)
        return kNotUnderstood;
    CParts parts;
    std::uint64_t at = 13 + ColourTable(*screenFlags);
    parts.Keep(0, at);
    for (;;) {
        const std::optional<unsigned> introducer = file.Byte(at);
        if (introducer == 0x3Bu) { // the trailer: whatever follows goes
            parts.Keep(at, at + 1);
            return parts.Understood();
        }
        std::optional<std::uint64_t> end;
        bool keep = true;
        if (introducer == 0x2Cu) {
            const std::optional<unsigned> flags = file.Byte(at + 9);
            if (!flags)
                return kNotUnderstood;
            // The descriptor, its colour table, the LZW code size, the data.
            end = SkipSubBlocks(file, at + 10 + ColourTable(*flags) + 1);
        } else if (introducer == 0x21u) {
            const std::optional<unsigned> label = file.Byte(at + 1);
            if (!label)
                return kNotUnderstood;
            end = SkipSubBlocks(file, at + 2);
            if (*label == 0xFF) {
                // The loop count alone: "NETSCAPE2.0", then one sub-block of
                // 1 and the count.
                keep = end == at + 19 && file.Byte(at + 2) == 11u && file.Holds(at + 3, "NETSCAPE2.0") &&
                       file.Byte(at + 14) == 3u && file.Byte(at + 15) == 1u;
            } else {
                keep = *label == 0xF9; // a graphic control; comments and plain text go
            }
        } else {
            return kNotUnderstood;
        }
        if (!end || *end > file.Size())
            return kNotUnderstood;
        if (keep)
            parts.Keep(at, *end);
        at = *end;
    }
}

// ------------------------------------------------------------------ WebP

ImageParts WebpParts(CWindow& file)
{
    const std::optional<std::uint64_t> riff = file.LittleEndian32(4);
    if (!riff || *riff < 4 || *riff > file.Size() - 8)
        return kNotUnderstood;
    const std::uint64_t riffEnd = 8 + *riff;
    bool extended = false;
    bool image = false;
    for (std::uint64_t at = 12; at < riffEnd;) {
        const std::optional<std::uint64_t> length = file.LittleEndian32(at + 4);
        if (!length || *length + 8 > riffEnd - at)
            return kNotUnderstood;
        const bool first = at == 12;
        const bool still = file.Holds(at, "VP8 ") || file.Holds(at, "VP8L");
        if (file.Holds(at, "VP8X") && first) {
            // No profile, EXIF or XMP announced.
            const std::optional<unsigned> flags = file.Byte(at + 8);
            if (!flags || (*flags & 0x2C) != 0)
                return kNotUnderstood;
            extended = true;
        } else if (still && (first || extended)) {
            image = true;
        } else if (!extended || !(file.Holds(at, "ALPH") || file.Holds(at, "ANIM") || file.Holds(at, "ANMF"))) {
            return kNotUnderstood;
        } else {
            image = image || file.Holds(at, "ANMF");
        }
        at += 8 + *length + (*length & 1);
        if (at > riffEnd)
            return kNotUnderstood;
    }
    if (!image)
        return kNotUnderstood;
    CParts parts;
    parts.Keep(0, riffEnd);
    return parts.Understood();
}

} // namespace

ImageParts FindImageParts(std::uint64_t size, const ReadAt& read)
{
    CWindow file(size, read);
    if (file.Holds(0, "\xFF\xD8\xFF"))
        return JpegParts(file);
    if (file.Holds(0, "\x89PNG\r\n\x1A\n"))
        return PngParts(file);
    if (file.Holds(0, "GIF87a") || file.Holds(0, "GIF89a"))
        return GifParts(file);
    if (file.Holds(0, "RIFF") && file.Holds(8, "WEBP"))
        return WebpParts(file);
    return kNotUnderstood;
}
