/*
 * Keeps what a publishing run rested on and what it wrote, so that a later run can be compared
 * with it. Save packs the inputs, the folder states, the page stamps and the warnings into one
 * binary file through Writer; Load takes them out through Reader in exactly that order, and asks
 * its caller after the folders whether the rest is worth decoding. No field carries a name or a
 * type, so the two functions must change together. The remaining functions gather the values that
 * are compared: file and folder stamps, the packed inputs, the record's own path and the clock.
 */
#include "html/PublishRecord.h"

#include "doc/PageInfo.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileReplacement.h"
#include "html/PageFrame.h"
#include "html/PathRules.h"
#include "LumigroveVersion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Compared whole before anything else is read. It has to change with the layout, since old bytes
// would otherwise be decoded as different fields.
constexpr std::string_view kMagic = "lumigrove publish record 2\n";

// 2 s and 5 ns become 2'000'000'005. The cast comes before the multiplication, so that it is done
// in 64 bits whatever the width of tv_sec.
std::int64_t Nanoseconds(const struct timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Fixed-width numbers in the machine's own order: the record never leaves
// the machine that wrote it.
class Writer
{
public:
    // The width written is that of T, so a call without an explicit type depends on how its
    // argument is declared and must agree with the type Reader asks for.
    template <typename T>
    void Number(T value)
    {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // The length goes first, as eight bytes, so "ab" takes ten. Text may therefore hold any byte,
    // and "ab", "c" never packs to the same bytes as "a", "bc".
    void Text(std::string_view text)
    {
        Number<std::uint64_t>(text.size());
        m_bytes.append(text);
    }
    // Field by field rather than as one struct, which could carry padding bytes. Reader::Stamp and
    // kStampBytes follow this order and these widths.
    void Stamp(const FileStamp& s)
    {
        Number(s.device);
        Number(s.inode);
        Number(s.size);
        Number(s.mode);
        Number(s.modified);
        Number(s.changed);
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
    // Holds only a view: the bytes must outlive the reader, though the strings it returns are
    // copies.
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    template <typename T>
    T Number()
    {
        T value {};
        // m_at never passes the end, so the subtraction cannot wrap. A failed read yields zero and
        // leaves a lasting mark, which lets callers read several fields and check Good once.
        if (m_bytes.size() - m_at < sizeof value) {
            m_bad = true;
            return value;
        }
        // Copied rather than cast, because texts of any length come before and leave numbers
        // unaligned.
        std::memcpy(&value, m_bytes.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string Text()
    {
        const auto length = Number<std::uint64_t>();
        // Checked against the bytes left before the string is made, so a damaged length cannot ask
        // for a huge allocation. Adding length to m_at instead could overflow.
        if (m_bad || m_bytes.size() - m_at < length) {
            m_bad = true;
            return {};
        }
        std::string text(m_bytes.substr(m_at, length));
        m_at += length;
        return text;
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
        // With 100 bytes left and a minimum of 49, a count of 2 passes and 3 does not. The zero
        // returned on failure leaves the caller's list empty and its loop idle.
        if (m_bad || count > (m_bytes.size() - m_at) / minimum) {
            m_bad = true;
            return 0;
        }
        return count;
    }
    bool Skip(std::string_view expected)
    {
        // substr stops at the end of the bytes, so a file shorter than expected compares unequal.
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

std::optional<std::string> ReadWhole(const std::string& file)
{
    try {
        CFile in(file, CFile::modeRead);
        std::string bytes(static_cast<std::size_t>(in.GetLength()), '\0');
        // Read may deliver fewer bytes than the length promised; the zeros left over must not pass
        // for content.
        bytes.resize(in.Read(bytes.data(), bytes.size()));
        return bytes;
    } catch (const CFileException&) {
        return std::nullopt; // no record, or none to be read: the long way
    }
}

// Names the record file, so its result must stay the same from one build to the next, which
// std::hash does not promise.
std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

// Takes either kind of look-up: whether a link or its target is described was settled by the
// caller's stat call.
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

// For "/a/b/c.html" this opens "/a/b" and returns its descriptor with "c.html"; the next path in
// that folder reuses the descriptor. The name points into path, and the descriptor lasts only
// until another folder is asked for.
std::pair<int, const char*> FolderAtHand::Reach(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return { CFile::kCurrentFolder, path.c_str() };
    const std::string_view folder = slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
    if (folder != m_folder) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_folder = folder;
        // O_PATH is enough for look-ups relative to the folder and needs no permission to read it.
        // A failure is remembered along with the name: later paths in this folder go by their full
        // path without another attempt.
        m_fd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_fd < 0)
        return { CFile::kCurrentFolder, path.c_str() };
    return { m_fd, path.c_str() + slash + 1 };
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
    w.Reserve(kMagic.size() + 8 + inputs.size() + 8 + 4 + folders.size() * (8 + 4 + kStampBytes + 64) + 4 +
              pages.size() * (1 + 4 + kStampBytes) + 4 + warnings.size() * 256);
    w.Bytes().append(kMagic);
    // Inputs, time and folders come before the pages because Load shows them to stillHolds before
    // it decodes more.
    w.Text(inputs);
    w.Number(taken);
    w.Number<std::uint32_t>(static_cast<std::uint32_t>(folders.size()));
    for (const Folder& folder : folders) {
        w.Text(folder.path);
        w.Number<std::int32_t>(folder.error);
        w.Stamp(folder.stamp);
    }
    w.Number<std::uint32_t>(static_cast<std::uint32_t>(pages.size()));
    for (const Page& page : pages) {
        w.Number<std::uint8_t>(static_cast<std::uint8_t>(page.kind));
        w.Number<std::int32_t>(page.picture);
        w.Stamp(page.stamp);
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
        CFileReplacement replacement(file, "lumigrove-record");
        replacement.File().Write(w.Bytes().data(), w.Bytes().size());
        replacement.Commit(false);
    } catch (const CFileException&) {
        // The next run reads its pages instead; nothing is lost.
    }
}

std::optional<PublishRecord> PublishRecord::Load(const std::string& file,
                                                const std::function<bool(const PublishRecord&)>& stillHolds)
{
    const std::optional<std::string> bytes = ReadWhole(file);
    if (!bytes)
        return std::nullopt;
    Reader r(*bytes);
    if (!r.Skip(kMagic))
        return std::nullopt;
    PublishRecord record;
    record.inputs = r.Text();
    record.taken = r.Number<std::int64_t>();
    // The smallest folder entry has an empty path: 8 bytes of length, 4 of error and 44 of stamp,
    // 56 in all.
    record.folders.resize(r.Count(8 + 4 + kStampBytes));
    for (Folder& folder : record.folders) {
        folder.path = r.Text();
        folder.error = r.Number<std::int32_t>();
        folder.stamp = r.Stamp();
    }
    // Good comes first, so stillHolds never sees half-read folders. It gets a record whose pages
    // and warnings are still empty; an empty function skips the question.
    if (!r.Good() || (stillHolds && !stillHolds(record)))
        return std::nullopt;
    record.pages.resize(r.Count(1 + 4 + kStampBytes));
    for (Page& page : record.pages) {
        const auto kind = r.Number<std::uint8_t>();
        // Checked before the cast, as the byte may hold anything. A kind added after slide would
        // be refused here until this bound moves.
        if (kind > static_cast<std::uint8_t>(PlannedPage::Kind::slide))
            return std::nullopt;
        page.kind = static_cast<PlannedPage::Kind>(kind);
        page.picture = r.Number<std::int32_t>();
        page.stamp = r.Stamp();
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
    // Bytes left over mean the layout was not the one read, even if every field fitted.
    if (!r.Good() || !r.AtEnd())
        return std::nullopt;
    return record;
}

// Returns false for a page the record's list no longer has or whose path is empty. The picture
// index counts only for slides; the plan gives the other pages -1.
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

// Each text carries its length and the picture count precedes the pictures, so equal results mean
// equal fields throughout.
std::string PublishInputs(const CPageInfo& page, const std::string& documentPath)
{
    Writer w;
    // Taken at once: a large gallery's inputs run to hundreds of kilobytes.
    std::size_t size = 4096 + documentPath.size() + page.m_strTitle.size() + page.m_strIntroduction.size();
    for (const auto& picture : page.m_pictures)
        size += 16 + picture->m_strFileName.size() + picture->m_strCaption.size();
    w.Reserve(size);
    w.Text(kLumigroveVersion);
    w.Text(documentPath);
    std::error_code ec;
    // Relative paths name other files when the current folder differs.
    w.Text(std::filesystem::current_path(ec).string());
    w.Text(FooterLine());
    for (const std::string* field : { &page.m_strHtmlFile, &page.m_strBigHtmlFile, &page.m_strStyleSheet,
                                      &page.m_strTitle, &page.m_strIntroduction, &page.m_strLeftIcon,
                                      &page.m_strRightIcon, &page.m_strHomeIcon })
        w.Text(*field);
    w.Number<std::uint64_t>(page.m_pictures.size());
    for (const auto& picture : page.m_pictures) {
        w.Text(picture->m_strFileName);
        w.Text(picture->m_strCaption);
    }
    return std::move(w.Bytes());
}

PublishRecord::Folder FolderStateOf(const std::string& path)
{
    PublishRecord::Folder folder;
    folder.path = path;
    struct stat st {};
    // The error is kept as part of the state, so a folder that was missing can be told from one
    // that has since appeared. Unlike StampOfPath, this follows a link to the folder itself.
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
        // A folder that could not be looked at has no device to go by. With no folder left to
        // check, the answer is true.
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

// Empty when neither variable holds an absolute path; callers must be ready for that.
std::string PublishRecordFile(const std::string& galleryPath)
{
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        cache = std::filesystem::path(home) / ".cache";
    else
        return {};
    std::error_code ec;
    // Made absolute and normal first, so "a.html" and "./a.html" share one record.
    const std::string full = std::filesystem::absolute(galleryPath, ec).lexically_normal().string();
    char name[32];
    // 16 digits, ".record" and the closing zero take 24 of the 32 bytes.
    std::snprintf(name, sizeof name, "%016llx.record", static_cast<unsigned long long>(Fnv1a(full)));
    return (cache / "lumigrove" / "published" / name).string();
}

// In the same unit as the stamps. The coarse clock advances with the kernel's tick, as file times
// commonly do on Linux; a finer clock could read later than the stamp of a file changed
// afterwards.
std::int64_t FileClockNow()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return Nanoseconds(now);
}
