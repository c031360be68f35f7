#pragma once

#include "thumbs/PhotoMetadata.h"

#include <string>
#include <vector>

class CLumigroveDoc;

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
