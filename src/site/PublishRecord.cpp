#include "site/PublishRecord.h"

#include "model/PageInfo.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileReplacement.h"
#include "framework/Paths.h"
#include "html/PageFrame.h"
#include "html/PathRules.h"
#include "LumigroveVersion.h"
#include "PageWritersFingerprint.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::string_view kMagic = "lumigrove publish record 4\n";

// Records are named "HASH.record" (PublishRecordFile), and written through
// a temporary tagged so (CFileReplacement).
constexpr std::size_t kHashDigits = 16;
constexpr std::string_view kRecordEnd = ".record";
constexpr std::string_view kTemporaryTag = "lumigrove-record";
constexpr const char* kPrunedMarker = "last-pruned";

constexpr std::int64_t kDay = 24LL * 60 * 60 * 1'000'000'000;
constexpr std::int64_t kUnusedFor = 90 * kDay;

std::int64_t Nanoseconds(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Fixed-width numbers in the machine's own order: the record never leaves
// the machine that wrote it.
class Writer
{
public:
    template <typename T>
    void Number(T value)
    {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Text(std::string_view text)
    {
        Number<std::uint64_t>(text.size());
        m_bytes.append(text);
    }
    void Stamp(const FileStamp& s)
    {
        Number(s.device);
        Number(s.inode);
        Number(s.size);
        Number(s.mode);
        Number(s.modified);
        Number(s.changed);
    }
    void Digest(const Sha256::Digest& digest)
    {
        m_bytes.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    std::string& Bytes() { return m_bytes; }
    void Reserve(std::size_t size) { m_bytes.reserve(size); }

private:
    std::string m_bytes;
};

// Reads what Writer wrote; any read past the end marks the whole record bad.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    template <typename T>
    T Number()
    {
        T value {};
        if (m_bytes.size() - m_at < sizeof value) {
            m_bad = true;
            return value;
        }
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string Text()
    {
        const auto length = Number<std::uint64_t>();
        if (m_bad || m_bytes.size() - m_at < length) {
            m_bad = true;
            return {};
        }
        std::string text(m_bytes.substr(m_at, length));
        m_at += length;
        return text;
    }
    Sha256::Digest Digest()
    {
        Sha256::Digest digest {};
        if (m_bytes.size() - m_at < digest.size()) {
            m_bad = true;
            return digest;
        }
        std::memcpy(digest.data(), m_bytes.data() + m_at, digest.size());
        m_at += digest.size();
        return digest;
    }
    FileStamp Stamp()
    {
        FileStamp s;
        s.device = Number<std::uint64_t>();
        s.inode = Number<std::uint64_t>();
        s.size = Number<std::uint64_t>();
        s.mode = Number<std::uint32_t>();
        s.modified = Number<std::int64_t>();
        s.changed = Number<std::int64_t>();
        return s;
    }
    // A count of items of at least minimum bytes each, no more than the
    // bytes left could hold.
    std::size_t Count(std::size_t minimum)
    {
        const auto count = Number<std::uint32_t>();
        if (m_bad || count > (m_bytes.size() - m_at) / minimum) {
            m_bad = true;
            return 0;
        }
        return count;
    }
    bool Skip(std::string_view expected)
    {
        if (m_bytes.substr(m_at, expected.size()) != expected) {
            m_bad = true;
            return false;
        }
        m_at += expected.size();
        return true;
    }
    bool Good() const { return !m_bad; }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_bad = false;
};

constexpr std::size_t kStampBytes = 3 * 8 + 4 + 2 * 8;

struct RecordBytes
{
    std::string bytes;
    std::int64_t modified = 0;
};

// The bytes of the record at file, when it holds no more than limit: its
// status tells its size before a byte is read, so a damaged file of any
// size costs nothing, and every length read from the bytes is checked
// against what they hold.
std::optional<RecordBytes> ReadRecordBytes(const std::string& file, std::uint64_t limit)
{
    try {
        CFile in(file, CFile::modeRead);
        const FileIdentity identity = in.GetIdentity();
        if (identity.size > limit)
            return std::nullopt;
        RecordBytes record;
        // A byte more than the status told: a file that grew meanwhile is
        // no record either.
        record.bytes.resize(static_cast<std::size_t>(identity.size) + 1);
        record.bytes.resize(in.Read(record.bytes.data(), record.bytes.size()));
        if (record.bytes.size() != identity.size)
            return std::nullopt;
        record.modified = identity.modifiedSeconds * 1'000'000'000 + identity.modifiedNanoseconds;
        return record;
    } catch (const CFileException&) {
        return std::nullopt; // no record, or none to be read: the long way
    }
}

// The first 64 bits of the text's digest.
std::uint64_t ShortHash(std::string_view text)
{
    const Sha256::Digest digest = Sha256::Of(text);
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < sizeof hash; ++i)
        hash = hash << 8 | digest[i];
    return hash;
}

} // namespace

FileStamp StampOf(const struct stat& st)
{
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mode = st.st_mode;
    s.modified = Nanoseconds(st.st_mtim);
    s.changed = Nanoseconds(st.st_ctim);
    return s;
}

namespace {

// The stamp of name in the folder open as folderFd (AT_FDCWD: the current
// folder), not followed when it is a symbolic link.
std::optional<FileStamp> StampAt(int folderFd, const char* name)
{
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return StampOf(st);
}

} // namespace

std::optional<FileStamp> StampOfPath(const std::string& path)
{
    return StampAt(AT_FDCWD, path.c_str());
}

FolderAtHand::~FolderAtHand()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::pair<int, const char*> FolderAtHand::Reach(const std::string& path)
{
    const auto [folder, name] = SplitFolderAndName(path);
    if (folder.empty())
        return { CFile::kCurrentFolder, path.c_str() };
    if (folder != m_folder) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_folder = folder;
        m_fd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_fd < 0)
        return { CFile::kCurrentFolder, path.c_str() };
    return { m_fd, name.data() }; // the end of path, so ended by its NUL
}

