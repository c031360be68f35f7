#include "site/PublishPlan.h"

#include "framework/FileReplacement.h"
#include "framework/Paths.h"
#include "framework/Sha256.h"
#include "framework/WorkThreads.h"

#include "model/PageInfo.h"
#include "html/PathRules.h"
#include "html/PublishReport.h"

#include <algorithm>
#include <atomic>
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
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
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

// Keys of the plan's look-ups: the standard library's hash of a path or
// name, and of a file's identity.
std::uint64_t HashOf(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

std::uint64_t HashOf(const FileId& id)
{
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) ^
                                      std::rotl(static_cast<std::uint64_t>(id.device), 32));
}

// One entry of a folder's digest (ListedFolder::contents): its name, file
// and type, the first 64 bits of their digest. Entries are added up, so the
// order of a listing does not count; the temporaries of new files (pages
// and thumbnails being written, here or by a run beside this one) are left
// out, as they come and go.
std::uint64_t EntryDigest(std::string_view name, ino_t inode, unsigned char type)
{
    if (name.starts_with('.') && CFileReplacement::IsTemporaryName(name, CFileReplacement::kNewFileTag))
        return 0;
    Sha256 sha;
    const std::uint64_t number = static_cast<std::uint64_t>(inode);
    sha.Update(&number, sizeof number);
    sha.Update(&type, sizeof type);
    sha.Update(name);
    const Sha256::Digest digest = sha.Finish();
    std::uint64_t hash = 0;
    std::memcpy(&hash, digest.data(), sizeof hash);
    return hash;
}

// Where items kept elsewhere, in a vector, are found by their hash: each
// hash maps to the indexes of the items that have it, and a look-up asks
// isItem of each. Items are added, never removed.
class HashIndex
{
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // Room for count items without growing.
    void Reserve(std::size_t count) { m_items.reserve(count); }

    // The index of an item with this hash for which isItem(index) holds, or kNone.
    template <typename IsItem>
    std::uint32_t Find(std::uint64_t hash, IsItem isItem) const
    {
        const auto [begin, end] = m_items.equal_range(hash);
        for (auto it = begin; it != end; ++it)
            if (isItem(it->second))
                return it->second;
        return kNone;
    }

    // Adds the item at index, which equals no item added before.
    void Add(std::uint64_t hash, std::size_t index) { m_items.emplace(hash, static_cast<std::uint32_t>(index)); }

    // Find, and when nothing is found, Add of the item at index.
    template <typename IsItem>
    std::uint32_t FindOrAdd(std::uint64_t hash, std::size_t index, IsItem isItem)
    {
        const std::uint32_t found = Find(hash, isItem);
        if (found == kNone)
            Add(hash, index);
        return found;
    }

private:
    // Keyed by a hash already: used as it is.
    struct AsItIs
    {
        std::size_t operator()(std::uint64_t hash) const { return static_cast<std::size_t>(hash); }
    };
    std::unordered_multimap<std::uint64_t, std::uint32_t, AsItIs> m_items;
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

// A role held by no file yet.
constexpr std::uint32_t kNoRole = HashIndex::kNone;

// What the folders of a run hold, each read once: one listing of a folder
// answers for every picture, thumbnail and page in it, where a look at each
// path would cost a call to the system per file. Inodes come from the
// listings throughout, so that they compare with each other on every file
// system; a folder that cannot be listed is looked at path by path.
//
// Every path the plan meets has one entry here, in the listing of its
// folder: names the folder does not hold are added as absent. An entry
// also says which input and which page its path is, so that a page at an
// input's path is found with the look-up that finds the file.
//
// Listing the folders of a large gallery is most of the plan's time, and
// the folders are known before the first look-up: those named with
// ReadAhead are read on a second thread too, each by whichever thread
// comes to it first, while the plan looks up the files of those read.
class FolderListings
{
public:
    FolderListings() = default;
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // Starts reading the folders at folderPaths (absolute and lexically
    // normal, each once), in that order, on a thread of its own.
    void ReadAhead(const std::vector<std::string_view>& folderPaths)
    {
        if (folderPaths.size() < 4)
            return; // too little to be worth a thread
        m_ahead.reserve(folderPaths.size());
        for (const std::string_view path : folderPaths)
            m_ahead.push_back(&m_folders[Add(path, HashOf(path))]);
        // Without a thread, the plan reads every folder itself. One task a
        // folder, so that the plan's end drops those no thread came to.
        if (!m_reader.Start())
            return;
        for (std::size_t i = 0; i < m_ahead.size(); ++i)
            m_reader.Queue([this] { ReadNextAhead(); });
    }

