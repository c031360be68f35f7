#pragma once

#include "imaging/PhotoMetadata.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CLumigroveDoc;

// The longest caption a photo's metadata gives, in characters: what IPTC
// holds of a caption.
inline constexpr std::size_t kMetadataCaptionLength = 2000;

// Text from a photo's metadata as the caption markup that shows it. A
// caption is HTML, written into the pages as it stands; what a photo says
// of itself is only words, and whoever handed over the photo chose them:
// '&', '<', '>' and '"' become character references, control characters
// other than tab and line feed go, a byte that starts no UTF-8 character
// becomes U+FFFD, and a text longer than kMetadataCaptionLength characters
// (of the markup) ends at the last word break within them, never inside a
// character or a reference.
std::string MetadataTextAsCaption(std::string_view text);

// What the metadata offers as a caption (CaptionFromMetadata), as markup:
// every caption taken from a photo's metadata is made here.
std::string CaptionFromPhoto(const PhotoMetadata& metadata);

// Which captions the photos' own metadata fills in, decided alike by both
// programs: a caption someone wrote stays unless replacing was asked for,
// and a picture whose metadata offers nothing keeps what it has.
struct MetadataCaptionPlan
{
    struct Change
    {
        int index;
        std::string caption;
    };
    std::vector<Change> changes; // in the order of the pictures asked about
    std::vector<int> written;    // kept: a caption was there and replacing was not asked for
    std::vector<int> offered;    // the metadata gives nothing, or what is there already
    struct Unread
    {
        int index;
        std::string cause;
    };
    std::vector<Unread> unread;  // the metadata could not be read
};

// pictures: positions in doc; metadata: what ReadPhotoMetadata found for
// their paths, in the same order.
MetadataCaptionPlan PlanMetadataCaptions(const CLumigroveDoc& doc, const std::vector<int>& pictures,
                                         const std::vector<PhotoMetadata>& metadata, bool bReplace);

// One line for the status bar or standard error: "2 captions taken from
// the photos' metadata; 1 kept as written; 1 photo without one".
std::string SummarizeMetadataCaptions(const MetadataCaptionPlan& plan);
