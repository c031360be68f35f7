#pragma once

#include "Mbcs.h"

#include <string>

// How the pages link to one another and to the files the document names.
// Paths are full paths with the separator sep (the platform's own unless a
// caller says otherwise); links always use '/'. Nothing is normalised or
// checked against the file system.

// The link from the folder of from to to, or empty after telling the user
// that the two paths share no folder.
std::string RelativePath(const std::string& from, const std::string& to,
                         char sep = mbcs::kNativeSeparator);

// The link to the thumbnail beside the picture to ("tn_" + its file name).
std::string ThumbnailPath(const std::string& from, const std::string& to,
                          char sep = mbcs::kNativeSeparator);

// The link to the slide page of the picture to.
std::string SlidePagePath(const std::string& from, const std::string& to,
                          char sep = mbcs::kNativeSeparator);

// Where the slide page of the picture at picturePath is written: the path
// with everything after its last dot replaced by "html".
std::string SlidePageFile(const std::string& picturePath);