    // An entry: its folder's index and its own within that folder.
    struct Place
    {
        std::uint32_t folder;
        std::uint32_t entry;
    };

    // The entry of name in the folder at folderPath, which is absolute and
    // lexically normal (empty for a path that has no folder to list).
    Place PlaceOf(std::string_view folderPath, std::string_view name)
    {
        const std::uint32_t index = Listing(folderPath);
        Contents& folder = m_folders[index].contents;
        const std::uint32_t found = folder.FindOrAdd(name, 0, kAbsent);
        return { index, found == HashIndex::kNone ? static_cast<std::uint32_t>(folder.entries.size() - 1) : found };
    }

    // lstat: what the entry's path itself is.
    Seen LookAt(Place place)
    {
        const Contents& folder = m_folders[place.folder].contents;
        const Entry& entry = folder.entries[place.entry];
        if (folder.listed) {
            if (entry.type == kAbsent)
                return {};
            if (const std::optional<Kind> kind = KindOfEntry(entry.type))
                return { *kind, FileId { folder.device, entry.inode } };
        } else if (folder.missing) {
            return {};
        }
        return LookAtPath(PathOf(place));
    }

    // stat: what the entry's path leads to, through symbolic links.
    Seen Follow(Place place)
    {
        const Seen seen = LookAt(place);
        if (seen.kind != Kind::symbolicLink)
            return seen;
        // Where a link leads rests on more than the listings.
        m_exact = false;
        char resolved[PATH_MAX];
        if (!::realpath(PathOf(place).c_str(), resolved))
            return {};
        const auto [folder, name] = SplitFolderAndName(resolved);
        return LookAt(PlaceOf(folder, name));
    }

    // The input and the page that the entry's path is, or kNoRole.
    std::uint32_t& InputAt(Place place) { return m_folders[place.folder].contents.entries[place.entry].input; }
    std::uint32_t& PageAt(Place place) { return m_folders[place.folder].contents.entries[place.entry].page; }

    // The temporaries that earlier runs left in folders that hold a page.
    std::vector<std::string> LeftoversBesidePages() const
    {
        std::vector<std::string> found;
        for (std::uint32_t f = 0; f < m_folders.size(); ++f) {
            const Contents& folder = m_folders[f].contents;
            if (folder.leftovers.empty() ||
                std::none_of(folder.entries.begin(), folder.entries.end(),
                             [](const Entry& entry) { return entry.page != kNoRole; }))
                continue;
            for (const std::uint32_t entry : folder.leftovers)
                found.push_back(PathOf({ f, entry }));
        }
        return found;
    }

    // The folders read so far; exact while nothing else was looked at. The
    // entry of the input documentInput (the document's) counts as a page:
    // saving the document puts a new file at its name, which changes no
    // finding while that file is the only name of its own.
    PlanBasis Basis(std::uint32_t documentInput) const
    {
        PlanBasis basis;
        basis.exact = m_exact;
        basis.folders.reserve(m_folders.size());
        for (const Folder& folder : m_folders) {
            ListedFolder& listed = basis.folders.emplace_back();
            listed.path = folder.path;
            if (folder.state.load(std::memory_order_acquire) != read) {
                listed.error = -1; // never read: nothing it held is known
                continue;
            }
            const Contents& contents = folder.contents;
            listed.error = contents.error;
            listed.stamp = contents.stamp;
            listed.listedAt = contents.listedAt;
            for (const Entry& entry : contents.entries) {
                if (entry.page != kNoRole || (documentInput != kNoRole && entry.input == documentInput))
                    listed.pages.emplace_back(contents.NameOf(entry));
                else if (entry.type != kAbsent)
                    listed.contents += EntryDigest(contents.NameOf(entry), entry.inode, entry.type);
            }
            std::sort(listed.pages.begin(), listed.pages.end());
        }
        return basis;
    }

private:
    // The type of an entry for a name that is not in its folder.
    static constexpr unsigned char kAbsent = 0xFF;