std::optional<FileStamp> FolderAtHand::StampOf(const std::string& path)
{
    const auto [folder, name] = Reach(path);
    return StampAt(folder, name);
}

void PublishRecord::Save(const std::string& file) const
{
    Writer w;
    // Written whole at once: a record of a large gallery runs to megabytes.
    w.Reserve(kMagic.size() + inputs.size() + 8 + document.size() + 8 + 4 +
              plan.size() + folders.size() * (8 + 4 + kStampBytes + 8 + 64) + 4 +
              pages.size() * (1 + 4 + kStampBytes + 4 + 8) + 4 +
              warnings.size() * 256);
    w.Bytes().append(kMagic);
    w.Digest(inputs);
    w.Text(document);
    w.Digest(plan);
    w.Number(taken);
    w.Number<std::uint32_t>(static_cast<std::uint32_t>(folders.size()));
    for (const Folder& folder : folders) {
        w.Text(folder.path);
        w.Number<std::int32_t>(folder.error);
        w.Stamp(folder.stamp);
        w.Number(folder.contents);
    }
    w.Number<std::uint32_t>(static_cast<std::uint32_t>(pages.size()));
    for (const Page& page : pages) {
        w.Number<std::uint8_t>(static_cast<std::uint8_t>(page.kind));
        w.Number<std::int32_t>(page.picture);
        w.Stamp(page.stamp);
        w.Number(page.folder);
        w.Number(page.content);
    }
    w.Number<std::uint32_t>(static_cast<std::uint32_t>(warnings.size()));
    for (const Diagnostic& d : warnings) {
        w.Number<std::uint8_t>(static_cast<std::uint8_t>(d.kind));
        w.Number<std::uint32_t>(static_cast<std::uint32_t>(d.files.size()));
        for (const std::string& f : d.files)
            w.Text(f);
        w.Text(d.cause);
        w.Text(d.text);
    }
    try {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        CFileReplacement replacement(file, kTemporaryTag);
        replacement.File().Write(w.Bytes().data(), w.Bytes().size());
        replacement.Commit(false);
    } catch (const CFileException&) {
        // The next run reads its pages instead; nothing is lost.
    }
}

