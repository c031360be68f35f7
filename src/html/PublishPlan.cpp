#include "html/PublishPlan.h"

#include "doc/PageInfo.h"
#include "html/PathRules.h"
#include "html/PublishReport.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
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

// The plan looks up every name of every folder it lists and every path and
// file of the run: tens of thousands of look-ups for a large gallery, which
// node-based maps with a general-purpose string hash made the greater part
// of its time. The hashes below are cheap and mix well enough for a table
// that compares whole keys anyway.

constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;

// Spreads every bit of hash over the low bits, which pick a table's slot.
std::uint64_t Avalanched(std::uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return hash;
}

// Eight bytes at a time: paths and names are short, and most of a path is
// the folder it shares with its neighbours.
std::uint64_t HashOf(std::string_view text)
{
    std::uint64_t hash = text.size() * kGoldenRatio;
    const auto add = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * kGoldenRatio;
        hash ^= hash >> 32; // so the next word's multiply mixes the high bits too
    };
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= sizeof(std::uint64_t); at += sizeof(std::uint64_t), left -= sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        add(word);
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        add(word);
    }
    return Avalanched(hash);
}

std::uint64_t HashOf(const FileId& id)
{
    return Avalanched(static_cast<std::uint64_t>(id.inode) ^ static_cast<std::uint64_t>(id.device) * kGoldenRatio);
}

// Where items kept elsewhere, in a vector, are found by their hash: open
// addressing with linear probing in a power-of-two table no more than
// three quarters full. A slot holds an item's index and 32 bits of its
// hash, so a probe looks at an item only when those bits match, and growing
// hashes nothing again. Items are added, never removed.
class HashIndex
{
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Room for count items without growing.
    void Reserve(std::size_t count)
    {
        const std::size_t slots = SlotsFor(count);
        if (slots > m_slots.size())
            Rebuild(slots);
    }

    // The index of an item with this hash for which isItem(index) holds, or kNone.
    template <typename IsItem>
    std::uint32_t Find(std::uint64_t hash, IsItem isItem) const
    {
        if (m_slots.empty())
            return kNone;
        const std::uint32_t tag = Tag(hash);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
            const Slot slot = m_slots[at];
            if (slot.item == 0)
                return kNone;
            if (slot.tag == tag && isItem(slot.item - 1))
                return slot.item - 1;
        }
    }

    // Adds the item at index, which equals no item added before.
    void Add(std::uint64_t hash, std::size_t index)
    {
        Reserve(m_count + 1);
        Place({ Tag(hash), static_cast<std::uint32_t>(index + 1) });
        ++m_count;
    }

private:
    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t item = 0; // the index + 1; 0 for an empty slot
    };

    static std::uint32_t Tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }
    // Eight slots share a cache line, so a fuller table costs little more
    // per look-up, and less in memory to clear and to miss in the cache.
    static std::size_t SlotsFor(std::size_t count)
    {
        return std::bit_ceil(std::max<std::size_t>(16, (4 * count + 2) / 3));
    }

    void Place(Slot slot)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = slot.tag & mask;
        while (m_slots[at].item != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }

    void Rebuild(std::size_t slots)
    {
        const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(slots));
        for (const Slot& slot : old)
            if (slot.item != 0)
                Place(slot);
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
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
    Seen LookAt(std::string_view path)
    {
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos || slash + 1 == path.size())
            return LookAtPath(path);
        const std::string_view folderPath = slash == 0 ? std::string_view("/") : path.substr(0, slash);
        const Folder& folder = Listing(folderPath);
        if (!folder.listed)
            return folder.missing ? Seen {} : LookAtPath(path);
        const Entry* entry = folder.Find(path.substr(slash + 1));
        if (!entry)
            return {};
        const std::optional<Kind> kind = KindOfEntry(entry->type);
        if (!kind)
            return LookAtPath(path);
        return { *kind, FileId { folder.device, entry->inode } };
    }

    // stat: what the path leads to, through symbolic links.
    Seen Follow(std::string_view path)
    {
        Seen seen = LookAt(path);
        if (seen.kind != Kind::symbolicLink)
            return seen;
        // Where a link leads rests on more than the listings.
        m_exact = false;
        char resolved[PATH_MAX];
        if (!::realpath(std::string(path).c_str(), resolved))
            return {};
        return LookAt(resolved);
    }

    // The folders read so far; exact while nothing else was looked at.
    PlanBasis Basis() const
    {
        PlanBasis basis;
        basis.exact = m_exact;
        basis.folders.reserve(m_folders.size());
        for (const Folder& folder : m_folders)
            basis.folders.push_back(folder.path);
        return basis;
    }