    struct Entry
    {
        std::uint32_t nameAt; // in the folder's names
        std::uint32_t nameSize;
        ino_t inode;
        unsigned char type; // as the listing gives it, or kAbsent
        std::uint32_t input = kNoRole;
        std::uint32_t page = kNoRole;
    };
    struct Contents
    {
        bool listed = false;
        bool missing = false;
        dev_t device = 0;
        // The folder as it stood when read, for the record (ListedFolder).
        int error = 0;
        FileStamp stamp;
        std::int64_t listedAt = 0;
        std::string names; // every name, one after the other
        std::vector<Entry> entries;
        HashIndex byName;
        std::vector<std::uint32_t> leftovers; // entries that are temporaries of pages or new files

        std::string_view NameOf(const Entry& entry) const
        {
            return std::string_view(names).substr(entry.nameAt, entry.nameSize);
        }
        // The entry of name, or kNone when there was none and this one was added.
        std::uint32_t FindOrAdd(std::string_view name, ino_t inode, unsigned char type)
        {
            const std::uint32_t found = byName.FindOrAdd(HashOf(name), entries.size(), [&](std::uint32_t i) {
                return NameOf(entries[i]) == name;
            });
            if (found == HashIndex::kNone) {
                entries.push_back({ static_cast<std::uint32_t>(names.size()),
                                    static_cast<std::uint32_t>(name.size()), inode, type });
                names += name;
            }
            return found;
        }
    };
    enum State : int { unread, reading, read };
    struct Folder
    {
        std::string path;
        Contents contents; // once read; written by the thread that claimed the reading
        std::atomic<int> state { unread };
    };

    std::string PathOf(Place place) const
    {
        const Folder& folder = m_folders[place.folder];
        const std::string_view name = folder.contents.NameOf(folder.contents.entries[place.entry]);
        if (folder.path.empty())
            return std::string(name);
        std::string path = folder.path;
        if (path != "/")
            path += '/';
        path += name;
        return path;
    }

    Seen LookAtPath(const std::string& path)
    {
        m_exact = false;
        struct stat st {};
        if (path.empty() || ::lstat(path.c_str(), &st) != 0)
            return {};
        return { KindOfMode(st.st_mode), FileId { st.st_dev, st.st_ino } };
    }

    std::uint32_t Add(std::string_view path, std::uint64_t hash)
    {
        const auto index = static_cast<std::uint32_t>(m_folders.size());
        m_folders.emplace_back().path = path;
        m_byPath.Add(hash, index);
        return index;
    }

    // The folder at path, read. Pictures come folder by folder: the last
    // folder asked for is kept at hand.
    std::uint32_t Listing(std::string_view path)
    {
        if (m_last < m_folders.size() && m_folders[m_last].path == path)
            return static_cast<std::uint32_t>(m_last);
        const std::uint64_t hash = HashOf(path);
        std::uint32_t found = m_byPath.Find(hash, [&](std::uint32_t i) { return m_folders[i].path == path; });
        if (found == HashIndex::kNone)
            found = Add(path, hash);
        Folder& folder = m_folders[found];
        while (folder.state.load(std::memory_order_acquire) != read) {
            if (Claim(folder)) {
                folder.contents = Read(folder.path);
                folder.state.store(read, std::memory_order_release);
            } else if (!ReadNextAhead()) {
                // The other thread is reading it, and nothing is left to
                // read: woken when it is read, or given up.
                folder.state.wait(reading, std::memory_order_acquire);
            }
        }
        m_last = found;
        return found;
    }