std::optional<PublishRecord> PublishRecord::Load(const std::string& file, std::uint64_t limit,
                                                const std::function<bool(const PublishRecord&)>& stillHolds)
{
    const std::optional<RecordBytes> bytes = ReadRecordBytes(file, limit);
    if (!bytes)
        return std::nullopt;
    Reader r(bytes->bytes);
    if (!r.Skip(kMagic))
        return std::nullopt;
    PublishRecord record;
    record.used = bytes->modified;
    record.inputs = r.Digest();
    record.document = r.Text();
    record.plan = r.Digest();
    record.taken = r.Number<std::int64_t>();
    record.folders.resize(r.Count(8 + 4 + kStampBytes + 8));
    for (Folder& folder : record.folders) {
        folder.path = r.Text();
        folder.error = r.Number<std::int32_t>();
        folder.stamp = r.Stamp();
        folder.contents = r.Number<std::uint64_t>();
    }
    if (!r.Good() || (stillHolds && !stillHolds(record)))
        return std::nullopt;
    record.pages.resize(r.Count(1 + 4 + kStampBytes + 4 + 8));
    for (Page& page : record.pages) {
        const auto kind = r.Number<std::uint8_t>();
        if (kind > static_cast<std::uint8_t>(PlannedPage::Kind::slide))
            return std::nullopt;
        page.kind = static_cast<PlannedPage::Kind>(kind);
        page.picture = r.Number<std::int32_t>();
        page.stamp = r.Stamp();
        page.folder = r.Number<std::uint32_t>();
        page.content = r.Number<std::uint64_t>();
        if (page.folder >= record.folders.size())
            return std::nullopt;
    }
    record.warnings.resize(r.Count(1 + 4 + 8 + 8));
    for (Diagnostic& d : record.warnings) {
        const auto kind = r.Number<std::uint8_t>();
        if (kind < static_cast<std::uint8_t>(DiagnosticKind::missingInput) ||
            kind > static_cast<std::uint8_t>(DiagnosticKind::thumbnailClash))
            return std::nullopt;
        d.kind = static_cast<DiagnosticKind>(kind);
        d.files.resize(r.Count(8));
        for (std::string& f : d.files)
            f = r.Text();
        d.cause = r.Text();
        d.text = r.Text();
    }
    if (!r.Good() || !r.AtEnd())
        return std::nullopt;
    return record;
}

