#pragma once

// Photos whose metadata says things a page must show as text and never run:
// markup, entities, control characters, a text longer than a caption may
// be. Each with the caption stored when it is taken from the metadata.

#include "PhotoFixtures.h"

#include <string>
#include <string_view>
#include <vector>

namespace hostile_metadata {

enum class Block { xmp, iptc, exif };

struct HostileText
{
    const char* name;
    Block block;         // where the photo carries it
    std::string text;    // what it says, as its metadata is read
    std::string caption; // the caption it gives
};

inline std::string Repeat(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

inline const std::vector<HostileText>& Texts()
{
    static const std::vector<HostileText> texts = {
        { "script", Block::xmp, "<script>document.title=\"x\"</script>",
          "&lt;script&gt;document.title=&quot;x&quot;&lt;/script&gt;" },
        { "event handler", Block::iptc, "<img src=x onerror=\"document.title='x'\">",
          "&lt;img src=x onerror=&quot;document.title='x'&quot;&gt;" },
        { "attribute break-out", Block::exif, "\"><svg onload=alert(1)>", "&quot;&gt;&lt;svg onload=alert(1)&gt;" },
        // XMP holds "&amp;lt;b&amp;gt;": once decoded, the text names an entity.
        { "entities as text", Block::xmp, "&lt;b&gt; Tom &amp; Jerry", "&amp;lt;b&amp;gt; Tom &amp;amp; Jerry" },
        { "ampersand", Block::iptc, "Tom & Jerry <3", "Tom &amp; Jerry &lt;3" },
        { "control characters", Block::exif, "\x1B[2Jcleared \x07rang", "[2Jcleared rang" },
        // 2,000 characters of text, 2,400 of markup: 83 times the words
        // (1,992 characters), then "Crème" and a space, and "brûlée" would
        // go past the limit. Counted in bytes the cut would come far sooner.
        { "over-long", Block::xmp, Repeat("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e & caf\xC3\xA9 ", 100),
          Repeat("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e &amp; caf\xC3\xA9 ", 83) + "Cr\xC3\xA8me" },
    };
    return texts;
}

// A small JPEG that says text where its metadata says a description.
inline std::string PhotoSaying(const HostileText& hostile)
{
    using namespace photo_fixtures;
    switch (hostile.block) {
    case Block::xmp: {
        std::string escaped;
        for (const char c : hostile.text)
            escaped += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
        return Jpeg("", Xmp(LangAlt("dc:description", { { "x-default", escaped } })), "");
    }
    case Block::iptc:
        return Jpeg("", "", Photoshop(Iim({ { 1, 90, kUtf8Marker }, { 2, 120, hostile.text } })));
    case Block::exif:
        return Jpeg(Tiff({ Ascii(0x010E, hostile.text) }, {}), "", "");
    }
    return {};
}

} // namespace hostile_metadata