    static bool Claim(Folder& folder)
    {
        int expected = unread;
        return folder.state.compare_exchange_strong(expected, reading, std::memory_order_acquire);
    }

    // Reads the next folder named to read ahead that no thread has claimed;
    // false when none is left.
    bool ReadNextAhead()
    {
        for (;;) {
            const std::size_t next = m_nextAhead.fetch_add(1, std::memory_order_relaxed);
            if (next >= m_ahead.size())
                return false;
            Folder& folder = *m_ahead[next];
            if (!Claim(folder))
                continue;
            try {
                folder.contents = Read(folder.path);
            } catch (...) {
                // Out of memory, say: the plan's own thread reads it again and meets the failure there.
                folder.contents = {};
                folder.state.store(unread, std::memory_order_release);
                folder.state.notify_all();
                return false;
            }
            folder.state.store(read, std::memory_order_release);
            folder.state.notify_all();
            return true;
        }
    }

    static Contents Read(const std::string& path)
    {
        Contents folder;
        if (path.empty()) {
            folder.error = ENOENT; // as the record's look at it finds
            return folder; // nothing to list: each path is looked at by itself
        }
        folder.listedAt = FileClockNow();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            folder.error = errno;
            folder.missing = errno == ENOENT || errno == ENOTDIR;
            return folder;
        }
        folder.stamp = StampOf(st);
        if (!S_ISDIR(st.st_mode)) {
            folder.missing = true;
            return folder;
        }
        DIR* dir = ::opendir(path.c_str());
        if (!dir)
            return folder; // a folder we may pass through but not read
        folder.device = st.st_dev;
        // A folder that changes while it is read may show a name twice: the
        // first one read answers.
        while (const dirent* entry = ::readdir(dir)) {
            folder.FindOrAdd(entry->d_name, entry->d_ino, entry->d_type);
            if (entry->d_name[0] == '.' && CFileReplacement::IsTemporaryName(entry->d_name, CFileReplacement::kNewFileTag))
                folder.leftovers.push_back(static_cast<std::uint32_t>(folder.entries.size() - 1));
        }
        ::closedir(dir);
        folder.listed = true;
        return folder;
    }

    // Folders keep their place as more are added, for the thread reading ahead.
    std::deque<Folder> m_folders;
    HashIndex m_byPath; // of m_folders
    std::size_t m_last = SIZE_MAX; // the folder asked for last
    bool m_exact = true;
    std::vector<Folder*> m_ahead; // to read ahead, in order
    std::atomic<std::size_t> m_nextAhead { 0 }; // the first of m_ahead no thread has taken up
    CWorkQueue m_reader; // last: stopped before what its tasks use goes
};

