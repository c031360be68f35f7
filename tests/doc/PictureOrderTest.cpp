/*
 * Checks the two ways of ordering pictures, by name and by date taken. NaturalOrder and DateOrder
 * return indices into the given paths, and Arranged turns these back into paths so that a failure
 * shows names. The order by name depends on the environment's collation variables, so those tests
 * hold a ScopedLocale around the call. The paths are only text; no picture files are made.
 */
#include "doc/PictureOrder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// order[i] is the index of the path that goes to place i: paths x, y, z with order 2, 0, 1 give z,
// x, y. A negative or too large index throws from at().
std::vector<std::string> Arranged(const std::vector<std::string>& paths, const std::vector<int>& order)
{
    std::vector<std::string> arranged;
    for (int from : order)
        arranged.push_back(paths.at(static_cast<std::size_t>(from)));
    return arranged;
}

// Sets the collation variables for one case and puts them back.
class ScopedLocale
{
public:
    explicit ScopedLocale(const char* lcAll)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Copied before unsetenv, which may invalidate getenv's pointer. nullopt tells a
            // variable that was unset from one set to an empty text, so the destructor can restore
            // either.
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        if (lcAll)
            ::setenv("LC_ALL", lcAll, 1);
    }
    ~ScopedLocale()
    {
        // m_saved was filled in the order of kNames, so one index serves both.
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            if (m_saved[i])
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = { "LC_ALL", "LC_COLLATE", "LANG" };
    std::vector<std::optional<std::string>> m_saved;
};

// Digits compare as numbers: 2, 3, 10 in the IMG names, where comparing characters would put
// IMG_10 before IMG_2.
TEST(PictureOrderTest, NaturalOrderCountsDigitsFoldsCaseAndAccentsThenKeepsTheWrittenOrder)
{
    const std::vector<std::string> names = {
        "/p/IMG_10.jpg", "/p/été.jpg", "/p/Zebra.jpg", "/p/#14 lighthouse.jpg", "/p/cafe.jpg",
        "/p/IMG_2.jpg", "/p/Café.jpg", "/p/img_3.jpg", "/p/apple.jpg", "/p/IMG_2.jpg",
    };
    const struct
    {
        const char* locale;
        bool ascending;
        std::vector<std::string> expected;
    } cases[] = {
        // The written tie-break puts "Café" (upper case first) before "cafe";
        // the second "IMG_2.jpg" keeps its place after the first.
        { "C", true,
          { "/p/#14 lighthouse.jpg", "/p/apple.jpg", "/p/Café.jpg", "/p/cafe.jpg", "/p/été.jpg", "/p/IMG_2.jpg",
            "/p/IMG_2.jpg", "/p/img_3.jpg", "/p/IMG_10.jpg", "/p/Zebra.jpg" } },
        { "en_GB.UTF-8", false,
          { "/p/Zebra.jpg", "/p/IMG_10.jpg", "/p/img_3.jpg", "/p/IMG_2.jpg", "/p/IMG_2.jpg", "/p/été.jpg",
            "/p/cafe.jpg", "/p/Café.jpg", "/p/apple.jpg", "/p/#14 lighthouse.jpg" } },
        { nullptr, true,
          { "/p/#14 lighthouse.jpg", "/p/apple.jpg", "/p/Café.jpg", "/p/cafe.jpg", "/p/été.jpg", "/p/IMG_2.jpg",
            "/p/IMG_2.jpg", "/p/img_3.jpg", "/p/IMG_10.jpg", "/p/Zebra.jpg" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale ? c.locale : "(no locale)");
        ScopedLocale locale(c.locale);
        const std::vector<int> order = NaturalOrder(names, c.ascending);
        EXPECT_EQ(Arranged(names, order), c.expected);
    }
}

TEST(PictureOrderTest, NaturalOrderFollowsTheLocalesCollation)
{
    const std::vector<std::string> names = { "/p/ärlig.jpg", "/p/zebra.jpg", "/p/apa.jpg" };
    const struct
    {
        const char* variable;
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        { "LC_ALL", "C.UTF-8", { "/p/apa.jpg", "/p/ärlig.jpg", "/p/zebra.jpg" } },
        // Swedish puts ä after z; LC_COLLATE counts as much as LC_ALL would.
        { "LC_ALL", "sv_SE.UTF-8", { "/p/apa.jpg", "/p/zebra.jpg", "/p/ärlig.jpg" } },
        { "LC_COLLATE", "sv_SE", { "/p/apa.jpg", "/p/zebra.jpg", "/p/ärlig.jpg" } },
        { "LANG", "sv_SE.UTF-8@euro", { "/p/apa.jpg", "/p/zebra.jpg", "/p/ärlig.jpg" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // Clears all three variables first, because a leftover LC_ALL would outrank the LC_COLLATE
        // or LANG under test. Its destructor also undoes the setenv below, as c.variable is one of
        // kNames.
        ScopedLocale cleared(nullptr);
        ::setenv(c.variable, c.value, 1);
        EXPECT_EQ(Arranged(names, NaturalOrder(names, true)), c.expected);
    }
}

TEST(PictureOrderTest, DateOrderPutsTheEarliestFirstTiesByPathAndUndatedLast)
{
    const std::vector<std::string> paths = { "/p/d.jpg", "/p/b.jpg", "/p/none2.jpg", "/p/a.jpg", "/p/c.jpg",
                                             "/p/none1.jpg" };
    // Parallel to paths: d has 300, b and a share 200, c has 100. Descending reverses the tie as
    // well (b before a), but the undated pair stays last and in ascending path order both ways.
    const std::vector<std::optional<std::int64_t>> taken = { 300, 200, std::nullopt, 200, 100, std::nullopt };
    const struct
    {
        bool ascending;
        std::vector<std::string> expected;
    } cases[] = {
        { true, { "/p/c.jpg", "/p/a.jpg", "/p/b.jpg", "/p/d.jpg", "/p/none1.jpg", "/p/none2.jpg" } },
        { false, { "/p/d.jpg", "/p/b.jpg", "/p/a.jpg", "/p/c.jpg", "/p/none1.jpg", "/p/none2.jpg" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascending ? "ascending" : "descending");
        EXPECT_EQ(Arranged(paths, DateOrder(taken, paths, c.ascending)), c.expected);
    }
    // One time for six paths: lists of different lengths are refused.
    EXPECT_THROW(DateOrder({ 1 }, paths, true), std::invalid_argument);
}

} // namespace
