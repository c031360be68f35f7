/*
 * Computes sort orders for pictures as lists of positions, leaving the paths and dates it is given
 * untouched. Natural order builds a collator for the user's locale, turns each path into a key and
 * sorts positions by those keys; date order compares optional instants. Both fall back on
 * mbcs::Compare of the paths and use a stable sort, so pictures that still tie keep their present
 * sequence in either direction.
 */
#include "doc/PictureOrder.h"

#include "framework/Mbcs.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string_view>

namespace {

// The first of the variables POSIX consults for collation that is set.
std::string CollationVariable()
{
    // A variable set to an empty string is passed over like one that is not set.
    for (const char* name : { "LC_ALL", "LC_COLLATE", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

// One collation key a picture: built once, so the sort compares bytes.
std::string CollationKey(const icu::Collator& collator, const std::string& path)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(path);
    std::string key(64, '\0');
    // getSortKey returns the size the whole key needs, even when the buffer is too small. A key of
    // 100 bytes does not fit the first 64, so the buffer grows to 100 and the second call fills
    // it.
    for (;;) {
        const int32_t needed = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()),
                                                   static_cast<int32_t>(key.size()));
        // No key could be made. The empty key sorts before the others in ascending order, and
        // paths that share it are told apart by the written order.
        if (needed <= 0)
            return {};
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed));
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

std::unique_ptr<icu::Collator> NaturalCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = CollationLocale();
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(locale.empty() ? icu::Locale::getRoot() : icu::Locale(locale.c_str()), status));
    // Falling back to a more general locale is only a warning to ICU, not a failure, so a locale
    // it has no collation data for does not end up here.
    if (U_FAILURE(status) || !collator)
        throw std::runtime_error(std::string("no collation for the locale: ") + u_errorName(status));
    // Primary strength: "Été" and "ete" weigh the same; the written order
    // then tells them apart.
    collator->setStrength(icu::Collator::PRIMARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("no numeric collation: ") + u_errorName(status));
    return collator;
}

std::vector<int> Identity(std::size_t n)
{
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

} // namespace

std::string CollationLocale()
{
    std::string name = CollationVariable();
    // "de_DE.UTF-8@euro": the code set and the modifier are not ICU's.
    name = name.substr(0, name.find_first_of(".@"));
    // Compared after the code set is cut off, so "C.UTF-8" also leads to the root collation. An
    // unset locale gives the same empty result.
    if (name == "C" || name == "POSIX")
        return {};
    return name;
}

std::vector<int> NaturalOrder(const std::vector<std::string>& paths, bool bAscending)
{
    const std::unique_ptr<icu::Collator> collator = NaturalCollator();
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths)
        keys.push_back(CollationKey(*collator, path));
    const auto compare = [&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        // The key decides first: IMG_2 comes before IMG_10 because 2 is less than 10. Paths
        // differing only in case have equal keys and go on to the written order.
        if (const int c = keys[ia].compare(keys[ib]); c != 0)
            return c;
        return mbcs::Compare(paths[ia], paths[ib]);
    };
    std::vector<int> order = Identity(paths.size());
    // Descending swaps the test rather than reversing the finished list, which would also turn
    // round the pictures that tie.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return bAscending ? compare(a, b) < 0 : compare(a, b) > 0; });
    return order;
}

std::vector<std::optional<std::int64_t>> TakenInstants(const std::vector<PhotoMetadata>& metadata)
{
    std::vector<std::optional<std::int64_t>> taken;
    taken.reserve(metadata.size());
    // The source tells whether there is a date, not the instant: 0 is a valid moment, the start of
    // 1970, and must not be taken for a missing one.
    for (const PhotoMetadata& photo : metadata)
        taken.push_back(photo.taken.source == TakenDate::Source::none ? std::nullopt
                                                                     : std::optional(photo.taken.instant));
    return taken;
}

std::vector<int> DateOrder(const std::vector<std::optional<std::int64_t>>& taken,
                           const std::vector<std::string>& paths, bool bAscending)
{
    // The comparison indexes both vectors with the same positions and does no bounds check of its
    // own.
    if (taken.size() != paths.size())
        throw std::invalid_argument("a date for every picture");
    std::vector<int> order = Identity(paths.size());
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& da = taken[static_cast<std::size_t>(a)];
        const auto& db = taken[static_cast<std::size_t>(b)];
        // Settled before bAscending is looked at, which keeps undated pictures last both ways.
        // Instants 300, none, 100 give the order 2, 0, 1 ascending and 0, 2, 1 descending.
        if (da.has_value() != db.has_value())
            return da.has_value();
        if (!da) // neither has a date: the written order, ascending
            return mbcs::Compare(paths[static_cast<std::size_t>(a)], paths[static_cast<std::size_t>(b)]) < 0;
        // Compared rather than subtracted, since a difference of two 64-bit instants can overflow
        // or not fit an int.
        int c = *da < *db ? -1 : *da > *db ? 1 : 0;
        if (c == 0)
            c = mbcs::Compare(paths[static_cast<std::size_t>(a)], paths[static_cast<std::size_t>(b)]);
        return bAscending ? c < 0 : c > 0;
    });
    return order;
}