std::string Capitalised(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The part a file plays in a run: which field or entry of the document it
// comes from. Its path and words are made only when a message needs them.
struct Role
{
    enum class What : std::uint8_t { document, field, picture, thumbnail, slide };
    What what;
    // The entry of a picture, its thumbnail or its slide page; of a field,
    // its place in kPageFields.
    std::int32_t picture = -1;
};

// The role of the file a page field names.
Role FieldRole(std::size_t field)
{
    return { Role::What::field, static_cast<std::int32_t>(field) };
}

// Files found by their device and inode, each with the role it plays.
class RolesById
{
public:
    std::uint32_t Find(const FileId& id) const
    {
        const std::uint32_t found =
            m_index.Find(HashOf(id), [&](std::uint32_t i) { return m_items[i].id == id; });
        return found == HashIndex::kNone ? kNoRole : m_items[found].role;
    }

    // Adds a file that Find does not find.
    void Add(const FileId& id, std::uint32_t role)
    {
        m_index.Add(HashOf(id), m_items.size());
        m_items.push_back({ id, role });
    }

    void Reserve(std::size_t count)
    {
        m_items.reserve(count);
        m_index.Reserve(count);
    }
    bool Empty() const { return m_items.empty(); }

private:
    struct Item
    {
        FileId id;
        std::uint32_t role;
    };
    std::vector<Item> m_items;
    HashIndex m_index;
};

class Planner
{
public:
    Planner(const CPageInfo& page, const std::string& documentPath, CPublishReport& report)
        : m_page(page), m_documentPath(documentPath), m_report(report)
    {
        std::error_code ec;
        m_currentFolder = std::filesystem::current_path(ec).string();
    }

    PlanBasis Basis() const { return m_listings.Basis(m_documentInput); }
    std::vector<std::string> Leftovers() const { return m_listings.LeftoversBesidePages(); }
    std::vector<ThumbnailClash> TakeClashes() { return std::move(m_clashes); }

    std::vector<PlannedPage> Run()
    {
        const std::size_t pictures = m_page.m_pictures.size();
        m_roles.reserve(3 * pictures + 7);
        m_inputIds.Reserve(2 * pictures + 5);
        m_slidePages.resize(pictures);
        m_pictureKeys.reserve(pictures);
        m_pages.reserve(pictures + 2);

        ReadFoldersAhead();
        using What = Role::What;
        if (!m_documentPath.empty())
            m_documentInput = m_listings.InputAt(AddInput({ What::document }, m_documentPath, false).place);
        for (std::size_t f = 0; f < std::size(kPageFields); ++f)
            if (kPageFields[f].use == FieldUse::linkedFile)
                AddInput(FieldRole(f), m_page.*kPageFields[f].member, true);
        std::string thumbnail;
        for (std::size_t i = 0; i < pictures; ++i) {
            const std::string& path = m_page.m_pictures[i]->m_strFileName;
            const auto entry = static_cast<std::int32_t>(i);
            m_pictureKeys.push_back(AddInput({ What::picture, entry }, path, true));
            thumbnail.clear();
            AppendThumbnailFile(thumbnail, path);
            AddInput({ What::thumbnail, entry }, thumbnail, true);
        }

        AddPage(PlannedPage::Kind::gallery, -1, FieldRole(PageFieldIndex(&PageFieldValues::m_strHtmlFile)),
                m_page.m_strHtmlFile);
        if (!m_page.m_strBigHtmlFile.empty())
            AddPage(PlannedPage::Kind::allImages, -1, FieldRole(PageFieldIndex(&PageFieldValues::m_strBigHtmlFile)),
                    m_page.m_strBigHtmlFile);
        const std::vector<bool> listedLater = ListedLater();
        for (int i = 0; i < m_page.GetPictureCount(); ++i) {
            if (listedLater[static_cast<std::size_t>(i)])
                continue;
            std::string& slidePage = m_slidePages[static_cast<std::size_t>(i)];
            AppendSlidePageFile(slidePage, m_page.Picture(i).m_strFileName);
            AddPage(PlannedPage::Kind::slide, i, { What::slide, i }, slidePage);
        }
        // Every look-up is done, and no message is made any more: each
        // planned slide page takes its path over rather than a copy.
        for (PlannedPage& planned : m_pages)
            if (planned.kind == PlannedPage::Kind::slide)
                planned.path = std::move(m_slidePages[static_cast<std::size_t>(planned.picture)]);
        return std::move(m_pages);
    }

private:
    // How an entry's picture is told from the others: its path's entry, and
    // the file when there is one.
    struct PictureKey
    {
        FolderListings::Place place;
        std::optional<FileId> id;
    };

    // The folders the plan will list, in the order it comes to them, to be
    // read ahead. Paths that are not tidy are left to the look-ups.
    void ReadFoldersAhead()
    {
        std::vector<std::string_view> folders;
        HashIndex seen;
        std::string_view last;
        const auto add = [&](std::string_view path) {
            if (path.size() < 2 || path.front() != '/')
                return;
            const std::string_view folder = SplitFolderAndName(path).first;
            if (folder == last)
                return;
            last = folder;
            if (IsTidyAbsolute(folder) &&
                seen.FindOrAdd(HashOf(folder), folders.size(),
                               [&](std::uint32_t i) { return folders[i] == folder; }) == HashIndex::kNone)
                folders.push_back(folder);
        };
        add(m_documentPath);
        for (const PageField& field : kPageFields)
            if (field.use == FieldUse::linkedFile)
                add(m_page.*field.member);
        // A picture's thumbnail and slide page are in its folder.
        for (const auto& picture : m_page.m_pictures)
            add(picture->m_strFileName);
        for (const PageField& field : kPageFields)
            if (field.use == FieldUse::page)
                add(m_page.*field.member);
        m_listings.ReadAhead(folders);
    }

    // The entry of path, made absolute and lexically normal. Most paths are
    // that already, and the folders of neighbouring paths are one: a folder
    // found tidy once is not looked over again.
    FolderListings::Place Locate(std::string_view path)
    {
        if (path.size() > 1 && path.front() == '/') {
            // A path ending in a slash has no folder part here, and is made normal below.
            const auto [folder, name] = SplitFolderAndName(path);
            if (!folder.empty() && name != "." && name != ".." &&
                (folder == m_tidyFolder || IsTidyAbsolute(folder))) {
                if (folder != m_tidyFolder)
                    m_tidyFolder = folder;
                return m_listings.PlaceOf(folder, name);
            }
        }
        // An empty path names the current folder, as the file calls take it.
        const std::string normal = path.empty() ? m_currentFolder : AbsolutePath(path, m_currentFolder);
        const auto [folder, name] = SplitFolderAndName(normal);
        return m_listings.PlaceOf(folder, name);
    }

    std::string PathOf(const Role& role) const
    {
        using What = Role::What;
        switch (role.what) {
        case What::document:
            return m_documentPath;
        case What::field:
            return m_page.*kPageFields[static_cast<std::size_t>(role.picture)].member;
        case What::picture:
            return m_page.Picture(role.picture).m_strFileName;
        case What::thumbnail:
            return ThumbnailFile(m_page.Picture(role.picture).m_strFileName);
        case What::slide:
            return m_slidePages[static_cast<std::size_t>(role.picture)];
        }
        return {};
    }

    // The file and the part it plays, as a message names it: "the thumbnail
    // PATH of PICTURE".
    std::string TextOf(const Role& role) const
    {
        using What = Role::What;
        static constexpr const char* kWords[] = { "the document", nullptr, "the picture", "the thumbnail",
                                                  "the slide page" };
        std::string text = role.what == What::field ? kPageFields[static_cast<std::size_t>(role.picture)].role
                                                    : kWords[static_cast<std::size_t>(role.what)];
        text += ' ';
        text += PathOf(role);
        if (role.what == What::thumbnail || role.what == What::slide)
            text.append(" of ").append(m_page.Picture(role.picture).m_strFileName);
        return text;
    }

    std::uint32_t AddRole(const Role& role)
    {
        m_roles.push_back(role);
        return static_cast<std::uint32_t>(m_roles.size() - 1);
    }

    // Whether the slide pages of entries a and b, whose pictures are one
    // file, are one file too: the same name in the same folder.
    bool SameSlidePage(std::size_t a, std::size_t b) const
    {
        const std::string pageA = SlidePageFile(m_page.m_pictures[a]->m_strFileName);
        const std::string pageB = SlidePageFile(m_page.m_pictures[b]->m_strFileName);
        const auto [folderA, nameA] = SplitFolderAndName(pageA);
        const auto [folderB, nameB] = SplitFolderAndName(pageB);
        if (nameA != nameB)
            return false;
        struct stat stA {}, stB {};
        const std::string a0(folderA.empty() ? "." : folderA), b0(folderB.empty() ? "." : folderB);
        return ::stat(a0.c_str(), &stA) == 0 && ::stat(b0.c_str(), &stB) == 0 && stA.st_dev == stB.st_dev &&
               stA.st_ino == stB.st_ino;
    }

    // Whether each entry's picture is one file with a later entry's.
    std::vector<bool> ListedLater() const
    {
        const std::size_t count = m_pictureKeys.size();
        std::vector<bool> later(count, false);
        // When every entry went into the inputs as a file of its own, no two
        // are one file: the later of two would have found the earlier there.
        if (m_picturesApart)
            return later;
        // The entries after i that are not listed later themselves, by
        // their path's entry and by their file.
        std::vector<const PictureKey*> seen;
        seen.reserve(count);
        HashIndex byPlace;
        HashIndex byId;
        const auto placeHash = [](FolderListings::Place place) {
            return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(place.folder) << 32 | place.entry);
        };
        for (std::size_t i = count; i-- > 0;) {
            const PictureKey& key = m_pictureKeys[i];
            const bool samePath = byPlace.Find(placeHash(key.place), [&](std::uint32_t j) {
                return seen[j]->place.folder == key.place.folder && seen[j]->place.entry == key.place.entry;
            }) != HashIndex::kNone;
            // One file under two names (hard links) is two pictures to the
            // gallery, each with its slide page; only where both entries'
            // slide pages are one file (one folder reached two ways) does
            // the later one stand for both.
            const bool sameFile =
                key.id && byId.Find(HashOf(*key.id), [&](std::uint32_t j) {
                    return seen[j]->id == key.id && SameSlidePage(i, static_cast<std::size_t>(seen[j] - m_pictureKeys.data()));
                }) != HashIndex::kNone;
            if (samePath || sameFile) {
                later[i] = true;
                continue;
            }
            byPlace.Add(placeHash(key.place), seen.size());
            if (key.id)
                byId.Add(HashOf(*key.id), seen.size());
            seen.push_back(&key);
        }
        return later;
    }

    PictureKey AddInput(const Role& role, std::string_view path, bool warnIfMissing)
    {
        const FolderListings::Place place = Locate(path);
        const Seen seen = m_listings.Follow(place);
        if (warnIfMissing && seen.kind != Kind::regularFile) {
            const bool exists = seen.kind != Kind::none;
            const DiagnosticKind kind =
                role.what == Role::What::thumbnail ? DiagnosticKind::missingThumbnail : DiagnosticKind::missingInput;
            std::vector<std::string> files { std::string(path) };
            if (role.what == Role::What::thumbnail)
                files.push_back(m_page.Picture(role.picture).m_strFileName);
            m_report.Add({ kind, std::move(files), exists ? "not a file" : "missing",
                           Capitalised(TextOf(role)) + (exists ? " is not a file." : " does not exist.") });
        }
        std::uint32_t existing = m_listings.InputAt(place);
        if (existing == kNoRole && seen.id)
            existing = m_inputIds.Find(*seen.id);
        if (existing != kNoRole) {
            if (role.what == Role::What::picture)
                m_picturesApart = false;
            // A thumbnail where another file of the gallery is: making it
            // would replace that file.
            const Role& other = m_roles[existing];
            if ((role.what == Role::What::thumbnail) != (other.what == Role::What::thumbnail)) {
                const Role& thumbnail = role.what == Role::What::thumbnail ? role : other;
                const Role& file = role.what == Role::What::thumbnail ? other : role;
                ThumbnailClash clash { thumbnail.picture, PathOf(thumbnail), TextOf(file),
                                       Capitalised(TextOf(thumbnail)) + " is " + TextOf(file) +
                                           ": no thumbnail is made over it." };
                m_report.Add({ DiagnosticKind::thumbnailClash, { clash.thumbnail, PathOf(file) },
                               "a thumbnail would replace a file of the gallery", clash.text });
                m_clashes.push_back(std::move(clash));
            }
        } else {
            const std::uint32_t index = AddRole(role);
            m_listings.InputAt(place) = index;
            if (seen.id)
                m_inputIds.Add(*seen.id, index);
        }
        return { place, seen.id };
    }

    void AddPage(PlannedPage::Kind kind, int picture, const Role& role, std::string_view path)
    {
        // A slide page's path is moved in once every page is planned (Run).
        PlannedPage planned { kind, picture, kind == PlannedPage::Kind::slide ? std::string() : std::string(path),
                              PlannedPage::Existing::none };
        const FolderListings::Place place = Locate(path);
        Seen seen = m_listings.LookAt(place);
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
            seen = m_listings.Follow(place);
            break;
        default:
            Conflict({ std::string(path) }, Capitalised(TextOf(role)) + " would replace " + Described(seen.kind) + ".");
            return;
        }
        std::uint32_t input = m_listings.InputAt(place);
        const bool samePath = input != kNoRole;
        if (!samePath && seen.id)
            input = m_inputIds.Find(*seen.id);
        if (input != kNoRole) {
            const Role& other = m_roles[input];
            std::string text = Capitalised(TextOf(role));
            if (planned.existing == PlannedPage::Existing::symbolicLink && !samePath)
                text += " would replace a link to " + TextOf(other) + ".";
            else if (!samePath)
                text += " would overwrite " + TextOf(other) + " (they are one file).";
            else
                text += " would overwrite " + TextOf(other) + ".";
            Conflict({ std::string(path), PathOf(other) }, std::move(text));
            return;
        }
        std::uint32_t page = m_listings.PageAt(place);
        if (page == kNoRole && seen.id)
            page = m_pageIds.Find(*seen.id);
        if (page != kNoRole) {
            const Role& other = m_roles[page];
            Conflict({ PathOf(other), std::string(path) },
                     Capitalised(TextOf(other)) + " and " + TextOf(role) + " are one file.");
            return;
        }
        const std::uint32_t index = AddRole(role);
        m_listings.PageAt(place) = index;
        if (seen.id) {
            // Pages are there when publishing again, not the first time.
            if (m_pageIds.Empty())
                m_pageIds.Reserve(m_page.m_pictures.size() + 2);
            m_pageIds.Add(*seen.id, index);
        }
        m_pages.push_back(std::move(planned));
    }

    void Conflict(std::vector<std::string> files, std::string text)
    {
        m_report.Add({ DiagnosticKind::conflict, std::move(files), "a page would harm a file", std::move(text) });
    }

    const CPageInfo& m_page;
    const std::string& m_documentPath;
    std::uint32_t m_documentInput = kNoRole;
    CPublishReport& m_report;
    std::string m_currentFolder;
    FolderListings m_listings;
    std::string m_tidyFolder; // the folder of the last path found tidy
    std::vector<Role> m_roles; // of the inputs and the pages, as the listings' entries refer to them
    RolesById m_inputIds;
    RolesById m_pageIds;
    std::vector<std::string> m_slidePages; // by entry; empty for an entry whose page a later one writes
    std::vector<PictureKey> m_pictureKeys; // by entry
    bool m_picturesApart = true; // no picture was one file with an input added before it
    std::vector<PlannedPage> m_pages;
    std::vector<ThumbnailClash> m_clashes; // in the order met
};
} // namespace

std::vector<PlannedPage> PlanPublishing(const CPageInfo& page, const std::string& documentPath,
                                        CPublishReport& report, PlanBasis* basis, std::vector<std::string>* leftovers)
{
    Planner planner(page, documentPath, report);
    std::vector<PlannedPage> pages = planner.Run();
    if (basis)
        *basis = planner.Basis();
    if (leftovers)
        *leftovers = planner.Leftovers();
    return pages;
}

std::vector<ThumbnailClash> FindThumbnailClashes(const CPageInfo& page, const std::string& documentPath)
{
    CPublishReport scratch;
    Planner planner(page, documentPath, scratch);
    planner.Run();
    return planner.TakeClashes();
}

std::optional<std::uint64_t> DigestFolderNow(const ListedFolder& folder)
{
    DIR* dir = ::opendir(folder.path.c_str());
    if (!dir)
        return std::nullopt;
    std::uint64_t digest = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!std::binary_search(folder.pages.begin(), folder.pages.end(), name, std::less<>()))
            digest += EntryDigest(name, entry->d_ino, entry->d_type);
    }
    ::closedir(dir);
    return digest;
}
