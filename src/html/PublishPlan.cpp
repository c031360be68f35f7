#include "html/PublishPlan.h"

#include "doc/PageInfo.h"
#include "html/PathRules.h"
#include "html/PublishReport.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

// What a path names, seen without following a symbolic link.
enum class Kind { none, regularFile, symbolicLink, folder, fifo, device, socket };

struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

struct FileIdHash
{
    std::size_t operator()(const FileId& id) const
    {
        return std::hash<ino_t>()(id.inode) ^ (std::hash<dev_t>()(id.device) << 1);
    }
};

struct Seen
{
    Kind kind = Kind::none;
    std::optional<FileId> id;
};

Kind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::regularFile;
    if (S_ISLNK(mode))
        return Kind::symbolicLink;
    if (S_ISDIR(mode))
        return Kind::folder;
    if (S_ISFIFO(mode))
        return Kind::fifo;
    if (S_ISSOCK(mode))
        return Kind::socket;
    return Kind::device;
}

std::optional<Kind> KindOfEntry(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return Kind::regularFile;
    case DT_LNK:
        return Kind::symbolicLink;
    case DT_DIR:
        return Kind::folder;
    case DT_FIFO:
        return Kind::fifo;
    case DT_SOCK:
        return Kind::socket;
    case DT_CHR:
    case DT_BLK:
        return Kind::device;
    default:
        return std::nullopt; // the file system does not say
    }
}

const char* Described(Kind kind)
{
    switch (kind) {
    case Kind::folder:
        return "a folder";
    case Kind::fifo:
        return "a FIFO";
    case Kind::device:
        return "a device";
    case Kind::socket:
        return "a socket";
    default:
        return "something that is not a file";
    }
}

// What the folders of a run hold, each read once: one listing of a folder
// answers for every picture, thumbnail and page in it, where a look at each
// path would cost a call to the system per file. Inodes come from the
// listings throughout, so that they compare with each other on every file
// system; a folder that cannot be listed is looked at path by path.
class FolderListings
{
public:
    // lstat: what the path itself is.
    Seen LookAt(const std::string& path)
    {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size())
            return LookAtPath(path);
        const std::string_view folderPath = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
        const Folder& folder = Listing(folderPath);
        if (!folder.listed)
            return folder.missing ? Seen {} : LookAtPath(path);
        const auto it = folder.entries.find(std::string_view(path).substr(slash + 1));
        if (it == folder.entries.end())
            return {};
        const std::optional<Kind> kind = KindOfEntry(it->second.type);
        if (!kind)
            return LookAtPath(path);
        return { *kind, FileId { folder.device, it->second.inode } };
    }

    // stat: what the path leads to, through symbolic links.
    Seen Follow(const std::string& path)
    {
        Seen seen = LookAt(path);
        if (seen.kind != Kind::symbolicLink)
            return seen;
        // Where a link leads rests on more than the listings.
        m_exact = false;
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved))
            return {};
        return LookAt(resolved);
    }

    // The folders read so far; exact while nothing else was looked at.
    PlanBasis Basis() const
    {
        PlanBasis basis;
        basis.exact = m_exact;
        basis.folders.reserve(m_folders.size());
        for (const auto& [path, folder] : m_folders)
            basis.folders.push_back(path);
        return basis;
    }

private:
    struct Entry
    {
        unsigned char type;
        ino_t inode;
    };
    struct TransparentHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    struct Folder
    {
        bool listed = false;
        bool missing = false;
        dev_t device = 0;
        std::string names; // every name, one after the other: the keys point into it
        std::unordered_map<std::string_view, Entry> entries;
    };

    Seen LookAtPath(const std::string& path)
    {
        m_exact = false;
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0)
            return {};
        return { KindOfMode(st.st_mode), FileId { st.st_dev, st.st_ino } };
    }

    // Pictures come folder by folder: the last folder asked for is kept at hand.
    const Folder& Listing(std::string_view path)
    {
        if (m_last && m_lastPath == path)
            return *m_last;
        auto found = m_folders.find(path);
        if (found == m_folders.end()) {
            // Read where it stays: the listing's keys point into its names.
            found = m_folders.emplace(std::string(path), Folder {}).first;
            Read(found->first, found->second);
        }
        m_lastPath = found->first;
        m_last = &found->second;
        return *m_last;
    }

    static void Read(const std::string& path, Folder& folder)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            folder.missing = errno == ENOENT || errno == ENOTDIR;
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            folder.missing = true;
            return;
        }
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return; // a folder we may pass through but not read
        folder.device = st.st_dev;
        std::vector<std::pair<std::size_t, Entry>> read;
        while (const dirent* entry = ::readdir(dir)) {
            read.emplace_back(folder.names.size(), Entry { entry->d_type, entry->d_ino });
            folder.names.append(entry->d_name).push_back('\0');
        }
        ::closedir(dir);
        folder.entries.reserve(read.size());
        for (const auto& [offset, entry] : read)
            folder.entries.emplace(std::string_view(folder.names.c_str() + offset), entry);
        folder.listed = true;
    }

    // Node-based: a folder's names never move once read.
    std::unordered_map<std::string, Folder, TransparentHash, std::equal_to<>> m_folders;
    std::string_view m_lastPath;
    const Folder* m_last = nullptr;
    bool m_exact = true;
};

