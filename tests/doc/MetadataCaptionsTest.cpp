#include "doc/MetadataCaptions.h"

#include "HostileMetadata.h"
#include "doc/LumigroveDoc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hostile_metadata::Repeat;

std::string CaptionOf(const std::string& description)
{
    PhotoMetadata metadata;
    metadata.readable = true;
    metadata.description = description;
    return CaptionFromPhoto(metadata);
}

// What a photo says of itself is stored as the markup that shows it, so no
// page runs it; the title stands in when there is no description.
TEST(MetadataCaptions, HostileTextsBecomeTextAndTheirCaptionsKeepTheLimit)
{
    for (const auto& hostile : hostile_metadata::Texts()) {
        SCOPED_TRACE(hostile.name);
        EXPECT_EQ(CaptionOf(hostile.text), hostile.caption);
    }
    PhotoMetadata titled;
    titled.readable = true;
    titled.title = "<b>Bold</b>";
    EXPECT_EQ(CaptionFromPhoto(titled), "&lt;b&gt;Bold&lt;/b&gt;");
}

// The edges of the rule, whatever a parser leaves in the text.
TEST(MetadataCaptions, ControlsGoAndTheCutFallsBetweenWholeCharacters)
{
    const std::string a1995(1995, 'a');
    const struct
    {
        const char* name;
        std::string text;
        std::string caption;
    } cases[] = {
        { "tab and line feed stay", "one\ttwo\nthree", "one\ttwo\nthree" },
        { "CR, DEL and C1 controls go", "a\rb\x7F" "c\xC2\x85" "d\xC2\x9F" "e\xC2\xA0" "f", "abcde\xC2\xA0" "f" },
        { "a byte that starts no character", "caf\xE9!", "caf\xEF\xBF\xBD!" },
        { "exactly the limit", Repeat("abcd ", 399) + "abcd", Repeat("abcd ", 399) + "abcd" },
        { "a word ending at the limit is whole", a1995 + " bcde fg", a1995 + " bcde" },
        { "one long word is cut between references", Repeat("&", 401), Repeat("&amp;", 400) },
        { "one long word is cut between characters", Repeat("\xC3\xA9", 2001), Repeat("\xC3\xA9", 2000) },
        { "a reference that would pass the limit goes whole", a1995 + "a&", a1995 + "a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MetadataTextAsCaption(c.text), c.caption);
    }
}

// The plan fills captions with the markup, and a caption that already is
// that markup is not offered again.
TEST(MetadataCaptions, ThePlanTakesTheMarkup)
{
    CLumigroveDoc doc;
    doc.AddPicture("/p/a.jpg");
    doc.AddPicture("/p/b.jpg");
    doc.SetPictureCaption(1, "Tom &amp; Jerry");
    PhotoMetadata says;
    says.readable = true;
    says.description = "Tom & Jerry";
    const MetadataCaptionPlan plan = PlanMetadataCaptions(doc, { 0, 1 }, { says, says }, true);
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0].index, 0);
    EXPECT_EQ(plan.changes[0].caption, "Tom &amp; Jerry");
    EXPECT_EQ(plan.offered, std::vector<int> { 1 });
}

} // namespace
