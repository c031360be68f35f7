#include "html/GalleryPage.h"

#include "html/HtmlAnchor.h"
#include "html/HtmlElement.h"
#include "html/AltText.h"
#include "html/HtmlImage.h"
#include "html/HtmlWriter.h"
#include "html/PageFrame.h"
#include "model/PageInfo.h"

namespace {

// The thumbnails a browser fetches with the page; the later ones wait
// until they come near the screen.
constexpr std::size_t kThumbnailsLoadedAtOnce = 12;

constexpr const char* kGallery = "LumigroveGallery";

// About the page's size: markup, texts and two links per picture.
std::size_t ExpectedSize(const CPageInfo& page)
{
    std::size_t size = 1024 + page.m_strTitle.size() + page.m_strIntroduction.size() + page.m_strStyleSheet.size() +
                       page.m_strBigHtmlFile.size();
    for (const auto& picture : page.m_pictures)
        size += 200 + 2 * picture->m_strFileName.size() + 2 * picture->m_strCaption.size(); // the caption twice: text and ALT
    return size;
}

void WriteContent(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report)
{
    const std::string& own = page.m_strHtmlFile;
    {
        CHtmlElement h1(writer, "H1", kGallery, "", page.m_strTitle);
    }
    {
        CHtmlElement intro(writer, "P", kGallery, "", page.m_strIntroduction);
    }
    if (!page.m_strBigHtmlFile.empty()) {
        std::string allImages;
        LinkTo(allImages, own, page.m_strBigHtmlFile, report);
        CHtmlAnchor anchor(writer, allImages);
        CHtmlElement p(writer, "P", "LumigroveGalleryClickBig", "",
                       "Click here to see all the full size images on a single page.");
    }

    CHtmlElement div(writer, "DIV", kGallery, "", "");
    CHtmlElement table(writer, "TABLE", kGallery, "", "");
    {
        CHtmlElement header(writer, "TR", kGallery, "", "");
        {
            CHtmlElement td(writer, "TD", kGallery, "", "Click on the pictures to see a larger version.");
        }
        CHtmlElement td(writer, "TD", kGallery, "", "Comments");
    }
    // Made row after row in the same memory.
    std::string thumbnail;
    std::string slide;
    std::string alt;
    std::size_t shown = 0;
    for (const auto& picture : page.m_pictures) {
        CHtmlElement row(writer, "TR", "", "", "");
        // Thumbnail first, then slide link: the order of their warnings.
        ThumbnailLinkTo(thumbnail, own, picture->m_strFileName, report);
        SlidePageLinkTo(slide, own, picture->m_strFileName, report);
        {
            CHtmlElement td(writer, "TD", kGallery, "", "");
            CHtmlAnchor anchor(writer, slide);
            MakeAltText(alt, picture->m_strCaption, picture->m_strFileName);
            // A phone shows about a dozen thumbnails at first; the others
            // are fetched as they come near.
            CHtmlImage image(writer, thumbnail, alt, ++shown > kThumbnailsLoadedAtOnce);
        }
        if (!picture->m_strCaption.empty()) {
            CHtmlElement td(writer, "TD", kGallery, "", picture->m_strCaption);
        }
    }
}

} // namespace

void WriteGalleryPage(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report)
{
    writer.Reserve(ExpectedSize(page));
    std::string styleSheet;
    LinkTo(styleSheet, page.m_strHtmlFile, page.m_strStyleSheet, report);
    WritePageFrame(writer, page.m_strTitle, { page.m_strIntroduction }, styleSheet,
                   { kGallery, "LumigroveGalleryFooter", FooterPlacement::afterBody },
                   [&] { WriteContent(writer, page, report); });
}