void PublishRecord::MarkUsed(const std::string& file) const
{
    if (FileClockNow() - used < kDay)
        return;
    const struct timespec times[2] = { { 0, UTIME_OMIT }, { 0, UTIME_NOW } };
    // Best effort: a record that looks unused only costs one slower run.
    (void)::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

bool PathOfPage(const CPageInfo& page, PlannedPage::Kind kind, int picture, std::string& path)
{
    path.clear();
    switch (kind) {
    case PlannedPage::Kind::gallery:
        path = page.m_strHtmlFile;
        break;
    case PlannedPage::Kind::allImages:
        path = page.m_strBigHtmlFile;
        break;
    case PlannedPage::Kind::slide:
        if (picture < 0 || picture >= page.GetPictureCount())
            return false;
        AppendSlidePageFile(path, page.Picture(picture).m_strFileName);
        break;
    }
    return !path.empty();
}

namespace {

// Feeds numbers and texts, as Writer lays them out, to a digest, a few
// kilobytes at a time: a large gallery's inputs run to megabytes, and are
// never copied whole.
class Digester
{
public:
    template <typename T>
    void Number(T value)
    {
        Put(&value, sizeof value);
    }
    void Text(std::string_view text)
    {
        Number<std::uint64_t>(text.size());
        Put(text.data(), text.size());
    }
    Sha256::Digest Finish()
    {
        m_sha.Update(m_buffer, m_used);
        return m_sha.Finish();
    }

private:
    void Put(const void* data, std::size_t size)
    {
        if (m_used + size > sizeof m_buffer) {
            m_sha.Update(m_buffer, m_used);
            m_used = 0;
            if (size > sizeof m_buffer) {
                m_sha.Update(data, size);
                return;
            }
        }
        std::memcpy(m_buffer + m_used, data, size);
        m_used += size;
    }

    Sha256 m_sha;
    char m_buffer[8192];
    std::size_t m_used = 0;
};

} // namespace

namespace {

std::string& StandInWriters()
{
    static std::string fingerprint;
    return fingerprint;
}

} // namespace

std::string_view PageWritersFingerprint()
{
    const std::string& standIn = StandInWriters();
    return standIn.empty() ? std::string_view(kPageWritersFingerprint) : std::string_view(standIn);
}

void SetPageWritersFingerprint(std::string fingerprint)
{
    StandInWriters() = std::move(fingerprint);
}

InputsDigest DigestInputs(const CPageInfo& page, const std::string& documentPath)
{
    // d: everything; plan: the paths; slides: what every slide page shows.
    Digester d, plan, slides;
    for (Digester* each : { &d, &plan, &slides }) {
        each->Text(kLumigroveVersion);
        each->Text(PageWritersFingerprint());
    }
    d.Text(documentPath);
    plan.Text(documentPath);
    std::error_code ec;
    const std::string currentFolder = std::filesystem::current_path(ec).string();
    for (Digester* each : { &d, &plan, &slides })
        each->Text(currentFolder);
    const std::string footer = FooterLine();
    d.Text(footer);
    slides.Text(footer);
    std::uint64_t fieldBytes = documentPath.size();
    for (const PageField& field : kPageFields) {
        d.Text(page.*field.member);
        slides.Text(page.*field.member);
        if (field.IsPath()) {
            plan.Text(page.*field.member);
            fieldBytes += (page.*field.member).size();
        }
    }
    d.Number<std::uint64_t>(page.m_pictures.size());
    plan.Number<std::uint64_t>(page.m_pictures.size());
    std::uint64_t pictureBytes = 0;
    for (const auto& picture : page.m_pictures) {
        d.Text(picture->m_strFileName);
        d.Text(picture->m_strCaption);
        plan.Text(picture->m_strFileName);
        pictureBytes += picture->m_strFileName.size();
    }

    // The limit comes from the inputs rather than from the document's file:
    // a document never saved has none, one edited since its save can be far
    // larger than its file, and the inputs are what a record is checked
    // against. Every byte of a record comes from them, and is counted here
    // generously, so that no record a run keeps is ever refused. A path
    // made absolute gains the current folder. Per picture, the record holds
    // its slide page's stamp and digests (61 bytes), its folder (68 bytes and a path)
    // and at most twelve warnings of under 120 bytes each besides the paths
    // they name in their list and again in their text: its picture or
    // thumbnail missing, its thumbnail being another file of the gallery
    // (whose path is as long as a picture's or a page field's), and a link
    // that cannot be made from its slide page
    // to the pictures before and after it and to five page fields, or to
    // it from the gallery and all-images pages. So a picture's own path is
    // named under 30 times, and the page fields under four times each, per
    // picture. Once for the whole record: the head, the two other pages,
    // and the page fields' folders and warnings. Captions, the title and the
    // introduction are never in a record.
    const std::uint64_t absolute = currentFolder.size() + 1;
    const std::uint64_t perPage = 2048 + absolute + 4 * fieldBytes;
    InputsDigest digest;
    digest.hash = d.Finish();
    digest.plan = plan.Finish();
    digest.slides = slides.Finish();
    digest.recordLimit = 65536 + 8 * (absolute + fieldBytes) + (page.m_pictures.size() + 2) * perPage +
                         32 * pictureBytes;
    return digest;
}

std::uint64_t DigestPageContent(const CPageInfo& page, const InputsDigest& inputs, PlannedPage::Kind kind,
                                int picture)
{
    Sha256 sha;
    const auto k = static_cast<std::uint8_t>(kind);
    sha.Update(&k, sizeof k);
    const auto text = [&](std::string_view t) {
        const std::uint64_t size = t.size();
        sha.Update(&size, sizeof size);
        sha.Update(t);
    };
    if (kind != PlannedPage::Kind::slide) {
        sha.Update(inputs.hash.data(), inputs.hash.size());
    } else {
        sha.Update(inputs.slides.data(), inputs.slides.size());
        const CPictureInfo& own = page.Picture(picture);
        text(own.m_strFileName);
        text(own.m_strCaption);
        // The neighbours by their paths alone; none is told from an empty path.
        const std::uint8_t before = picture > 0, after = picture + 1 < page.GetPictureCount();
        sha.Update(&before, 1);
        if (before)
            text(page.Picture(picture - 1).m_strFileName);
        sha.Update(&after, 1);
        if (after)
            text(page.Picture(picture + 1).m_strFileName);
    }
    const Sha256::Digest digest = sha.Finish();
    std::uint64_t hash = 0;
    std::memcpy(&hash, digest.data(), sizeof hash);
    return hash;
}

PublishRecord::Folder FolderStateOf(const std::string& path)
{
    PublishRecord::Folder folder;
    folder.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        folder.error = errno;
    else
        folder.stamp = StampOf(st);
    return folder;
}

bool KeepsFineTimes(const std::vector<PublishRecord::Folder>& folders)
{
    // File systems that stamp files to the nanosecond, as the clock ticks.
    constexpr unsigned long kFine[] = {
        0xEF53,     // ext2, ext3, ext4
        0x01021994, // tmpfs
        0x58465342, // xfs
        0x9123683E, // btrfs
        0xF2F52010, // f2fs
        0x2FC12FC1, // zfs
        0x794C7630, // overlayfs (over one of these)
    };
    // One look per file system: the folders' stamps say which they are on.
    std::set<std::uint64_t> devices;
    for (const PublishRecord::Folder& folder : folders) {
        if (folder.error != 0 || !devices.insert(folder.stamp.device).second)
            continue;
        struct statfs fs {};
        if (::statfs(folder.path.c_str(), &fs) != 0)
            return false;
        bool fine = false;
        for (const unsigned long type : kFine)
            fine = fine || static_cast<unsigned long>(fs.f_type) == type;
        if (!fine)
            return false;
    }
    return true;
}

std::string PublishRecordFile(const std::string& galleryPath)
{
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        cache = std::filesystem::path(home) / ".cache";
    else
        return {};
    const std::string full = FullPath(galleryPath);
    char hash[kHashDigits + 1];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(ShortHash(full)));
    return (cache / "lumigrove" / "published" / (std::string(hash) + std::string(kRecordEnd))).string();
}

