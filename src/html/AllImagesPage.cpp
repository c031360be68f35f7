#include "html/AllImagesPage.h"

#include "html/HtmlElement.h"
#include "html/AltText.h"
#include "html/HtmlImage.h"
#include "html/HtmlWriter.h"
#include "html/PageFrame.h"
#include "model/PageInfo.h"

namespace {

constexpr const char* kBig = "LumigroveGalleryBig";

// About the page's size: markup, texts and a link per picture.
std::size_t ExpectedSize(const CPageInfo& page)
{
    std::size_t size = 1024 + page.m_strTitle.size() + page.m_strIntroduction.size() + page.m_strStyleSheet.size();
    for (const auto& picture : page.m_pictures)
        size += 200 + picture->m_strFileName.size() + 2 * picture->m_strCaption.size(); // the caption twice: text and ALT
    return size;
}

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
    // Made picture after picture in the same memory.
    std::string link;
    std::string alt;
    bool first = true;
    for (const auto& picture : page.m_pictures) {
        {
            CHtmlElement caption(writer, "P", kBig, "", picture->m_strCaption);
        }
        {
            CHtmlElement p(writer, "P", kBig, "", "");
            LinkTo(link, own, picture->m_strFileName, report);
            MakeAltText(alt, picture->m_strCaption, picture->m_strFileName);
            // Only the first full-size picture is on the screen at first.
            CHtmlImage image(writer, link, alt, !first);
            first = false;
        }
        WriteRule(writer);
    }
}

} // namespace

void WriteAllImagesPage(CHtmlWriter& writer, const CPageInfo& page, CPublishReport& report)
{
    writer.Reserve(ExpectedSize(page));
    std::string styleSheet;
    LinkTo(styleSheet, page.m_strBigHtmlFile, page.m_strStyleSheet, report);
    WritePageFrame(writer, page.m_strTitle, { page.m_strIntroduction }, styleSheet,
                   { "LumigroveGallery", "LumigroveGalleryBigFooter", FooterPlacement::afterBody },
                   [&] { WriteContent(writer, page, report); });
}
