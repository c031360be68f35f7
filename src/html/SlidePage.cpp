#include "SlidePage.h"

#include "HtmlAnchor.h"
#include "HtmlElement.h"
#include "HtmlImage.h"
#include "HtmlWriter.h"
#include "PageFrame.h"
#include "PageInfo.h"
#include "PathRules.h"

namespace {

constexpr const char* kSlide = "LumigroveSlide";

// Each link is a target with its icon; the target is computed first, so its
// warning comes first when a path shares no folder with the page.
void WriteIconLink(CHtmlWriter& writer, const std::string& href, const std::string& own,
                   const std::string& icon, CPublishReport& report)
{
    CHtmlAnchor anchor(writer, href);
    CHtmlImage image(writer, LinkTo(own, icon, report));
}

void WriteNavigation(CHtmlWriter& writer, const CPageInfo& page, int i, const std::string& own,
                     CPublishReport& report)
{
    CHtmlElement p(writer, "P", "LumigroveSlideNavIcons", "", "");
    if (i > 0)
        WriteIconLink(writer, SlidePageLinkTo(own, page.Picture(i - 1).m_strFileName, report), own,
                      page.m_strLeftIcon, report);
    WriteIconLink(writer, LinkTo(own, page.m_strHtmlFile, report), own, page.m_strHomeIcon, report);
    if (i < page.GetPictureCount() - 1)
        WriteIconLink(writer, SlidePageLinkTo(own, page.Picture(i + 1).m_strFileName, report), own,
                      page.m_strRightIcon, report);
}

} // namespace

void WriteSlidePage(CHtmlWriter& writer, const CPageInfo& page, int i, CPublishReport& report)
{
    const CPictureInfo& picture = page.Picture(i);
    const std::string own = SlidePageFile(picture.m_strFileName);
    WritePageFrame(writer, page, own, { kSlide, "LumigroveSlideFooter", FooterPlacement::insideBody }, report, [&] {
        WriteNavigation(writer, page, i, own, report);
        {
            CHtmlElement h1(writer, "H1", kSlide, "", page.m_strTitle);
        }
        {
            CHtmlElement caption(writer, "P", kSlide, "", picture.m_strCaption);
        }
        {
            CHtmlElement p(writer, "P", kSlide, "", "");
            CHtmlImage image(writer, LinkTo(own, picture.m_strFileName, report));
        }
        WriteNavigation(writer, page, i, own, report);
    });
}
