#include "GalleryPage.h"

#include "HtmlAnchor.h"
#include "HtmlElement.h"
#include "HtmlImage.h"
#include "HtmlWriter.h"
#include "PageFrame.h"
#include "PageInfo.h"

namespace {

constexpr const char* kGallery = "LumigroveGallery";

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
        CHtmlAnchor anchor(writer, LinkTo(own, page.m_strBigHtmlFile, report));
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
    for (const auto& picture : page.m_pictures) {
        CHtmlElement row(writer, "TR", "", "", "");
        // Thumbnail first, then slide link: the order of their warnings.
        const std::string thumbnail = ThumbnailLinkTo(own, picture->m_strFileName, report);
        const std::string slide = SlidePageLinkTo(own, picture->m_strFileName, report);
        {
            CHtmlElement td(writer, "TD", kGallery, "", "");
            CHtmlAnchor anchor(writer, slide);
            CHtmlImage image(writer, thumbnail);
        }
        if (!picture->m_strCaption.empty()) {
            CHtmlElement td(writer, "TD", kGallery, "", picture->m_strCaption);
        }
    }
}

} // namespace

void WriteGalleryPage(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report)
{
    WritePageFrame(writer, page, page.m_strHtmlFile,
                   { kGallery, "LumigroveGalleryFooter", FooterPlacement::afterBody }, report,
                   [&] { WriteContent(writer, page, report); });
}
