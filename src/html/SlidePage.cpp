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

// Each link is a target with its icon; the target is computed first, as the
// order of the messages for paths without a common folder shows.
void WriteIconLink(CHtmlWriter& writer, const std::string& href, const std::string& own,
                   const std::string& icon)
{
    CHtmlAnchor anchor(writer, href);
    CHtmlImage image(writer, LinkTo(own, icon));
}

// Links are computed anew each time, so both paragraphs report their own
// failures.
void WriteNavigation(CHtmlWriter& writer, const CPageInfo& page, int i, const std::string& own)
{
    CHtmlElement p(writer, "P", "LumigroveSlideNavIcons", "", "");
    if (i > 0)
        WriteIconLink(writer, SlidePageLinkTo(own, page.Picture(i - 1).m_strFileName), own, page.m_strLeftIcon);
    WriteIconLink(writer, LinkTo(own, page.m_strHtmlFile), own, page.m_strHomeIcon);
    if (i < page.GetPictureCount() - 1)
        WriteIconLink(writer, SlidePageLinkTo(own, page.Picture(i + 1).m_strFileName), own, page.m_strRightIcon);
}

} // namespace

void WriteSlidePage(CHtmlWriter& writer, const CPageInfo& page, int i)
{
    const CPictureInfo& picture = page.Picture(i);
    const std::string own = SlidePageFile(picture.m_strFileName);
    WritePageFrame(writer, page, own, { kSlide, "LumigroveSlideFooter", FooterPlacement::insideBody }, [&] {
        WriteNavigation(writer, page, i, own);
        {
            CHtmlElement h1(writer, "H1", kSlide, "", page.m_strTitle);
        }
        {
            CHtmlElement caption(writer, "P", kSlide, "", picture.m_strCaption);
        }
        {
            CHtmlElement p(writer, "P", kSlide, "", "");
            CHtmlImage image(writer, LinkTo(own, picture.m_strFileName));
        }
        WriteNavigation(writer, page, i, own);
    });
}
