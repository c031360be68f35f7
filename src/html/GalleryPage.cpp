/*
 * Writes the gallery's index page: heading, introduction, an optional link to the page of
 * full-size images, and a table with one row per picture. WriteGalleryPage reserves space,
 * resolves the style sheet link and lets the page frame call WriteContent for the body. Nesting in
 * the HTML follows the lifetime of the element objects, so moving a brace or a declaration changes
 * the markup.
 */
#include "html/GalleryPage.h"

#include "html/HtmlAnchor.h"
#include "html/HtmlElement.h"
#include "html/HtmlImage.h"
#include "html/HtmlWriter.h"
#include "html/PageFrame.h"
#include "doc/PageInfo.h"

namespace {

constexpr const char* kGallery = "LumigroveGallery";

// About the page's size: markup, texts and two links per picture.
std::size_t ExpectedSize(const CPageInfo& page)
{
    std::size_t size = 1024 + page.m_strTitle.size() + page.m_strIntroduction.size() + page.m_strStyleSheet.size() +
                       page.m_strBigHtmlFile.size();
    // The file name counts twice, for the thumbnail and the slide link: 8 characters and a
    // 12-character caption add 160 + 16 + 12 = 188.
    for (const auto& picture : page.m_pictures)
        size += 160 + 2 * picture->m_strFileName.size() + picture->m_strCaption.size();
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
    // Without a file for the full-size page there is nothing to link to, so the whole paragraph is
    // left out.
    if (!page.m_strBigHtmlFile.empty()) {
        std::string allImages;
        LinkTo(allImages, own, page.m_strBigHtmlFile, report);
        CHtmlAnchor anchor(writer, allImages);
        CHtmlElement p(writer, "P", "LumigroveGalleryClickBig", "",
                       "Click here to see all the full size images on a single page.");
    }

    // Declared without a block of their own, so both stay open around all the rows; the table then
    // ends before the div, in reverse order of declaration.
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
    for (const auto& picture : page.m_pictures) {
        CHtmlElement row(writer, "TR", "", "", "");
        // Thumbnail first, then slide link: the order of their warnings.
        ThumbnailLinkTo(thumbnail, own, picture->m_strFileName, report);
        SlidePageLinkTo(slide, own, picture->m_strFileName, report);
        {
            CHtmlElement td(writer, "TD", kGallery, "", "");
            // The anchor is declared before the image so that it encloses it and makes the
            // thumbnail clickable.
            CHtmlAnchor anchor(writer, slide);
            CHtmlImage image(writer, thumbnail);
        }
        // A picture without a caption gets a row with a single cell.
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
    WritePageFrame(writer, page.m_strTitle, styleSheet,
                   { kGallery, "LumigroveGalleryFooter", FooterPlacement::afterBody },
                   [&] { WriteContent(writer, page, report); });
}
