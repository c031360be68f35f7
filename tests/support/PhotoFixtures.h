#pragma once

// Photographs as cameras and photo managers write them, made by the tests
// that read their metadata: the EXIF, IPTC and XMP blocks byte by byte, and
// small JPEG and PNG files carrying them where they belong.

#include <vips/vips8>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace photo_fixtures {

// ------------------------------------------------ blocks as cameras write them

struct Tag
{
    std::uint16_t id = 0;
    std::uint16_t type = 2; // ASCII; 1 bytes, 7 undefined
    std::string value;
};

inline Tag Ascii(std::uint16_t id, const std::string& text)
{
    return {id, 2, text + '\0'};
}

inline Tag Undefined(std::uint16_t id, const std::string& bytes)
{
    return {id, 7, bytes};
}

// UTF-16 code units as Windows' XP fields hold them: little-endian, a NUL
// unit at the end.
inline Tag WindowsText(std::uint16_t id, const std::u16string& units)
{
    std::string bytes;
    for (const char16_t u : units + u'\0') {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return {id, 1, bytes};
}

inline std::string Utf16Big(const std::u16string& units)
{
    std::string bytes;
    for (const char16_t u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

// A TIFF structure: IFD0 with the tags of ifd0 (and a pointer to the Exif
// directory when exif has tags), then the Exif directory, then the values
// too long for their entries.
inline std::string Tiff(std::vector<Tag> ifd0, std::vector<Tag> exif, bool bigEndian = false)
{
    std::string out = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    const auto put = [&](std::string& to, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            to += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    put(out, 8, 4);
    const auto sizeOf = [](std::size_t entries) { return static_cast<std::uint32_t>(2 + 12 * entries + 4); };
    const std::uint32_t exifAt = 8 + sizeOf(ifd0.size() + (exif.empty() ? 0 : 1));
    if (!exif.empty())
        ifd0.push_back({0x8769, 4, {}});
    std::uint32_t dataAt = exifAt + (exif.empty() ? 0 : sizeOf(exif.size()));
    std::string data;
    const auto directory = [&](std::vector<Tag>& tags) {
        std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.id < b.id; });
        put(out, static_cast<std::uint32_t>(tags.size()), 2);
        for (const Tag& t : tags) {
            put(out, t.id, 2);
            put(out, t.type, 2);
            if (t.id == 0x8769) {
                put(out, 1, 4);
                put(out, exifAt, 4);
                continue;
            }
            put(out, static_cast<std::uint32_t>(t.value.size()), 4);
            if (t.value.size() <= 4) {
                out += t.value + std::string(4 - t.value.size(), '\0');
            } else {
                put(out, dataAt + static_cast<std::uint32_t>(data.size()), 4);
                data += t.value;
                if (data.size() % 2)
                    data += '\0';
            }
        }
        put(out, 0, 4);
    };
    directory(ifd0);
    if (!exif.empty())
        directory(exif);
    return out + data;
}

struct Record
{
    int record = 2;
    int dataset = 0;
    std::string value;
};

inline std::string Iim(const std::vector<Record>& records)
{
    std::string out;
    for (const Record& r : records) {
        out += {'\x1C', static_cast<char>(r.record), static_cast<char>(r.dataset),
                static_cast<char>(r.value.size() >> 8), static_cast<char>(r.value.size() & 0xFF)};
        out += r.value;
    }
    return out;
}

// IIM records in Photoshop's image resources, as JPEG's APP13 holds them:
// a resource of another kind first, as editors write one.
inline std::string Photoshop(const std::string& iim)
{
    const auto resource = [](int id, const std::string& data) {
        std::string r = "8BIM";
        r += {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), '\0', '\0'};
        for (int shift = 24; shift >= 0; shift -= 8)
            r += static_cast<char>((data.size() >> shift) & 0xFF);
        return r + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
    };
    return std::string("Photoshop 3.0\0", 14) + resource(0x03ED, std::string(16, '\x01')) + resource(0x0404, iim);
}

inline const std::string kUtf8Marker = "\x1B%G";

inline std::string Xmp(const std::string& properties, const std::string& dublinCore = "xmlns:dc")
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" " +
           dublinCore + "=\"http://purl.org/dc/elements/1.1/\">\n" + properties +
           "\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

inline std::string LangAlt(const std::string& property, const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string out = "<" + property + "><rdf:Alt>";
    for (const auto& [lang, text] : items)
        out += "<rdf:li xml:lang=\"" + lang + "\">" + text + "</rdf:li>";
    return out + "</rdf:Alt></" + property + ">";
}

// ------------------------------------------------ files

inline std::string Segment(char marker, const std::string& payload)
{
    const std::size_t length = payload.size() + 2;
    return std::string{'\xFF', marker, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + payload;
}

// An 8 x 8 black picture as libvips writes it without metadata of its own, in the
// format of suffix (".jpg", ".png", ".gif").
inline std::string Bare(const char* suffix)
{
    void* buffer = nullptr;
    std::size_t size = 0;
    vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 3))
        .write_to_buffer((std::string(suffix) + "[strip]").c_str(), &buffer, &size);
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}

