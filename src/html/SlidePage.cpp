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

// A link every slide page of one folder has, to the same file.
struct SharedLink
{
    std::string target;
    std::string link;
    bool made = false;
};

// The links of the slide pages in the making, in memory kept from page to
// page. The links to the style sheet, the icons and the gallery page depend
// only on the slide page's folder, so they are made once per folder. A link
// that cannot be made is made again on every page: each run's report must
// name it, and the report keeps a warning only once anyway.
struct SlideLinks
{
    std::string own; // the slide page's path
    std::string folder; // of own, with its separator; the shared links start there
    SharedLink styleSheet, leftIcon, homeIcon, rightIcon, gallery;
    std::string previous, next, picture;

    void StartPage(const std::string& pictureFile)
    {
        own.clear();
        AppendSlidePageFile(own, pictureFile);
        const std::size_t lastSep = mbcs::ReverseFindChar(own, mbcs::kNativeSeparator);
        const std::string_view ownFolder =
            lastSep == mbcs::npos ? std::string_view {} : std::string_view(own).substr(0, lastSep + 1);
        if (ownFolder != folder) {
            for (SharedLink* shared : { &styleSheet, &leftIcon, &homeIcon, &rightIcon, &gallery })
                shared->made = false;
            folder = ownFolder;
        }
    }

    const std::string& Shared(SharedLink& shared, const std::string& target, CPublishReport& report)
    {
        if (!shared.made || shared.target != target) {
            shared.made = false;
            shared.target = target;
            shared.made = LinkTo(shared.link, own, target, report);
        }
        return shared.link;
    }
};

// The links of a navigation paragraph, the neighbours' null where there is
// no neighbour.
struct Navigation
{
    const std::string* previous = nullptr;
    const std::string* leftIcon = nullptr;
    const std::string* home = nullptr;
    const std::string* homeIcon = nullptr;
    const std::string* next = nullptr;
    const std::string* rightIcon = nullptr;
};

// Each link is a target with its icon; the target is made first, so its
// warning comes first when a path shares no folder with the page.
Navigation MakeNavigation(SlideLinks& links, const CPageInfo& page, int i, CPublishReport& report)
{
    Navigation navigation;
    if (i > 0) {
        SlidePageLinkTo(links.previous, links.own, page.Picture(i - 1).m_strFileName, report);
        navigation.previous = &links.previous;
        navigation.leftIcon = &links.Shared(links.leftIcon, page.m_strLeftIcon, report);
    }
    navigation.home = &links.Shared(links.gallery, page.m_strHtmlFile, report);
    navigation.homeIcon = &links.Shared(links.homeIcon, page.m_strHomeIcon, report);
    if (i < page.GetPictureCount() - 1) {
        SlidePageLinkTo(links.next, links.own, page.Picture(i + 1).m_strFileName, report);
        navigation.next = &links.next;
        navigation.rightIcon = &links.Shared(links.rightIcon, page.m_strRightIcon, report);
    }
    return navigation;
}

void WriteIconLink(CHtmlWriter& writer, const std::string& href, const std::string& icon)
{
    CHtmlAnchor anchor(writer, href);
    CHtmlImage image(writer, icon);
}

void WriteNavigation(CHtmlWriter& writer, const Navigation& navigation)
{
    CHtmlElement p(writer, "P", "LumigroveSlideNavIcons", "", "");
    if (navigation.previous)
        WriteIconLink(writer, *navigation.previous, *navigation.leftIcon);
    WriteIconLink(writer, *navigation.home, *navigation.homeIcon);
    if (navigation.next)
        WriteIconLink(writer, *navigation.next, *navigation.rightIcon);
}

void WriteContent(CHtmlWriter& writer, const CPageInfo& page, int i, SlideLinks& links, CPublishReport& report)
{
    // The second paragraph repeats the first one's links, and would repeat
    // its warnings too.
    const Navigation navigation = MakeNavigation(links, page, i, report);
    WriteNavigation(writer, navigation);
    const CPictureInfo& picture = page.Picture(i);
    {
        CHtmlElement h1(writer, "H1", kSlide, "", page.m_strTitle);
    }
    {
        CHtmlElement caption(writer, "P", kSlide, "", picture.m_strCaption);
    }
    {
        CHtmlElement p(writer, "P", kSlide, "", "");
        LinkTo(links.picture, links.own, picture.m_strFileName, report);
        CHtmlImage image(writer, links.picture);
    }
    WriteNavigation(writer, navigation);
}

// About the page's size: markup, texts and links.
std::size_t ExpectedSize(const CPageInfo& page, const CPictureInfo& picture)
{
    return 1536 + 2 * page.m_strTitle.size() + picture.m_strCaption.size() + 4 * picture.m_strFileName.size();
}

} // namespace

void WriteSlidePage(CHtmlWriter& writer, const CPageInfo& page, int i, CPublishReport& report)
{
    thread_local SlideLinks links;
    const CPictureInfo& picture = page.Picture(i);
    links.StartPage(picture.m_strFileName);
    writer.Reserve(ExpectedSize(page, picture));
    const std::string& styleSheet = links.Shared(links.styleSheet, page.m_strStyleSheet, report);
    WritePageFrame(writer, page.m_strTitle, styleSheet, { kSlide, "LumigroveSlideFooter", FooterPlacement::insideBody },
                   [&] { WriteContent(writer, page, i, links, report); });
}