private:
    struct Entry
    {
        std::size_t nameAt; // in the folder's names
        std::size_t nameSize;
        ino_t inode;
        unsigned char type;
    };
    struct Folder
    {
        std::string path;
        bool listed = false;
        bool missing = false;
        dev_t device = 0;
        std::string names; // every name, one after the other
        std::vector<Entry> entries;
        HashIndex byName;

        const Entry* Find(std::string_view name, std::uint64_t hash) const
        {
            const std::uint32_t found = byName.Find(hash, [&](std::uint32_t i) {
                return std::string_view(names).substr(entries[i].nameAt, entries[i].nameSize) == name;
            });
            return found == HashIndex::kNone ? nullptr : &entries[found];
        }
        const Entry* Find(std::string_view name) const { return Find(name, HashOf(name)); }
    };

    Seen LookAtPath(std::string_view path)
    {
        m_exact = false;
        struct stat st {};
        if (path.empty() || ::lstat(std::string(path).c_str(), &st) != 0)
            return {};
        return { KindOfMode(st.st_mode), FileId { st.st_dev, st.st_ino } };
    }

    // Pictures come folder by folder: the last folder asked for is kept at hand.
    const Folder& Listing(std::string_view path)
    {
        if (m_last < m_folders.size() && m_folders[m_last].path == path)
            return m_folders[m_last];
        const std::uint64_t hash = HashOf(path);
        std::uint32_t found = m_byPath.Find(hash, [&](std::uint32_t i) { return m_folders[i].path == path; });
        if (found == HashIndex::kNone) {
            found = static_cast<std::uint32_t>(m_folders.size());
            Folder& folder = m_folders.emplace_back();
            folder.path = path;
            Read(folder);
            m_byPath.Add(hash, found);
        }
        m_last = found;
        return m_folders[found];
    }

    static void Read(Folder& folder)
    {
        const std::string& path = folder.path;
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
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            const std::uint64_t hash = HashOf(name);
            // A folder that changes while it is read may show a name twice:
            // the first one read answers.
            if (folder.Find(name, hash))
                continue;
            folder.byName.Add(hash, folder.entries.size());
            folder.entries.push_back({ folder.names.size(), name.size(), entry->d_ino, entry->d_type });
            folder.names += name;
        }
        ::closedir(dir);
        folder.listed = true;
    }

    std::vector<Folder> m_folders;
    HashIndex m_byPath; // of m_folders
    std::size_t m_last = SIZE_MAX; // the folder asked for last
    bool m_exact = true;
};

// Relative paths are resolved against the current folder, as the file
// calls resolve them. Most paths are absolute and tidy already, and are
// taken as they are.
bool IsTidyAbsolute(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    // One pass over the bytes: every path the run looks at comes here.
    for (std::size_t slash = 0; slash < path.size(); ++slash) {
        if (path[slash] != '/')
            continue;
        const std::string_view part = path.substr(slash + 1);
        const std::size_t dots = part.starts_with("..") ? 2 : part.starts_with('.') ? 1 : 0;
        if (dots == part.size() || part[dots] == '/')
            return false; // an empty part (or a slash at the end), "." or ".."
    }
    return true;
}

std::string NormalForm(std::string_view path, const std::filesystem::path& currentFolder)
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
    std::string_view path;
    const std::string* picture = nullptr; // of a thumbnail or a slide page

    std::string Text() const
    {
        std::string text = Words();
        text += path;
        if (picture)
            text.append(" of ").append(*picture);
        return text;
    }

private:
    const char* Words() const
    {
        switch (what) {
        case What::document:
            return "the document ";
        case What::styleSheet:
            return "the style sheet ";
        case What::leftIcon:
            return "the left icon ";
        case What::rightIcon:
            return "the right icon ";
        case What::homeIcon:
            return "the home icon ";
        case What::picture:
            return "the picture ";
        case What::thumbnail:
            return "the thumbnail ";
        case What::gallery:
            return "the gallery page ";
        case What::allImages:
            return "the all-images page ";
        case What::slide:
            return "the slide page ";
        }
        return "";
    }
};

