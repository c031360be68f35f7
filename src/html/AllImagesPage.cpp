#include "AllImagesPage.h"

#include "HtmlElement.h"
#include "HtmlImage.h"
#include "HtmlWriter.h"
#include "PageFrame.h"
#include "PageInfo.h"

namespace {

constexpr const char* kBig = "LumigroveGalleryBig";

// A plain element, so the rule is followed by its own "</HR>" line.
void WriteRule(CHtmlWriter& writer)
{
    CHtmlElement hr(writer, "HR", kBig, "", "");
}

void WriteContent(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report)
{
    const std::string& own = page.m_strBigHtmlFile;
    {
        CHtmlElement h1(writer, "H1", kBig, "", page.m_strTitle);
    }
    {
        CHtmlElement intro(writer, "P", kBig, "", page.m_strIntroduction);
    }
    WriteRule(writer);
    for (const auto& picture : page.m_pictures) {
        {
            CHtmlElement caption(writer, "P", kBig, "", picture->m_strCaption);
        }
        {
            CHtmlElement p(writer, "P", kBig, "", "");
            CHtmlImage image(writer, LinkTo(own, picture->m_strFileName, report));
        }
        WriteRule(writer);
    }
}

} // namespace

void WriteAllImagesPage(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report)
{
    WritePageFrame(writer, page, page.m_strBigHtmlFile,
                   { "LumigroveGallery", "LumigroveGalleryBigFooter", FooterPlacement::afterBody }, report,
                   [&] { WriteContent(writer, page, report); });
}
