#pragma once

#include "imaging/PhotoMetadata.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The orders the pictures can be sorted into besides the written one (the
// paths byte by byte, CLumigroveDoc::SortPictures). Each returns the order
// as ReorderPictures takes it: entry k is the position of the picture that
// goes to k.

// How people count: runs of digits compared as numbers (IMG_2 before
// IMG_10), case and accents folded by the collation of the user's locale
// (LC_ALL, else LC_COLLATE, else LANG; the common root collation in the C
// locale), then the written order between paths that still tie, then the
// order they were in. Descending is the same comparison turned round.
std::vector<int> NaturalOrder(const std::vector<std::string>& paths, bool bAscending);

// By the moment each picture was taken (seconds since 1970, UTC), the
// earliest first; ties go by the written order of the paths, then by the
// order they were in. Descending turns both round; pictures without a
// date come last either way, in the written order.
std::vector<int> DateOrder(const std::vector<std::optional<std::int64_t>>& taken,
                           const std::vector<std::string>& paths, bool bAscending);

// The moments DateOrder takes, from what each photo's metadata tells:
// none for a picture whose date could not be found at all.
std::vector<std::optional<std::int64_t>> TakenInstants(const std::vector<PhotoMetadata>& metadata);

// The locale whose collation NaturalOrder uses, as ICU names it ("de_DE",
// "" for the root collation).
std::string CollationLocale();
