/*
 * Turns the words a photo carries about itself into caption markup and decides which pictures take
 * it. Planning passes the metadata of each readable photo through CaptionFromPhoto, compares the
 * finished markup with the caption the document holds, and puts the picture into one of four
 * lists. The document is only read here, so carrying out the changes is left to the caller; the
 * summary line needs just the sizes of the lists.
 */
#include "doc/MetadataCaptions.h"

#include "doc/LumigroveDoc.h"
#include "framework/Mbcs.h"
#include "html/AltText.h"

#include <stdexcept>

namespace {

bool IsWordBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// C0 controls but tab and line feed, DEL, and the C1 controls (U+0080 to
// U+009F): sequence is one whole UTF-8 character.
bool IsDroppedControl(std::string_view sequence)
{
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1)
        return (first < 0x20 && first != '\t' && first != '\n') || first == 0x7F;
    return sequence.size() == 2 && first == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

void TrimEnd(std::string& text)
{
    while (!text.empty() && IsWordBreak(text.back()))
        text.pop_back();
}

} // namespace

std::string MetadataTextAsCaption(std::string_view text)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    out.reserve(text.size());
    std::size_t characters = 0;
    std::size_t lastBreak = std::string::npos; // out's length before the last word break
    bool cut = false;
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 means that no character starts at i: U+FFFD stands in for that byte, and i
        // still moves on by one, or the loop would not end.
        const std::size_t length = mbcs::Utf8SequenceLength(text, i);
        const std::string_view sequence = length == 0 ? kReplacement : text.substr(i, length);
        i += length == 0 ? 1 : length;
        if (IsDroppedControl(sequence))
            continue;
        const std::size_t before = out.size();
        AppendTextAsHtml(out, sequence);
        // A reference is as many characters as it has bytes, all ASCII.
        const std::size_t added = sequence.size() == 1 ? out.size() - before : 1;
        // Noted before the length test, so a break just past the limit counts too: after 2000
        // characters a space sets lastBreak to 2000, and the last word stays whole.
        if (IsWordBreak(sequence[0]))
            lastBreak = before;
        // The whole append is undone, which keeps a reference in one piece: at 1998 characters a
        // five-character reference would reach 2003, so none of it stays.
        if (characters + added > kMetadataCaptionLength) {
            out.resize(before);
            cut = true;
            break;
        }
        characters += added;
    }
    if (!cut)
        return out;
    // A word cut short is left out, unless it is all there is.
    std::string words = out.substr(0, lastBreak == std::string::npos ? 0 : lastBreak);
    TrimEnd(words);
    // Empty when no break was seen, or when only breaks came before the cut word; the text then
    // ends at the limit itself.
    if (words.empty()) {
        TrimEnd(out);
        return out;
    }
    return words;
}

std::string CaptionFromPhoto(const PhotoMetadata& metadata)
{
    return MetadataTextAsCaption(CaptionFromMetadata(metadata));
}

MetadataCaptionPlan PlanMetadataCaptions(const CLumigroveDoc& doc, const std::vector<int>& pictures,
                                         const std::vector<PhotoMetadata>& metadata, bool bReplace)
{
    // The two vectors are paired by position, and metadata[k] is not checked again below.
    if (metadata.size() != pictures.size())
        throw std::invalid_argument("metadata for every picture asked about");
    MetadataCaptionPlan plan;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const int index = pictures[k];
        if (!metadata[k].readable) {
            plan.unread.push_back({ index, metadata[k].cause });
            continue;
        }
        const std::string caption = CaptionFromPhoto(metadata[k]);
        const std::string current = doc.GetPictureCaption(index);
        // Equality is tested before bReplace, so a caption that already matches is never listed as
        // a change. With "Beach" in place, an offered "Beach" goes to offered; "Sea" goes to
        // written, or to changes when replacing.
        if (caption.empty() || caption == current)
            plan.offered.push_back(index);
        else if (!current.empty() && !bReplace)
            plan.written.push_back(index);
        else
            plan.changes.push_back({ index, caption });
    }
    return plan;
}

namespace {

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string SummarizeMetadataCaptions(const MetadataCaptionPlan& plan)
{
    std::string line = Count(plan.changes.size(), "caption", "captions") + " taken from the photos' metadata";
    if (!plan.written.empty())
        line += "; " + Count(plan.written.size(), "caption", "captions") + " kept as written";
    if (!plan.offered.empty())
        line += "; " + Count(plan.offered.size(), "photo", "photos") + " with nothing new to offer";
    if (!plan.unread.empty())
        line += "; " + Count(plan.unread.size(), "photo", "photos") + " whose metadata could not be read";
    return line;
}