// Relative paths are resolved against the current folder, as the file
// calls resolve them. Most paths are absolute and tidy already, and are
// taken as they are.
bool IsTidyAbsolute(std::string_view path)
{
    if (path.empty() || path.front() != '/' || (path.size() > 1 && path.back() == '/'))
        return false;
    for (std::size_t start = 1; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string NormalForm(const std::string& path, const std::filesystem::path& currentFolder)
{
    std::filesystem::path full(path);
    if (!full.is_absolute())
        full = currentFolder / full;
    std::string normal = full.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string Capitalised(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The part a file plays in a run; its words are made only when a message
// needs them.
struct Role
{
    enum class What { document, styleSheet, leftIcon, rightIcon, homeIcon, picture, thumbnail, gallery, allImages, slide };
    What what;
    const std::string* path;
    const std::string* picture = nullptr; // of a thumbnail or a slide page

    std::string Text() const
    {
        switch (what) {
        case What::document:
            return "the document " + *path;
        case What::styleSheet:
            return "the style sheet " + *path;
        case What::leftIcon:
            return "the left icon " + *path;
        case What::rightIcon:
            return "the right icon " + *path;
        case What::homeIcon:
            return "the home icon " + *path;
        case What::picture:
            return "the picture " + *path;
        case What::thumbnail:
            return "the thumbnail " + *path + " of " + *picture;
        case What::gallery:
            return "the gallery page " + *path;
        case What::allImages:
            return "the all-images page " + *path;
        case What::slide:
            return "the slide page " + *path + " of " + *picture;
        }
        return *path;
    }
};

// The files a run touches, each under the role it plays, so that a clash
// can name both files.
class FileRegister
{
public:
    const Role* Find(std::string_view normal, const std::optional<FileId>& id) const
    {
        if (const auto it = m_byPath.find(normal); it != m_byPath.end())
            return &m_roles[it->second];
        if (id) {
            if (const auto it = m_byId.find(*id); it != m_byId.end())
                return &m_roles[it->second];
        }
        return nullptr;
    }

    // normal must outlive the register.
    void Add(std::string_view normal, const std::optional<FileId>& id, const Role& role)
    {
        const std::size_t index = m_roles.size();
        m_roles.push_back(role);
        m_byPath.emplace(normal, index);
        if (id)
            m_byId.emplace(*id, index);
    }

    void Reserve(std::size_t count)
    {
        m_roles.reserve(count);
        m_byPath.reserve(count);
        m_byId.reserve(count);
    }

private:
    std::vector<Role> m_roles; // never reallocated while Find results are in use
    std::unordered_map<std::string_view, std::size_t> m_byPath;
    std::unordered_map<FileId, std::size_t, FileIdHash> m_byId;
};

class Planner
{
public:
    Planner(const CPageInfo& page, CPublishReport& report) : m_page(page), m_report(report)
    {
        std::error_code ec;
        m_currentFolder = std::filesystem::current_path(ec);
    }

    PlanBasis Basis() const { return m_listings.Basis(); }

    std::vector<PlannedPage> Run(const std::string& documentPath)
    {
        const std::size_t pictures = m_page.m_pictures.size();
        m_inputs.Reserve(2 * pictures + 5);
        m_targets.Reserve(pictures + 2);
        m_thumbnails.reserve(pictures);
        m_slidePages.reserve(pictures);
        m_pictureIds.reserve(pictures);

        using What = Role::What;
        if (!documentPath.empty())
            AddInput({ What::document, &documentPath }, false);
        AddInput({ What::styleSheet, &m_page.m_strStyleSheet }, true);
        AddInput({ What::leftIcon, &m_page.m_strLeftIcon }, true);
        AddInput({ What::rightIcon, &m_page.m_strRightIcon }, true);
        AddInput({ What::homeIcon, &m_page.m_strHomeIcon }, true);
        for (const auto& picture : m_page.m_pictures) {
            const std::string& path = picture->m_strFileName;
            m_pictureIds.push_back(AddInput({ What::picture, &path }, true));
            m_thumbnails.push_back(ThumbnailFile(path));
            AddInput({ What::thumbnail, &m_thumbnails.back(), &path }, true);
        }

        AddPage(PlannedPage::Kind::gallery, -1, { What::gallery, &m_page.m_strHtmlFile });
        if (!m_page.m_strBigHtmlFile.empty())
            AddPage(PlannedPage::Kind::allImages, -1, { What::allImages, &m_page.m_strBigHtmlFile });
        const std::vector<bool> listedLater = ListedLater();
        for (int i = 0; i < m_page.GetPictureCount(); ++i) {
            if (listedLater[static_cast<std::size_t>(i)])
                continue;
            const std::string& picture = m_page.Picture(i).m_strFileName;
            m_slidePages.push_back(SlidePageFile(picture));
            AddPage(PlannedPage::Kind::slide, i, { What::slide, &m_slidePages.back(), &picture });
        }
        return std::move(m_pages);
    }

private:
    struct Identity
    {
        std::string_view normal;
        std::optional<FileId> id;
    };

    // The absolute, lexically normal form of path, which stays valid as long
    // as path and the planner do: most paths are that already.
    std::string_view Normal(const std::string& path)
    {
        if (IsTidyAbsolute(path))
            return path;
        return m_normalForms.emplace_back(NormalForm(path, m_currentFolder));
    }

    // Whether each entry's picture is one file with a later entry's.
    std::vector<bool> ListedLater() const
    {
        const std::size_t count = m_pictureIds.size();
        std::vector<bool> later(count, false);
        std::unordered_map<std::string_view, std::size_t> byPath;
        std::unordered_map<FileId, std::size_t, FileIdHash> byId;
        byPath.reserve(count);
        for (std::size_t i = count; i-- > 0;) {
            const auto& identity = m_pictureIds[i];
            if (byPath.contains(identity.normal) || (identity.id && byId.contains(*identity.id))) {
                later[i] = true;
                continue;
            }
            byPath.emplace(identity.normal, i);
            if (identity.id)
                byId.emplace(*identity.id, i);
        }
        return later;
    }

    Identity AddInput(const Role& role, bool warnIfMissing)
    {
        const std::string& path = *role.path;
        const Seen seen = m_listings.Follow(path);
        Identity identity { Normal(path), seen.id };
        if (warnIfMissing && seen.kind != Kind::regularFile) {
            const bool exists = seen.kind != Kind::none;
            const DiagnosticKind kind =
                role.what == Role::What::thumbnail ? DiagnosticKind::missingThumbnail : DiagnosticKind::missingInput;
            m_report.Add({ kind, { path }, exists ? "not a file" : "missing",
                           Capitalised(role.Text()) + (exists ? " is not a file." : " does not exist.") });
        }
        if (!m_inputs.Find(identity.normal, identity.id))
            m_inputs.Add(identity.normal, identity.id, role);
        return identity;
    }

    void AddPage(PlannedPage::Kind kind, int picture, const Role& role)
    {
        const std::string& path = *role.path;
        PlannedPage planned { kind, picture, path, PlannedPage::Existing::none };
        Seen seen = m_listings.LookAt(path);
        switch (seen.kind) {
        case Kind::none:
            break;
        case Kind::regularFile:
            planned.existing = PlannedPage::Existing::regularFile;
            break;
        case Kind::symbolicLink:
            planned.existing = PlannedPage::Existing::symbolicLink;
            // What the link leads to, if anything, decides whether the page
            // would stand in for a file the gallery needs.
            seen = m_listings.Follow(path);
            break;
        default:
            Conflict({ path }, Capitalised(role.Text()) + " would replace " + Described(seen.kind) + ".");
            return;
        }
        const std::string_view normal = Normal(path);
        if (const Role* input = m_inputs.Find(normal, seen.id)) {
            std::string text = Capitalised(role.Text());
            const bool samePath = Normal(*input->path) == normal;
            if (planned.existing == PlannedPage::Existing::symbolicLink && !samePath)
                text += " would replace a link to " + input->Text() + ".";
            else if (!samePath)
                text += " would overwrite " + input->Text() + " (they are one file).";
            else
                text += " would overwrite " + input->Text() + ".";
            Conflict({ path, *input->path }, std::move(text));
            return;
        }
        if (const Role* other = m_targets.Find(normal, seen.id)) {
            Conflict({ *other->path, path }, Capitalised(other->Text()) + " and " + role.Text() + " are one file.");
            return;
        }
        m_targets.Add(normal, seen.id, role);
        m_pages.push_back(std::move(planned));
    }

    void Conflict(std::vector<std::string> files, std::string text)
    {
        m_report.Add({ DiagnosticKind::conflict, std::move(files), "a page would harm a file", std::move(text) });
    }

    const CPageInfo& m_page;
    CPublishReport& m_report;
    std::filesystem::path m_currentFolder;
    FolderListings m_listings;
    FileRegister m_inputs;
    FileRegister m_targets;
    // Paths the roles point into: reserved up front, so they never move.
    std::vector<std::string> m_thumbnails;
    std::vector<std::string> m_slidePages;
    std::vector<Identity> m_pictureIds;
    std::deque<std::string> m_normalForms; // of paths that were not normal already
    std::vector<PlannedPage> m_pages;
};

} // namespace

std::vector<PlannedPage> PlanPublishing(const CPageInfo& page, const std::string& documentPath,
                                        CPublishReport& report, PlanBasis* basis)
{
    Planner planner(page, report);
    std::vector<PlannedPage> pages = planner.Run(documentPath);
    if (basis)
        *basis = planner.Basis();
    return pages;
}
