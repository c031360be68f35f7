/*
 * Publishes small galleries from a temporary folder and checks what Present makes of each result.
 * Every case goes through the same steps: fill a document, publish or only check it, then present
 * the outcome. The expectations cover the offer, the unreadable pictures, the proposed removal and
 * the lines shown. The site's files are made once and shared by the cases, while each case has a
 * document of its own.
 */
#include "doc/LumigroveDoc.h"
#include "site/ResultPresenter.h"
#include "site/PublishPages.h"

#include "CacheHomeScope.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Matches a whole line exactly, so a change in a message's wording also makes the EXPECT_FALSE
// below pass; keep the texts in step.
bool Lists(const Presentation& shown, const std::string& line)
{
    return std::find(shown.listed.begin(), shown.listed.end(), line) != shown.listed.end();
}

// Publishing pictures whose thumbnails are all missing: a picture that
// cannot be read is named as that, with the image library's reason, calls
// for no thumbnail and is offered for removal; a picture not there calls
// for neither; a readable one still calls for its thumbnail.
TEST(PublishPresentation, AnUnreadablePictureIsToldOnceAndCallsForNoThumbnail)
{
    // Static, so libvips is started once per process even if the test is repeated; 0 means
    // success.
    static const int started = VIPS_INIT("doc_tests");
    ASSERT_EQ(started, 0);
    TempDir dir, cache;
    // Declared after cache, so it is destroyed before the folder it refers to.
    const CacheHomeScope cacheHome(cache);
    const std::string site = dir / "site";
    std::filesystem::create_directories(site + "/photos");
    for (const char* name : { "/s.css", "/l.png", "/r.png", "/h.png" })
        std::ofstream(site + name) << "x";
    const std::string good = site + "/photos/good.jpg", broken = site + "/photos/broken.jpg",
                      gone = site + "/photos/gone.jpg";
    vips::VImage::black(8, 8).write_to_file(good.c_str());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // anything is published.
    std::ofstream(broken) << "not a picture";
    const std::string unreadable = "The picture " + broken + " cannot be read: it is not an image Lumigrove can read.";

    const struct
    {
        const char* name;
        std::vector<std::string> pictures;
        bool checkOnly;
        bool offer;
        // The paths expected to be reported, each once: broken, good, broken gives just broken.
        // The text of the same name outside the struct is the message about it.
        std::vector<std::string> unreadable;
    } cases[] = {
        { "unreadable alone", { broken }, false, false, { broken } },
        { "unreadable twice, beside a readable one", { broken, good, broken }, false, true, { broken } },
        { "not there", { gone }, false, false, {} },
        { "readable", { good }, false, true, {} },
        { "unreadable, checked", { broken }, true, false, { broken } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLumigroveDoc doc;
        doc.SetHtmlFile(site + "/index.html");
        doc.SetStyleSheet(site + "/s.css");
        doc.SetIcons(site + "/l.png", site + "/r.png", site + "/h.png");
        for (const std::string& picture : c.pictures)
            doc.AddPicture(picture);
        const PublishResult result = doc.Publish(c.checkOnly);
        // Even the readable picture ends in warnings, since its thumbnail is missing.
        ASSERT_EQ(result.status, PublishStatus::warnings);
        const Presentation shown = Present(doc.GetPageInfo(), result, { .site = false, .checkOnly = c.checkOnly });

        EXPECT_EQ(shown.offer.empty(), !c.offer) << shown.offer;
        EXPECT_EQ(shown.unreadable, c.unreadable);
        // Removal is proposed only after a real publish that met an unreadable picture; the
        // checked case reports broken but proposes nothing.
        EXPECT_EQ(shown.removal.empty(), c.unreadable.empty() || c.checkOnly) << shown.removal;
        EXPECT_EQ(Lists(shown, unreadable), !c.unreadable.empty());
        EXPECT_FALSE(Lists(shown, "The thumbnail " + site + "/photos/tn_broken.jpg of " + broken + " does not exist."));
        EXPECT_EQ(Lists(shown, "The thumbnail " + site + "/photos/tn_good.jpg of " + good + " does not exist."),
                  c.offer);
        // Counted rather than searched for, so that a picture listed twice but told twice fails.
        // Lines in problems carry the "Warning: " prefix, those in listed do not.
        const auto told = std::count(shown.problems.begin(), shown.problems.end(), "Warning: " + unreadable);
        EXPECT_EQ(told, c.unreadable.empty() ? 0 : 1) << "told once";
    }
}

} // namespace
