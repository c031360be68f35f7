#pragma once

#include "framework/Mbcs.h"
#include "framework/Paths.h" // the files beside a picture, which the links lead to

#include <string>
#include <string_view>

class CPublishReport;

// How the pages link to one another and to the files the document names.
// Paths are full paths with the separator sep (the platform's own unless a
// caller says otherwise); links always use '/'. Nothing is normalised or
// checked against the file system.

// The link from the folder of from to to, or empty when the two paths share
// no folder; that is added to report, when one is given.
std::string RelativePath(const std::string& from, const std::string& to,
                         char sep = mbcs::kNativeSeparator, CPublishReport* report = nullptr);

// The link to the thumbnail beside the picture to ("tn_" + its file name).
std::string ThumbnailPath(const std::string& from, const std::string& to,
                          char sep = mbcs::kNativeSeparator, CPublishReport* report = nullptr);

// The link to the slide page of the picture to.
std::string SlidePagePath(const std::string& from, const std::string& to,
                          char sep = mbcs::kNativeSeparator, CPublishReport* report = nullptr);

// The same links appended to out, for callers that build many: false, with
// nothing appended, when the two paths share no folder.
bool AppendRelativePath(std::string& out, std::string_view from, std::string_view to,
                        char sep = mbcs::kNativeSeparator, CPublishReport* report = nullptr);
bool AppendThumbnailPath(std::string& out, std::string_view from, std::string_view to,
                         char sep = mbcs::kNativeSeparator, CPublishReport* report = nullptr);
bool AppendSlidePagePath(std::string& out, std::string_view from, std::string_view to,
                         char sep = mbcs::kNativeSeparator, CPublishReport* report = nullptr);
