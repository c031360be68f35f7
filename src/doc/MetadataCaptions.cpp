#include "doc/MetadataCaptions.h"

#include "doc/LumigroveDoc.h"

#include <stdexcept>

MetadataCaptionPlan PlanMetadataCaptions(const CLumigroveDoc& doc, const std::vector<int>& pictures,
                                         const std::vector<PhotoMetadata>& metadata, bool bReplace)
{
    if (metadata.size() != pictures.size())
        throw std::invalid_argument("metadata for every picture asked about");
    MetadataCaptionPlan plan;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const int index = pictures[k];
        if (!metadata[k].readable) {
            plan.unread.push_back({ index, metadata[k].cause });
            continue;
        }
        const std::string caption = CaptionFromMetadata(metadata[k]);
        const std::string current = doc.GetPictureCaption(index);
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
