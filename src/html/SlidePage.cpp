#include "html/SlidePage.h"

#include "html/HtmlAnchor.h"
#include "html/HtmlElement.h"
#include "html/AltText.h"
#include "html/HtmlImage.h"
#include "html/HtmlWriter.h"
#include "html/PageFrame.h"
#include "model/PageInfo.h"
#include "html/PathRules.h"
#include "framework/Paths.h"

#include <string_view>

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
    std::string previous, next, picture, alt;

    void StartPage(const std::string& pictureFile)
    {
        own.clear();
        AppendSlidePageFile(own, pictureFile);
        const std::string_view ownFolder = FolderWithSeparator(own);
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

void WriteIconLink(CHtmlWriter& writer, const std::string& href, const std::string& icon, std::string_view alt)
{
    CHtmlAnchor anchor(writer, href);
    CHtmlImage image(writer, icon, alt);
}

void WriteNavigation(CHtmlWriter& writer, const Navigation& navigation)
{
    CHtmlElement p(writer, "P", "LumigroveSlideNavIcons", "", "");
    if (navigation.previous)
        WriteIconLink(writer, *navigation.previous, *navigation.leftIcon, "Previous");
    WriteIconLink(writer, *navigation.home, *navigation.homeIcon, "Gallery");
    if (navigation.next)
        WriteIconLink(writer, *navigation.next, *navigation.rightIcon, "Next");
}

// Keys for the slide pages: Left to the previous page, Right to the next,
// Escape or Home to the gallery; not while a text field has the focus, nor
// with a modifier held (those combinations belong to the browser and the
// field). The script names no target itself: it reads the neighbours from
// the LINK relations and the gallery from the home anchor, so no link is
// written a second time into it. The home anchor has no class of its own;
// in the navigation paragraph it comes first, or second when the page has a
// previous picture, which the "prev" relation tells. That position holds
// whatever a style sheet does with the icons. The anchor is looked up when
// a key comes, as the body does not exist yet while the head is read. An
// empty HREF is a link that could not be made: there is nowhere to go.
constexpr std::string_view kKeyScript =
    "<SCRIPT>addEventListener(\"keydown\",e=>{var d=document,t=e.target,"
    "r={ArrowLeft:\"prev\",ArrowRight:\"next\",Escape:\"\",Home:\"\"}[e.key],a;"
    "if(typeof r!=\"string\"||e.altKey||e.ctrlKey||e.metaKey||e.shiftKey||t.isContentEditable||"
    "/^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))return;"
    "a=r?d.querySelector(\"link[rel=\"+r+\"]\"):"
    "d.querySelectorAll(\"p.LumigroveSlideNavIcons a\")[d.querySelector(\"link[rel=prev]\")?1:0];"
    "if(a&&a.getAttribute(\"href\"))location.href=a.href})</SCRIPT>";

// <LINK REL="rel" HREF="href">, a line of the head without end tag, made in
// memory kept from page to page.
void WriteRelation(CHtmlWriter& writer, std::string_view rel, std::string_view href)
{
    thread_local std::string line;
    line = "<LINK REL=\"";
    line += rel;
    line += "\" HREF=\"";
    line += href;
    line += "\">";
    writer.WriteLine(line);
}

// The neighbours as relations of the page, with the very links of the
// navigation anchors, then the keys that follow them.
void WriteHeadLines(CHtmlWriter& writer, const Navigation& navigation)
{
    if (navigation.previous)
        WriteRelation(writer, "prev", *navigation.previous);
    if (navigation.next)
        WriteRelation(writer, "next", *navigation.next);
    writer.WriteLine(kKeyScript);
}

void WriteContent(CHtmlWriter& writer, const CPageInfo& page, int i, SlideLinks& links,
                  const Navigation& navigation, CPublishReport& report)
{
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
        MakeAltText(links.alt, picture.m_strCaption, picture.m_strFileName);
        CHtmlImage image(writer, links.picture, links.alt);
    }
    WriteNavigation(writer, navigation);
}

// About the page's size: markup, texts and links.
std::size_t ExpectedSize(const CPageInfo& page, const CPictureInfo& picture)
{
    return 2048 + 2 * page.m_strTitle.size() + 2 * picture.m_strCaption.size() + 6 * picture.m_strFileName.size();
}

} // namespace

void WriteSlidePage(CHtmlWriter& writer, const CPageInfo& page, int i, CPublishReport& report)
{
    thread_local SlideLinks links;
    const CPictureInfo& picture = page.Picture(i);
    links.StartPage(picture.m_strFileName);
    writer.Reserve(ExpectedSize(page, picture));
    const std::string& styleSheet = links.Shared(links.styleSheet, page.m_strStyleSheet, report);
    // Made once for the head and both navigation paragraphs, which would
    // repeat its warnings too; after the style sheet link, so the warnings
    // keep their order.
    const Navigation navigation = MakeNavigation(links, page, i, report);
    // A picture's own words describe its page; without them, the gallery's.
    WritePageFrame(
        writer, page.m_strTitle, { page.Picture(i).m_strCaption, page.m_strIntroduction }, styleSheet,
        { kSlide, "LumigroveSlideFooter", FooterPlacement::insideBody },
        [&] { WriteHeadLines(writer, navigation); },
        [&] { WriteContent(writer, page, i, links, navigation, report); });
}