namespace {

// "HASH.record", as PublishRecordFile names a record.
bool IsRecordName(std::string_view name)
{
    if (name.size() != kHashDigits + kRecordEnd.size() || !name.ends_with(kRecordEnd))
        return false;
    for (const char c : name.substr(0, kHashDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// ".HASH.record.lumigrove-recordXXXXXX", as CFileReplacement names the
// temporary a record is written to.
bool IsRecordTemporaryName(std::string_view name)
{
    constexpr std::size_t kRecordName = kHashDigits + kRecordEnd.size();
    return name.size() == 1 + kRecordName + 1 + kTemporaryTag.size() + 6 && name.front() == '.' &&
           IsRecordName(name.substr(1, kRecordName)) && name[1 + kRecordName] == '.' &&
           name.substr(2 + kRecordName, kTemporaryTag.size()) == kTemporaryTag;
}

// The file the record named name in the folder serves, as its head says;
// empty when the record is not one this program can read.
std::string DocumentOfRecord(int folderFd, const char* name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    char head[kMagic.size() + 32 + 8 + PATH_MAX];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    Reader r(std::string_view(head, got));
    if (!r.Skip(kMagic))
        return {};
    r.Digest();
    std::string document = r.Text();
    return r.Good() ? document : std::string();
}

// Removes from the folder what no run will use: records not used for 90
// days or whose document is gone, and temporaries left for a day by a
// run that was killed while writing its record. Only while no other run
// holds the folder.
void Prune(const std::string& folder, std::int64_t now)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const bool record = IsRecordName(entry->d_name);
        if (!record && !IsRecordTemporaryName(entry->d_name))
            continue;
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::int64_t age = now - Nanoseconds(st.st_mtim);
        bool remove = age >= (record ? kUnusedFor : kDay);
        if (!remove && record) {
            // A document that cannot be looked at just now (a folder
            // closed to us, a drive gone to sleep) is not gone.
            const std::string document = DocumentOfRecord(folderFd, entry->d_name);
            struct stat there {};
            remove = !document.empty() && ::stat(document.c_str(), &there) != 0 &&
                     (errno == ENOENT || errno == ENOTDIR);
        }
        if (remove)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Takes the shared hold on the marker open as fd, waiting a little while
// pruning holds it; false when it is still held after that. Where the file
// system has no locks, no one can prune either: that counts as held.
bool HoldShared(int fd)
{
    // Pruning a folder of records takes milliseconds; a run that waited
    // longer than this goes the long way instead of waiting on.
    constexpr auto kLongest = std::chrono::seconds(2);
    const auto deadline = std::chrono::steady_clock::now() + kLongest;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace

RecordFolderHold::RecordFolderHold(const std::string& recordFile, bool prune)
{
    if (recordFile.empty())
        return;
    const std::filesystem::path folder = std::filesystem::path(recordFile).parent_path();
    const std::string marker = (folder / kPrunedMarker).string();
    // A check writes nothing, in the cache neither.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (prune ? O_CREAT : 0);
    m_fd = ::open(marker.c_str(), flags, 0666);
    if (m_fd < 0 && errno == ENOENT && prune) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        m_fd = ::open(marker.c_str(), flags, 0666);
    }
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // No marker to be had: nor can any run prune, and the record is
        // used as it always could be.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_usable = true;
        return;
    }
    const std::int64_t now = FileClockNow();
    const std::int64_t sincePruned = now - Nanoseconds(st.st_mtim);
    // A marker from the future (the clock was set back) is due too.
    if (prune && (sincePruned >= kDay || sincePruned <= -kDay) && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        Prune(folder.string(), now);
        (void)::futimens(m_fd, nullptr);
    }
    // From the lock alone, if taken, to the shared one.
    m_usable = HoldShared(m_fd);
}

RecordFolderHold::~RecordFolderHold()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

std::int64_t FileClockNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanoseconds(now);
}