// A file as the plan tells files apart: by its absolute, lexically normal
// path, and by its device and inode when it exists.
struct Identity
{
    std::string_view normal;
    std::uint64_t normalHash; // HashOf(normal), made once for every look-up
    std::optional<FileId> id;
};

// Files, each found by its path or by its device and inode.
class FileSet
{
public:
    // The index of the file added that is one with identity, or HashIndex::kNone.
    std::uint32_t Find(const Identity& identity) const
    {
        const std::uint32_t byPath = m_byPath.Find(
            identity.normalHash, [&](std::uint32_t i) { return m_files[i].normal == identity.normal; });
        if (byPath != HashIndex::kNone || !identity.id)
            return byPath;
        return m_byId.Find(HashOf(*identity.id), [&](std::uint32_t i) { return m_files[i].id == identity.id; });
    }

    // Adds a file that Find does not find; its normal path must outlive the set.
    void Add(const Identity& identity)
    {
        const std::size_t index = m_files.size();
        m_files.push_back(identity);
        m_byPath.Add(identity.normalHash, index);
        if (identity.id)
            m_byId.Add(HashOf(*identity.id), index);
    }

    void Reserve(std::size_t count)
    {
        m_files.reserve(count);
        m_byPath.Reserve(count);
        m_byId.Reserve(count);
    }

private:
    std::vector<Identity> m_files;
    HashIndex m_byPath;
    HashIndex m_byId; // of the files that exist
};

// The files a run touches, each under the role it plays, so that a clash
// can name both files.
class FileRegister
{
public:
    const Role* Find(const Identity& identity) const
    {
        const std::uint32_t found = m_files.Find(identity);
        return found == HashIndex::kNone ? nullptr : &m_roles[found];
    }

    // A file that Find does not find.
    void Add(const Identity& identity, const Role& role)
    {
        m_files.Add(identity);
        m_roles.push_back(role);
    }

    void Reserve(std::size_t count)
    {
        m_files.Reserve(count);
        m_roles.reserve(count);
    }

private:
    FileSet m_files;
    std::vector<Role> m_roles; // never reallocated while Find results are in use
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
        m_slidePages.resize(pictures);
        m_pictureIds.reserve(pictures);
        m_pages.reserve(pictures + 2);

        // Every thumbnail's path, in one string that is complete before
        // anything takes a view into it.
        std::size_t thumbnailBytes = 0;
        for (const auto& picture : m_page.m_pictures)
            thumbnailBytes += picture->m_strFileName.size() + 3; // "tn_"
        m_thumbnails.reserve(thumbnailBytes);
        std::vector<std::size_t> thumbnailEnds;
        thumbnailEnds.reserve(pictures);
        for (const auto& picture : m_page.m_pictures) {
            AppendThumbnailFile(m_thumbnails, picture->m_strFileName);
            thumbnailEnds.push_back(m_thumbnails.size());
        }

        using What = Role::What;
        if (!documentPath.empty())
            AddInput({ What::document, documentPath }, false);
        AddInput({ What::styleSheet, m_page.m_strStyleSheet }, true);
        AddInput({ What::leftIcon, m_page.m_strLeftIcon }, true);
        AddInput({ What::rightIcon, m_page.m_strRightIcon }, true);
        AddInput({ What::homeIcon, m_page.m_strHomeIcon }, true);
        std::size_t thumbnailStart = 0;
        for (std::size_t i = 0; i < pictures; ++i) {
            const std::string& path = m_page.m_pictures[i]->m_strFileName;
            m_pictureIds.push_back(AddInput({ What::picture, path }, true));
            const std::string_view thumbnail =
                std::string_view(m_thumbnails).substr(thumbnailStart, thumbnailEnds[i] - thumbnailStart);
            thumbnailStart = thumbnailEnds[i];
            AddInput({ What::thumbnail, thumbnail, &path }, true);
        }

