#include "site/GalleryClaims.h"

#include "model/PageInfo.h"
#include "framework/File.h"
#include "framework/Paths.h"
#include "framework/WorkThreads.h"
#include "html/LinkEncoding.h"
#include "html/PageFrame.h"
#include "site/PublishRecord.h"
#include "html/PublishReport.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

constexpr std::string_view kNavigation = "<P class=\"LumigroveSlideNavIcons\">";
constexpr std::string_view kPreviousRelation = "<LINK REL=\"prev\"";
constexpr std::string_view kAnchor = "<A HREF=\"";
// The way home stands near the top of a slide page, after its head; a
// title of many kilobytes moves it further down, but never past this.
constexpr std::size_t kMostRead = 1 << 20;

// The bytes of the slide page at name in folder up to the end of its
// navigation (at most kMostRead); empty when it cannot be read.
std::string ReadHeadAt(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    std::size_t navigation = std::string::npos;
    char buffer[4096];
    while (bytes.size() < kMostRead) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Each look starts where the last could not have found it.
        const std::size_t from = bytes.size() > kNavigation.size() ? bytes.size() - kNavigation.size() : 0;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (navigation == std::string::npos)
            navigation = bytes.find(kNavigation, from);
        if (navigation != std::string::npos && bytes.find("</P>", std::max(navigation, from)) != std::string::npos)
            break;
    }
    ::close(fd);
    return bytes;
}

// The same, the page reached from its open folder.
std::string ReadHead(FolderAtHand& folders, const std::string& path)
{
    const auto [folder, name] = folders.Reach(path);
    return ReadHeadAt(folder, name);
}

// A slide page's home anchor as written, when it can be told.
std::optional<std::string_view> HomeLink(std::string_view bytes)
{
    const std::size_t navigation = bytes.find(kNavigation);
    if (navigation == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = bytes.find("</P>", navigation);
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view anchors[3];
    std::size_t count = 0;
    for (std::size_t at = bytes.find(kAnchor, navigation); at != std::string_view::npos && at < end;
         at = bytes.find(kAnchor, at + 1)) {
        const std::size_t from = at + kAnchor.size();
        const std::size_t quote = bytes.find('"', from);
        if (count == 3 || quote == std::string_view::npos || quote > end)
            return std::nullopt;
        anchors[count++] = bytes.substr(from, quote - from);
    }
    // Home stands between the previous and the next picture's anchors, which
    // a page has as it has neighbours; with two, the head's relations say
    // whether the first leads back.
    const std::string_view head = bytes.substr(0, navigation);
    if (count == 1)
        return anchors[0];
    if (count == 3)
        return anchors[1];
    if (count == 2 && head.find("<LINK REL=\"") != std::string_view::npos)
        return anchors[head.find(kPreviousRelation) != std::string_view::npos ? 1 : 0];
    return std::nullopt;
}

// The gallery page a home link from the slide page at slidePagePath leads
// to; empty for a link that leads nowhere a gallery would.
std::string Resolve(std::string_view href, const std::string& slidePagePath)
{
    // An empty link is one that could not be made; one from the root, or
    // with a scheme (a ':' before any '/', which the pages' own links write
    // as %3A), was not written by a gallery.
    if (href.empty() || href.front() == '/' || href.find(':') < href.find('/'))
        return {};
    return AbsolutePath(DecodeLink(href), std::string(FolderPart(slidePagePath, '/')));
}

// What this run's slide pages link home with, folder by folder: a page on
// disk whose home link is the same is this gallery's, read no further.
class OurHomeLinks
{
public:
    explicit OurHomeLinks(const CPageInfo& page) : m_gallery(page.m_strHtmlFile) {}

    const std::string& For(const std::string& slidePage)
    {
        const std::string_view folder = FolderWithSeparator(slidePage);
        if (!m_made || folder != m_folder) {
            m_folder = folder;
            CPublishReport ignored; // a link that cannot be made is told by the pages
            LinkTo(m_link, slidePage, m_gallery, ignored);
            m_made = true;
        }
        return m_link;
    }

private:
    const std::string& m_gallery;
    std::string m_folder;
    std::string m_link;
    bool m_made = false;
};

} // namespace

std::string HomeOfSlidePage(std::string_view bytes, const std::string& slidePagePath)
{
    const std::optional<std::string_view> home = HomeLink(bytes);
    return home ? Resolve(*home, slidePagePath) : std::string();
}

void FindSlidePagesOfOtherGalleries(const CPageInfo& page, const std::vector<PlannedPage>& pages,
                                    CPublishReport& report)
{
    std::vector<const PlannedPage*> there;
    for (const PlannedPage& planned : pages)
        if (planned.kind == PlannedPage::Kind::slide && planned.existing == PlannedPage::Existing::regularFile)
            there.push_back(&planned);
    if (there.empty())
        return;
    const std::string ourPath = AbsolutePath(page.m_strHtmlFile, "/");
    const std::optional<FileIdentity> ours = CFile::IdentityOf(ourPath);

    // A page linking home as this gallery's pages do is its own; any other
    // is looked at closer. A few threads read side by side: more would
    // only wait for one another on the process's table of open files.
    std::vector<std::string> others(there.size());
    const auto look = [&](std::size_t from, std::size_t to) {
        FolderAtHand folders;
        OurHomeLinks ourLinks(page);
        for (std::size_t i = from; i < to; ++i) {
            const std::string& slide = there[i]->path;
            const std::string bytes = ReadHead(folders, slide);
            const std::optional<std::string_view> home = HomeLink(bytes);
            if (!home || *home == ourLinks.For(slide))
                continue;
            std::string other = Resolve(*home, slide);
            if (other.empty() || other == ourPath)
                continue;
            const std::optional<FileIdentity> found = CFile::IdentityOf(other);
            if (found && !(ours && ours->device == found->device && ours->inode == found->inode))
                others[i] = std::move(other);
        }
    };
    constexpr std::size_t kMostReaders = 4;
    constexpr std::size_t kLeastEach = 256;
    const std::size_t readers = std::clamp<std::size_t>(there.size() / kLeastEach, 1, kMostReaders);
    {
        CWorkQueue helpers(static_cast<unsigned>(readers - 1));
        const std::size_t each = (there.size() + readers - 1) / readers;
        for (std::size_t r = 1; r < readers; ++r)
            helpers.Queue([&, r] { look(r * each, std::min(there.size(), (r + 1) * each)); });
        look(0, std::min(there.size(), each));
        helpers.Drain();
    }
    for (std::size_t i = 0; i < there.size(); ++i) {
        if (others[i].empty())
            continue;
        const std::string& slide = there[i]->path;
        report.Add({ DiagnosticKind::conflict, { slide, others[i], page.m_strHtmlFile }, "another gallery's page",
                     "The slide page " + slide + " belongs to the gallery " + others[i] + ", not to this one (" +
                         page.m_strHtmlFile + "): publishing would take it over. Export this gallery instead (an "
                         "export is a folder of its own, which shares no page with another), keep each "
                         "gallery's pictures in folders of their own, or remove " + others[i] +
                         " if it is no longer used." });
    }
}

std::string ReadSlidePageHead(const std::string& path)
{
    return ReadHeadAt(AT_FDCWD, path.c_str());
}