// The bare JPEG with segments right after its SOI, and after, when given,
// behind its EOI.
inline std::string JpegWith(const std::string& segments, const std::string& after = {})
{
    static const std::string bare = Bare(".jpg");
    return bare.substr(0, 2) + segments + bare.substr(2) + after;
}

// A small JPEG made by libvips, without metadata of its own, carrying the
// blocks given in the segments a camera writes them to; stray bytes, when
// given, stand between those and the rest, where libjpeg passes over them.
inline std::string Jpeg(const std::string& exif, const std::string& xmp, const std::string& iptc,
                 const std::string& stray = {})
{
    std::string segments;
    if (!exif.empty())
        segments += Segment('\xE1', std::string("Exif\0\0", 6) + exif);
    if (!xmp.empty())
        segments += Segment('\xE1', std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp);
    if (!iptc.empty())
        segments += Segment('\xED', iptc);
    return JpegWith(segments + stray);
}

// A PNG chunk: its length, type, data and CRC.
inline std::string PngChunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((data.size() >> shift) & 0xFF);
    chunk += type + data;
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : type + data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

// The bare PNG with chunks right after its IHDR.
inline std::string PngWith(const std::string& chunks)
{
    static const std::string bare = Bare(".png");
    constexpr std::size_t kAfterHeader = 8 + 12 + 13; // signature, IHDR
    return bare.substr(0, kAfterHeader) + chunks + bare.substr(kAfterHeader);
}

// A GIF extension: introducer, label, then data in sub-blocks of at most
// 255 bytes; an application's data begins with its 11 bytes of name.
inline std::string GifExtension(char label, const std::string& data, const std::string& application = {})
{
    std::string out {'\x21', label};
    if (!application.empty())
        out += static_cast<char>(application.size()) + application;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string piece = data.substr(at, 255);
        out += static_cast<char>(piece.size()) + piece;
    }
    return out + '\0';
}

// The bare GIF with extensions after its screen and colour table.
inline std::string GifWith(const std::string& extensions)
{
    static const std::string bare = Bare(".gif");
    const unsigned flags = static_cast<unsigned char>(bare[10]);
    const std::size_t table = (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
    return bare.substr(0, 13 + table) + extensions + bare.substr(13 + table);
}

// A small PNG made by libvips with the blocks given, which its loader reads.
inline std::string Png(const std::string& exif, const std::string& xmp)
{
    vips::VImage image = vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 3)).copy();
    vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
    vips_image_set_blob_copy(image.get_image(), "xmp-data", xmp.data(), xmp.size());
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(".png", &buffer, &size);
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}

} // namespace photo_fixtures