        AddPage(PlannedPage::Kind::gallery, -1, { What::gallery, m_page.m_strHtmlFile });
        if (!m_page.m_strBigHtmlFile.empty())
            AddPage(PlannedPage::Kind::allImages, -1, { What::allImages, m_page.m_strBigHtmlFile });
        const std::vector<bool> listedLater = ListedLater();
        for (int i = 0; i < m_page.GetPictureCount(); ++i) {
            if (listedLater[static_cast<std::size_t>(i)])
                continue;
            const std::string& picture = m_page.Picture(i).m_strFileName;
            std::string& slidePage = m_slidePages[static_cast<std::size_t>(i)];
            AppendSlidePageFile(slidePage, picture);
            AddPage(PlannedPage::Kind::slide, i, { What::slide, slidePage, &picture });
        }
        // Every look-up is done, and the roles are not read again: each
        // planned slide page takes its path over rather than a copy.
        for (PlannedPage& planned : m_pages)
            if (planned.kind == PlannedPage::Kind::slide)
                planned.path = std::move(m_slidePages[static_cast<std::size_t>(planned.picture)]);
        return std::move(m_pages);
    }

private:
    // The absolute, lexically normal form of path, which stays valid as long
    // as path and the planner do: most paths are that already.
    std::string_view Normal(std::string_view path)
    {
        if (IsTidyAbsolute(path))
            return path;
        return m_normalForms.emplace_back(NormalForm(path, m_currentFolder));
    }

    Identity IdentityOf(std::string_view path, const std::optional<FileId>& id)
    {
        const std::string_view normal = Normal(path);
        return { normal, HashOf(normal), id };
    }

    // Whether each entry's picture is one file with a later entry's.
    std::vector<bool> ListedLater() const
    {
        const std::size_t count = m_pictureIds.size();
        std::vector<bool> later(count, false);
        // When every entry went into the inputs as a file of its own, no two
        // are one file: the later of two would have found the earlier there.
        if (m_picturesApart)
            return later;
        FileSet seen; // the entries after i that are not listed later themselves
        seen.Reserve(count);
        for (std::size_t i = count; i-- > 0;) {
            if (seen.Find(m_pictureIds[i]) != HashIndex::kNone)
                later[i] = true;
            else
                seen.Add(m_pictureIds[i]);
        }
        return later;
    }

    Identity AddInput(const Role& role, bool warnIfMissing)
    {
        const std::string_view path = role.path;
        const Seen seen = m_listings.Follow(path);
        const Identity identity = IdentityOf(path, seen.id);
        if (warnIfMissing && seen.kind != Kind::regularFile) {
            const bool exists = seen.kind != Kind::none;
            const DiagnosticKind kind =
                role.what == Role::What::thumbnail ? DiagnosticKind::missingThumbnail : DiagnosticKind::missingInput;
            m_report.Add({ kind, { std::string(path) }, exists ? "not a file" : "missing",
                           Capitalised(role.Text()) + (exists ? " is not a file." : " does not exist.") });
        }
        if (!m_inputs.Find(identity))
            m_inputs.Add(identity, role);
        else if (role.what == Role::What::picture)
            m_picturesApart = false;
        return identity;
    }

    void AddPage(PlannedPage::Kind kind, int picture, const Role& role)
    {
        const std::string_view path = role.path;
        // A slide page's path is moved in once every page is planned (Run).
        PlannedPage planned { kind, picture, kind == PlannedPage::Kind::slide ? std::string() : std::string(path),
                              PlannedPage::Existing::none };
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
            Conflict({ std::string(path) }, Capitalised(role.Text()) + " would replace " + Described(seen.kind) + ".");
            return;
        }
        const Identity identity = IdentityOf(path, seen.id);
        if (const Role* input = m_inputs.Find(identity)) {
            std::string text = Capitalised(role.Text());
            const bool samePath = Normal(input->path) == identity.normal;
            if (planned.existing == PlannedPage::Existing::symbolicLink && !samePath)
                text += " would replace a link to " + input->Text() + ".";
            else if (!samePath)
                text += " would overwrite " + input->Text() + " (they are one file).";
            else
                text += " would overwrite " + input->Text() + ".";
            Conflict({ std::string(path), std::string(input->path) }, std::move(text));
            return;
        }
        if (const Role* other = m_targets.Find(identity)) {
            Conflict({ std::string(other->path), std::string(path) },
                     Capitalised(other->Text()) + " and " + role.Text() + " are one file.");
            return;
        }
        m_targets.Add(identity, role);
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
    // Paths the roles point into, each made before a view into it is
    // taken; none moves while the plan is made.
    std::string m_thumbnails; // every thumbnail's path, one after the other
    std::vector<std::string> m_slidePages; // by entry; empty for an entry whose page a later one writes
    std::vector<Identity> m_pictureIds;
    bool m_picturesApart = true; // no picture was one file with an input added before it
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
