#include "site/SiteExport.h"

#include "model/PageInfo.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/FileLock.h"
#include "framework/FileReplacement.h"
#include "framework/Mbcs.h"
#include "framework/Paths.h"
#include "framework/Sha256.h"
#include "site/PageBuild.h"
#include "site/PublishPages.h"
#include "site/PublishPlan.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// ------------------------------------------------------------------ names

// Names are told apart as the disks and servers a site goes to see them:
// one that does not tell case apart (full Unicode folding, "STRASSE" is
// "straße"), or that keeps a name in another Unicode form (NFC and NFD).
// Only the comparison folds; a name in the site keeps its own bytes.
std::string Folded(std::string_view name)
{
    std::string folded(name);
    bool ascii = true;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii)
        return folded;
    // A name that is no UTF-8 is no Unicode text to fold: bytes as they are.
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = mbcs::Utf8SequenceLength(name, i);
        if (length == 0)
            return folded;
        i += length;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return folded;
    icu::UnicodeString text = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size()))), status);
    // Folding can leave marks out of their composed order: composed again.
    text = nfc->normalize(text.foldCase(U_FOLD_CASE_DEFAULT), status);
    if (U_FAILURE(status))
        return folded;
    folded.clear();
    text.toUTF8String(folded);
    return folded;
}

// The suffix of a name without its dot, folded; empty without one.
std::string SuffixOf(std::string_view name)
{
    const std::size_t dot = ExtensionStart(name, 0);
    return dot == mbcs::npos ? std::string() : Folded(name.substr(dot));
}

// The suffixes of pictures every browser shows.
bool BrowsersShow(const std::string& suffix)
{
    static constexpr std::string_view kShown[] = { "jpg", "jpeg", "jpe", "png", "gif", "webp", "avif" };
    return std::find(std::begin(kShown), std::end(kShown), suffix) != std::end(kShown);
}

// The suffix that the first bytes of the file at path say it is, among
// those browsers show; empty for any other kind (TIFF, HEIF, ...).
std::string SniffedSuffix(const std::string& path)
{
    unsigned char head[12] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return "jpg";
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "png";
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return "gif";
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return "webp";
    return {};
}

// The name a picture's file goes under in the site, before names taken
// twice are told apart: its own, when browsers show it as it is; a picture
// of another kind becomes a JPEG (a PNG, GIF or WebP without a suffix
// keeps its kind).
std::string SiteNameOf(const std::string& picture, bool originals)
{
    const std::string name(FileNameOf(picture));
    const std::string suffix = SuffixOf(name);
    const std::size_t dot = ExtensionStart(name, 0);
    const std::string stem = dot == mbcs::npos ? name : name.substr(0, dot - 1);
    if (originals) {
        // Bytes as they are; but a name ending in .html would be its own
        // slide page.
        if (suffix != "html")
            return name;
        const std::string sniffed = SniffedSuffix(picture);
        return name + "." + (sniffed.empty() ? std::string("jpg") : sniffed);
    }
    if (BrowsersShow(suffix))
        return name;
    const std::string sniffed = SniffedSuffix(picture);
    return (suffix.empty() ? name : stem) + "." + (sniffed.empty() ? std::string("jpg") : sniffed);
}

// "a-2.jpg" of "a.jpg" and 2.
std::string Numbered(const std::string& name, int n)
{
    if (n == 1)
        return name;
    const std::size_t dot = ExtensionStart(name, 0);
    if (dot == mbcs::npos || dot == 1)
        return name + "-" + std::to_string(n);
    return name.substr(0, dot - 1) + "-" + std::to_string(n) + name.substr(dot - 1);
}

// The longest file name the file system at path takes (NAME_MAX), asked of
// the nearest folder there is while path is still to be made.
std::size_t NameLimitAt(std::string path)
{
    constexpr std::size_t kMostSystems = 255;
    for (;;) {
        errno = 0;
        const long limit = ::pathconf(path.c_str(), _PC_NAME_MAX);
        if (limit > 0)
            return static_cast<std::size_t>(limit);
        if (errno == 0)
            return std::numeric_limits<std::size_t>::max(); // no limit
        const std::string parent = CFile::FolderOf(path);
        if ((errno != ENOENT && errno != ENOTDIR) || parent.empty() || parent == path)
            return kMostSystems;
        path = parent;
    }
}

// The longest name a file of the site brings with it: a picture's own, its
// thumbnail's and its slide page's.
std::size_t LongestName(const std::string& name, bool picture)
{
    if (!picture)
        return name.size();
    return std::max(kThumbnailPrefix.size() + name.size(), SlidePageFile(name, '/').size());
}

// The nth name tried for wanted (Numbered), shortened when it, or for a
// picture its thumbnail's or slide page's, is longer than limit: the stem
// cut where a character starts, then "-" and 8 hex digits of a hash of
// wanted (so long names that begin alike stay apart, the same on every
// run), the number and the suffix. Empty when even that cannot fit.
std::string FittedName(const std::string& wanted, int n, bool picture, std::size_t limit)
{
    std::string name = Numbered(wanted, n);
    if (LongestName(name, picture) <= limit)
        return name;
    const std::size_t dot = ExtensionStart(wanted, 0);
    const bool suffixed = dot != mbcs::npos && dot != 1; // as Numbered reads a name
    const std::string stem = suffixed ? wanted.substr(0, dot - 1) : wanted;
    const std::string suffix = suffixed ? wanted.substr(dot - 1) : std::string();
    static constexpr char kHex[] = "0123456789abcdef";
    const Sha256::Digest digest = Sha256::Of(wanted);
    std::string tail = "-";
    for (std::size_t i = 0; i < 4; ++i) {
        tail += kHex[digest[i] >> 4];
        tail += kHex[digest[i] & 0xF];
    }
    if (n > 1)
        tail += "-" + std::to_string(n);
    tail += suffix;
    for (std::size_t cut = stem.size();;) {
        name = stem.substr(0, cut) + tail;
        const std::size_t longest = LongestName(name, picture);
        if (longest <= limit)
            return name;
        if (cut == 0)
            return {};
        cut = longest - limit >= cut ? 0 : cut - (longest - limit);
        while (cut > 0 && mbcs::NextCharStart(stem, cut) != cut)
            --cut;
    }
}

class NamesTaken
{
public:
    bool Free(std::string_view name) const { return !m_taken.contains(Folded(name)); }
    void Take(std::string_view name) { m_taken.insert(Folded(name)); }

    // name, or the first of name-2, name-3, ... still free, each fitted to
    // limit; empty when name cannot be made to fit.
    std::string Distinct(const std::string& name, std::size_t limit)
    {
        for (int n = 1;; ++n) {
            std::string candidate = FittedName(name, n, false, limit);
            if (candidate.empty())
                return candidate;
            if (Free(candidate)) {
                Take(candidate);
                return candidate;
            }
        }
    }

private:
    std::unordered_set<std::string> m_taken;
};

// ---------------------------------------------------------------- outputs

enum class OutputKind { page, copy, webCopy, thumbnail, original };

constexpr std::string_view kKindWords[] = { "page", "copy", "web", "thumb", "original" };

std::optional<OutputKind> KindNamed(std::string_view word)
{
    for (std::size_t i = 0; i < std::size(kKindWords); ++i)
        if (kKindWords[i] == word)
            return static_cast<OutputKind>(i);
    return std::nullopt;
}

// One file the export puts in the site.
struct Output
{
    OutputKind kind;
    std::string relative; // inside the site, with '/'
    std::string source;   // what it is made of; empty for a page
    std::string thing;    // what it is: "web copy", "gallery page"
    std::string sourceIs; // what its source is to the gallery: "the picture"
    int size = 0;         // the longest edge of a picture made
    std::string digest;   // of everything it is made from; empty for a page

    // Its source as a message names it: "the picture /photos/a.jpg".
    std::string SourceText() const { return sourceIs + " " + source; }
    // As a message names it: "the web copy of the picture /photos/a.jpg".
    std::string What() const { return "the " + thing + (sourceIs.empty() ? "" : " of " + SourceText()); }
};

std::int64_t ModifiedNanoseconds(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

constexpr std::string_view kPending = "-";

// One version of a file the export wrote, told from any other file by its
// size and modification time.
struct Version
{
    std::string digest; // of everything it was made from; kPending when not known
    std::uint64_t size = 0;
    std::int64_t modified = 0;

    bool Is(const struct stat& st) const
    {
        return size == static_cast<std::uint64_t>(st.st_size) && modified == ModifiedNanoseconds(st);
    }
};

// What the manifest says of one file the export wrote: the versions of it
// that the export may have left there, oldest first (a run stopped between
// writing a file and renaming it into place left either). A file there
// that is none of them is the user's, and is neither replaced nor removed;
// no version: nothing of the export's is there yet.
struct Entry
{
    OutputKind kind = OutputKind::page;
    std::vector<Version> versions;

    // The version the file st describes is, if any; the oldest first, so a
    // file a stopped run may or may not have replaced counts as not done.
    const Version* Matching(const struct stat& st) const
    {
        for (const Version& version : versions)
            if (version.Is(st))
                return &version;
        return nullptr;
    }
};

// The first line of the manifest. Each line after it is one version of a
// file: kind, digest, size, time, name, between tabs; a file with no
// version yet has "-" for all three. The first format held one line a file,
// whose "-" digest took any file there for the export's.
constexpr std::string_view kManifestHeading = "lumigrove-export 2";
constexpr std::string_view kFirstManifestHeading = "lumigrove-export 1";
// Far more than a list of a hundred thousand pictures' files takes: a
// larger file there is no list of ours, and is not read into memory.
constexpr std::uint64_t kLargestManifest = 64u << 20;

// A name in the manifest, one a line: '%' and the control characters are
// written %XX, which also keeps a message naming it readable.
std::string Escaped(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[(byte >> 4) & 0xF];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hex(text[i + 1]);
        const int low = hex(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Why name cannot be a file of the site, as a message says it; empty when
// it can: a path inside the folder, '/' between its parts, none of them
// empty, "." or "..", and no control character in it.
std::string NameFault(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return "outside the site";
    std::string_view fault;
    for (std::size_t from = 0; from <= name.size();) {
        std::size_t slash = name.find('/', from);
        if (slash == std::string_view::npos)
            slash = name.size();
        const std::string_view part = name.substr(from, slash - from);
        if (part == "..")
            return "outside the site";
        if (part.empty() || part == ".")
            fault = "with an empty or \".\" part, which no file the export writes has";
        from = slash + 1;
    }
    if (!fault.empty())
        return std::string(fault);
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "with a control character, which no file the export writes has";
    return {};
}

using Manifest = std::map<std::string, Entry>; // by relative name, in order

std::string ManifestText(const Manifest& manifest)
{
    std::string text(kManifestHeading);
    text += '\n';
    const auto line = [&text](OutputKind kind, std::string_view digest, std::string_view size, std::string_view time,
                              const std::string& name) {
        text.append(kKindWords[static_cast<std::size_t>(kind)]).append(1, '\t').append(digest).append(1, '\t');
        text.append(size).append(1, '\t').append(time).append(1, '\t').append(Escaped(name)).append(1, '\n');
    };
    for (const auto& [name, entry] : manifest) {
        if (entry.versions.empty())
            line(entry.kind, kPending, kPending, kPending, name);
        for (const Version& v : entry.versions)
            line(entry.kind, v.digest, std::to_string(v.size), std::to_string(v.modified), name);
    }
    return text;
}

// The whole text of the file at path; a failure is thrown.
std::string ReadFileText(const std::string& path)
{
    CFile file(path, CFile::modeRead);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = file.Read(buffer, sizeof buffer);
        text.append(buffer, n);
        if (n < sizeof buffer)
            break;
    }
    return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The manifest's text as a list. One that cannot be read as one lists
// nothing: every file there is then the user's, and none is replaced or
// removed. A last line without its end is one a stopped run began to add,
// and is passed over. A name no export writes (one reaching out of the
// folder, say) makes fault the message that refuses the run, naming the
// line (path is the manifest's own).
Manifest ParseManifest(std::string_view text, const std::string& path, std::string& fault)
{
    Manifest manifest;
    std::size_t at = 0;
    int lineNumber = 0;
    bool first = false; // the first format's
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            break;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (++lineNumber == 1) {
            first = line == kFirstManifestHeading;
            if (line != kManifestHeading && !first)
                return {};
            continue;
        }
        std::string_view fields[5];
        std::size_t from = 0;
        for (int f = 0; f < 4; ++f) {
            const std::size_t tab = line.find('\t', from);
            if (tab == std::string_view::npos)
                return {};
            fields[f] = line.substr(from, tab - from);
            from = tab + 1;
        }
        fields[4] = line.substr(from);
        const std::optional<OutputKind> kind = KindNamed(fields[0]);
        const std::optional<std::string> name = Unescaped(fields[4]);
        if (!kind || !name)
            return {};
        if (const std::string why = NameFault(*name); !why.empty()) {
            fault = path + " line " + std::to_string(lineNumber) + " names " + Escaped(*name) + ", " + why + ".";
            return {};
        }
        Entry& entry = manifest[*name];
        entry.kind = *kind;
        const bool pending = fields[1] == kPending;
        if (pending && fields[2] == kPending && fields[3] == kPending)
            continue; // nothing there yet
        Version version;
        version.digest = std::string(fields[1]);
        if (!ParseNumber(fields[2], version.size) || !ParseNumber(fields[3], version.modified))
            return {};
        // The first format listed a file not yet begun as "-" of no size
        // and no time.
        if (first && pending && version.size == 0 && version.modified == 0)
            continue;
        entry.versions.push_back(std::move(version));
    }
    return manifest;
}

std::string Hex(const Sha256::Digest& digest)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // Half the digest tells versions apart well enough and keeps lines short.
    for (std::size_t i = 0; i < 16; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

// What an output is made from: its source, as the file it is now, and the
// options that shape it. The change time is left out: a tool that only
// reads a file may change it. The last word marks files made since web
// copies left nothing but their image and originals were copies: a site an
// earlier version exported (a comment left in, a photo linked) is made again.
std::optional<std::string> DigestOf(const Output& output, const ExportOptions& options)
{
    struct stat st {};
    if (::stat(output.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string inputs;
    inputs.append(kKindWords[static_cast<std::size_t>(output.kind)]).append(1, '\0').append(output.source);
    inputs.append(1, '\0').append(std::to_string(st.st_dev)).append(1, ' ').append(std::to_string(st.st_ino));
    inputs.append(1, ' ').append(std::to_string(st.st_size)).append(1, ' ');
    inputs.append(std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec));
    inputs.append(1, '\0').append("image alone");
    if (output.kind == OutputKind::webCopy || output.kind == OutputKind::thumbnail) {
        inputs.append(1, '\0').append(std::to_string(output.size));
        inputs.append(1, ' ').append(std::to_string(options.quality));
        inputs.append(1, ' ').append(output.kind == OutputKind::webCopy && options.keepMetadata ? "keep" : "strip");
        inputs.append(1, ' ').append(std::to_string(options.maxPixels));
    }
    return Hex(Sha256::Of(inputs));
}

// ------------------------------------------------------------------ layout

// The site as this run would make it: the page record as if its paths
// pointed into the folder, and every file that goes there.
struct Layout
{
    CPageInfo page;
    std::vector<Output> outputs;
    std::vector<std::string> folders; // the folders the files go in, below the site's
    // The files whose names cannot be made to fit the site's file system.
    std::vector<Diagnostic> unfit;
};

// file (what, as a message names it) cannot get a name that folder takes.
Diagnostic Unfit(const std::string& file, const std::string& what, const std::string& folder, std::size_t limit)
{
    return { DiagnosticKind::conflict, { file }, "name too long",
             "The " + what + " cannot be given a name short enough for " + folder + ", where names are at most " +
                 std::to_string(limit) + " bytes (a picture's thumbnail and slide page too): its suffix alone is "
                 "too long. Rename the file." };
}

void BuildLayout(const CPageInfo& source, const std::string& prefix, const ExportOptions& options, Layout& layout)
{
    const std::string photoFolder = std::string(kExportPhotoFolder) + "/";
    const std::string dir = prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
    const std::size_t topLimit = NameLimitAt(dir);
    const std::size_t iconLimit = NameLimitAt(prefix + kExportIconFolder);
    const std::size_t photoLimit = NameLimitAt(prefix + kExportPhotoFolder);
    NamesTaken top;
    top.Take(kExportManifest);
    top.Take(kExportPhotoFolder);
    top.Take(kExportIconFolder);
    const auto at = [&prefix](const std::string& relative) { return prefix + relative; };
    // A name for the top of the site; empty, and told, when none fits.
    const auto topName = [&](const std::string& file, const std::string& what) {
        std::string name = top.Distinct(std::string(FileNameOf(file)), topLimit);
        if (name.empty())
            layout.unfit.push_back(Unfit(file, what + " " + file, dir, topLimit));
        return name;
    };

    PageFieldValues& fields = layout.page;
    static_cast<PageFieldValues&>(fields) = source;
    fields.m_strHtmlFile = at(topName(source.m_strHtmlFile, "gallery page"));
    layout.outputs.push_back({ OutputKind::page, fields.m_strHtmlFile.substr(prefix.size()), {}, "gallery page", {}, 0, {} });
    if (!source.m_strBigHtmlFile.empty()) {
        fields.m_strBigHtmlFile = at(topName(source.m_strBigHtmlFile, "all-images page"));
        layout.outputs.push_back(
            { OutputKind::page, fields.m_strBigHtmlFile.substr(prefix.size()), {}, "all-images page", {}, 0, {} });
    }
    if (!source.m_strStyleSheet.empty()) {
        const std::string_view role = kPageFields[PageFieldIndex(&PageFieldValues::m_strStyleSheet)].role;
        const std::string name = topName(source.m_strStyleSheet, std::string(role.substr(role.find(' ') + 1)));
        fields.m_strStyleSheet = at(name);
        layout.outputs.push_back({ OutputKind::copy, name, source.m_strStyleSheet, "copy", std::string(role), 0, {} });
    }

    // One icon file may serve as two icons: it is copied once.
    NamesTaken icons;
    std::unordered_map<std::string, std::string> iconNames;
    for (std::string PageFieldValues::*member :
         { &PageFieldValues::m_strLeftIcon, &PageFieldValues::m_strRightIcon, &PageFieldValues::m_strHomeIcon }) {
        const std::string& icon = source.*member;
        if (icon.empty())
            continue;
        const std::string_view role = kPageFields[PageFieldIndex(member)].role;
        auto it = iconNames.find(icon);
        if (it == iconNames.end()) {
            const std::string fitted = icons.Distinct(std::string(FileNameOf(icon)), iconLimit);
            if (fitted.empty())
                layout.unfit.push_back(Unfit(icon, std::string(role.substr(role.find(' ') + 1)) + " " + icon,
                                             prefix + kExportIconFolder, iconLimit));
            const std::string name = std::string(kExportIconFolder) + "/" + fitted;
            it = iconNames.emplace(icon, name).first;
            layout.outputs.push_back({ OutputKind::copy, name, icon, "copy", std::string(role), 0, {} });
        }
        fields.*member = at(it->second);
    }
    if (!iconNames.empty())
        layout.folders.emplace_back(kExportIconFolder);

    // A picture listed twice is one file in the site.
    NamesTaken photos;
    std::unordered_map<std::string, std::string> pictureNames;
    // The next number to try for each name wanted: a thousand pictures of
    // one name from a thousand folders take a thousand tries, not half a
    // million.
    std::unordered_map<std::string, int> nextNumber;
    for (int i = 0; i < source.GetPictureCount(); ++i) {
        const CPictureInfo& picture = source.Picture(i);
        auto it = pictureNames.find(picture.m_strFileName);
        if (it == pictureNames.end()) {
            const std::string wanted = SiteNameOf(picture.m_strFileName, options.originals);
            std::string name;
            int& next = nextNumber[Folded(wanted)];
            for (int n = std::max(next, 1);; ++n) {
                next = n + 1;
                name = FittedName(wanted, n, true, photoLimit);
                if (name.empty())
                    break;
                const std::string thumbnail = std::string(kThumbnailPrefix) + name;
                const std::string slide = SlidePageFile(name, '/');
                if (photos.Free(name) && photos.Free(thumbnail) && photos.Free(slide) &&
                    Folded(slide) != Folded(name) && Folded(thumbnail) != Folded(slide))
                    break;
            }
            if (name.empty()) {
                layout.unfit.push_back(
                    Unfit(picture.m_strFileName, "picture " + picture.m_strFileName, prefix + kExportPhotoFolder, photoLimit));
                continue;
            }
            photos.Take(name);
            photos.Take(std::string(kThumbnailPrefix) + name);
            photos.Take(SlidePageFile(name, '/'));
            it = pictureNames.emplace(picture.m_strFileName, name).first;
            const std::string& from = picture.m_strFileName;
            layout.outputs.push_back({ options.originals ? OutputKind::original : OutputKind::webCopy,
                                       photoFolder + name, from, options.originals ? "copy" : "web copy", "the picture",
                                       options.webSize, {} });
            layout.outputs.push_back({ OutputKind::thumbnail, photoFolder + std::string(kThumbnailPrefix) + name, from,
                                       "thumbnail", "the picture", options.thumbSize, {} });
            // A page has no source to be made of, but it is the picture's.
            layout.outputs.push_back({ OutputKind::page, photoFolder + SlidePageFile(name, '/'), {},
                                       "slide page of the picture " + from, {}, 0, {} });
        }
        auto copy = std::make_unique<CPictureInfo>();
        copy->m_strFileName = at(photoFolder + it->second);
        copy->m_strCaption = picture.m_strCaption;
        layout.page.m_pictures.push_back(std::move(copy));
    }
    if (!pictureNames.empty())
        layout.folders.emplace_back(kExportPhotoFolder);
}

// ------------------------------------------------------------------- run

std::string Capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

struct Refusals
{
    std::vector<Diagnostic> items;
    void Add(std::vector<std::string> files, std::string text)
    {
        items.push_back({ DiagnosticKind::conflict, std::move(files), {}, std::move(text) });
    }
};

// What the user is told of a picture the site goes without.
Diagnostic LeftOut(DiagnosticKind kind, const std::string& picture, const std::string& cause)
{
    return { kind, { picture }, cause, "The picture " + picture + " cannot be read (" + cause + "): it is left out of the site." };
}

// Takes the pictures out of the layout: their web copies, thumbnails and
// slide pages are no outputs of the run, and no page shows them. The files
// taken out, by their names inside the site.
std::vector<std::string> LeaveOut(Layout& layout, const std::string& prefix, const std::unordered_set<std::string>& pictures)
{
    std::unordered_set<std::string> files;
    std::unordered_set<std::string> shown; // the web copies, as the pages link them
    for (const Output& output : layout.outputs) {
        if ((output.kind == OutputKind::webCopy || output.kind == OutputKind::original) && pictures.contains(output.source)) {
            files.insert(output.relative);
            files.insert(ThumbnailFile(output.relative, '/'));
            files.insert(SlidePageFile(output.relative, '/'));
            shown.insert(prefix + output.relative);
        }
    }
    std::erase_if(layout.page.m_pictures, [&](const auto& picture) { return shown.contains(picture->m_strFileName); });
    std::erase_if(layout.outputs, [&](const Output& output) { return files.contains(output.relative); });
    return { files.begin(), files.end() };
}

// The pictures that are not there, or are no files, leave the site, each
// told. A photo folder that is gone with every picture listed in it (a disk
// not mounted, a folder renamed) refuses the run instead, named: emptying
// the site of it would not be what the user wants.
void LeaveOutMissing(Layout& layout, const std::string& prefix, Refusals& refusals, std::vector<Diagnostic>& told)
{
    struct Folder
    {
        int pictures = 0;
        int gone = 0; // not there at all
    };
    std::map<std::string, Folder> folders;
    std::vector<std::pair<std::string, std::string>> missing; // picture, why
    for (const Output& output : layout.outputs) {
        if (output.kind != OutputKind::webCopy && output.kind != OutputKind::original)
            continue;
        Folder& folder = folders[std::string(FolderPart(output.source, '/'))];
        ++folder.pictures;
        struct stat st {};
        if (::stat(output.source.c_str(), &st) != 0) {
            missing.emplace_back(output.source, std::strerror(errno));
            folder.gone += errno == ENOENT || errno == ENOTDIR ? 1 : 0;
        } else if (!S_ISREG(st.st_mode)) {
            missing.emplace_back(output.source, "not a file");
        }
    }
    std::unordered_set<std::string> goneFolders;
    for (const auto& [path, folder] : folders) {
        struct stat st {};
        if (path.empty() || folder.gone < folder.pictures || ::stat(path.c_str(), &st) == 0)
            continue;
        const std::string cause = std::strerror(errno);
        goneFolders.insert(path);
        refusals.Add({ path }, "The photo folder " + path + " is not there (" + cause + "), nor any of the " +
                                   std::to_string(folder.pictures) + (folder.pictures == 1 ? " picture" : " pictures") +
                                   " listed in it: the site is left as it is. Mount its disk or put the folder back, "
                                   "or take its pictures out of the gallery.");
    }
    std::unordered_set<std::string> pictures;
    for (const auto& [picture, cause] : missing) {
        if (goneFolders.contains(std::string(FolderPart(picture, '/'))))
            continue;
        told.push_back(LeftOut(DiagnosticKind::missingInput, picture, cause));
        pictures.insert(picture);
    }
    LeaveOut(layout, prefix, pictures);
}

// Makes the folder and those above it that are missing.
void MakeFolders(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw CFileException::FromErrno(ENOTDIR, path);
        return;
    }
    const std::string parent = CFile::FolderOf(path);
    if (parent != path && parent != "/" && parent != ".")
        MakeFolders(parent);
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw CFileException::FromErrno(errno, path);
}

void WriteManifest(const std::string& path, const std::string& text)
{
    CFileReplacement replacement(path, CFileReplacement::kNewFileTag);
    replacement.File().Write(text.data(), text.size());
    replacement.Commit(false);
}

// The site's folder, open, and every file in it reached from there a name
// at a time, never through a link: a link inside the folder is a file of
// the user's, never a way out of it.
class SiteFolder
{
public:
    // A folder that is not there (yet) holds nothing.
    explicit SiteFolder(const std::string& dir) { Open(dir); }
    // Opens the folder if it was not there before (or not open).
    void Open(const std::string& dir)
    {
        if (m_fd < 0)
            m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~SiteFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    enum class Found {
        nothing,   // nothing, or not even its folder
        something, // anything: its status tells what
        beyond,    // a folder on the way is a link, or not a folder
    };
    // What stands at relative, itself never followed (a link is a link).
    Found Look(const std::string& relative, struct stat& st) const
    {
        return Walk(relative, [&](int folder, const char* name) {
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                return Found::something;
            return Found::nothing;
        });
    }

    // Removes the file at relative if it is still that version; whether it
    // is gone.
    bool Remove(const std::string& relative, const Version& version) const
    {
        return Walk(relative, [&](int folder, const char* name) {
                   struct stat st {};
                   if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                       version.Is(st) && ::unlinkat(folder, name, 0) == 0)
                       return Found::something;
                   return Found::nothing;
               }) == Found::something;
    }

private:
    // Calls at(folder, name) with the folder that holds relative's last
    // part, open, and that part.
    template <typename At>
    Found Walk(const std::string& relative, const At& at) const
    {
        if (m_fd < 0)
            return Found::nothing;
        int folder = m_fd;
        std::size_t from = 0;
        Found found = Found::nothing;
        for (;;) {
            const std::size_t slash = relative.find('/', from);
            const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (slash == std::string::npos) {
                found = at(folder, part.c_str());
                break;
            }
            const int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int err = errno;
            if (folder != m_fd)
                ::close(folder);
            if (next < 0) {
                found = err == ENOENT ? Found::nothing : Found::beyond;
                return found;
            }
            folder = next;
            from = slash + 1;
        }
        if (folder != m_fd)
            ::close(folder);
        return found;
    }

    int m_fd = -1;
};

// The manifest while the export works: written whole between the steps,
// and between them added to, a line for each file just before the file
// takes its name, so that a run stopped at any point leaves a list that
// knows every file it put in the site.
class ManifestKeeper
{
public:
    // text: what the file holds now.
    ManifestKeeper(std::string path, std::string text) : m_path(std::move(path)), m_written(std::move(text)) {}

    // Writes manifest whole, unless the file already holds it; then opens
    // it to add to.
    void Keep(const Manifest& manifest)
    {
        const std::lock_guard lock(m_mutex);
        std::string text = ManifestText(manifest);
        if (text != m_written) {
            m_adding.Abort();
            WriteManifest(m_path, text);
            m_written = std::move(text);
        }
    }

    // Adds the version of the file at name, to the file and to manifest.
    void Add(Manifest& manifest, const std::string& name, OutputKind kind, Version version)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_adding.IsOpen()) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                throw CFileException::FromErrno(errno, m_path);
            m_adding.Attach(fd, m_path);
        }
        Manifest one;
        one[name] = { kind, { version } };
        const std::string text = ManifestText(one);
        const std::string line = text.substr(text.find('\n') + 1);
        m_adding.Write(line.data(), line.size());
        m_written += line;
        Entry& entry = manifest[name];
        entry.kind = kind;
        entry.versions.push_back(std::move(version));
    }

    void Close()
    {
        const std::lock_guard lock(m_mutex);
        m_adding.Abort();
    }

private:
    std::mutex m_mutex;
    std::string m_path;
    std::string m_written; // what the file holds
    CFile m_adding;        // open to add to, once added to
};

// Each entry left with the one version that is there now, and none at all
// once nothing of the export's is: what a manifest that is written whole
// says. A page's bytes are compared whenever it is written, so its version
// carries no digest.
void Settle(Manifest& manifest, const SiteFolder& folder)
{
    for (auto it = manifest.begin(); it != manifest.end();) {
        Entry& entry = it->second;
        struct stat st {};
        const Version* there = folder.Look(it->first, st) == SiteFolder::Found::something && S_ISREG(st.st_mode)
                                   ? entry.Matching(st)
                                   : nullptr;
        if (!there) {
            it = manifest.erase(it);
            continue;
        }
        Version kept = *there;
        if (entry.kind == OutputKind::page)
            kept.digest.clear();
        entry.versions = { std::move(kept) };
        ++it;
    }
}

// The pages of the site, in the order they are written: the gallery page,
// the all-images page when named, then each picture's slide page, at its
// last entry (a picture listed twice is one file in the site). Anything at
// a page's path other than a file of the export's refused the run before.
std::vector<PlannedPage> SitePages(const CPageInfo& page)
{
    std::vector<PlannedPage> pages;
    const auto add = [&pages](PlannedPage::Kind kind, int picture, std::string path) {
        struct stat st {};
        const PlannedPage::Existing existing =
            ::lstat(path.c_str(), &st) != 0 ? PlannedPage::Existing::none
            : S_ISLNK(st.st_mode)           ? PlannedPage::Existing::symbolicLink
                                            : PlannedPage::Existing::regularFile;
        pages.push_back({ kind, picture, std::move(path), existing });
    };
    add(PlannedPage::Kind::gallery, -1, page.m_strHtmlFile);
    if (!page.m_strBigHtmlFile.empty())
        add(PlannedPage::Kind::allImages, -1, page.m_strBigHtmlFile);
    std::unordered_map<std::string_view, int> lastEntry;
    for (int i = 0; i < page.GetPictureCount(); ++i)
        lastEntry[page.Picture(i).m_strFileName] = i;
    for (int i = 0; i < page.GetPictureCount(); ++i)
        if (lastEntry[page.Picture(i).m_strFileName] == i)
            add(PlannedPage::Kind::slide, i, SlidePageFile(page.Picture(i).m_strFileName, '/'));
    return pages;
}

// Writes (or, checking, looks at) the site's pages through the writing
// publishing uses, counting them in result and telling what it met there;
// whether every page is in place. A picture missing from the site was told
// as the export met it.
bool WriteSitePages(const CPageInfo& page, const PageWriteOptions& options, const std::string& prefix,
                    PublishResult& result)
{
    PageWriting writing(page);
    CPublishReport report;
    PublishResult pages;
    writing.Write(SitePages(page), options, report, pages);
    result.written += pages.written;
    result.unchanged += pages.unchanged;
    bool done = true;
    for (Diagnostic& d : report.Take()) {
        done = done && !d.IsError();
        if (!d.IsError() && !d.files.empty() && d.files[0].starts_with(prefix))
            continue;
        result.diagnostics.push_back(std::move(d));
    }
    return done;
}

// A file that could not be read or written, as the run's one error;
// message names the file.
Diagnostic FileError(const std::string& path, const std::string& message)
{
    return { DiagnosticKind::fileError, { path }, message, "The site could not be exported.\n" + message };
}

} // namespace

PublishResult ExportSite(const CPageInfo& page, const std::string& dirGiven, const ExportOptions& options,
                        const ExportProgress& progress, const std::atomic<bool>* cancel)
{
    PublishResult result;
    const std::string dir = FullPath(dirGiven).empty() ? std::string() : AbsolutePath(FullPath(dirGiven), "/");
    result.folder = dir;
    // What every path in the folder starts with.
    const std::string prefix = dir == "/" ? dir : dir + "/";
    if (dir.empty()) {
        result.diagnostics.push_back({ DiagnosticKind::conflict, {}, "no folder", "No folder was named to export into." });
        result.status = PublishStatus::refused;
        return result;
    }
    if (!MissingRequiredFields(page).empty()) {
        result.diagnostics.push_back(IncompleteFieldsDiagnostic());
        result.status = PublishStatus::incomplete;
        return result;
    }

    // One export at a time writes into a folder: two at once would each
    // list only its own files, and the next run would take the other's for
    // the user's. A folder still to be made cannot hold a file to refuse
    // the run, so it is made first, to be locked too.
    CFileLock lock;
    if (!options.checkOnly) {
        struct stat there {};
        try {
            if (::stat(dir.c_str(), &there) != 0)
                MakeFolders(dir);
            if (::stat(dir.c_str(), &there) == 0 && S_ISDIR(there.st_mode) &&
                lock.Acquire(dir, CFileLock::DefaultTimeout(), CFileLock::Kind::folder) == CFileLock::Result::timedOut) {
                result.diagnostics.push_back({ DiagnosticKind::conflict, { dir }, "another export is at work",
                                               "Another export is writing into " + dir +
                                                   ": try again once it is done." });
                result.status = PublishStatus::refused;
                return result;
            }
        } catch (const CFileException& e) {
            result.diagnostics.push_back(FileError(e.m_strFileName, e.GetErrorMessage()));
            result.status = PublishStatus::fileError;
            return result;
        }
    }

    Layout layout;
    BuildLayout(page, prefix, options, layout);
    result.galleryPage = layout.page.m_strHtmlFile;
    const std::string manifestPath = prefix + kExportManifest;

    // ------------------------------------------------------------ the plan
    // A name that cannot fit leaves no plan to check further.
    if (!layout.unfit.empty()) {
        result.diagnostics = std::move(layout.unfit);
        result.status = PublishStatus::refused;
        return result;
    }
    // A photo folder gone refuses the run too.
    Refusals refusals;
    LeaveOutMissing(layout, prefix, refusals, result.diagnostics);
    struct stat st {};
    const bool dirThere = ::stat(dir.c_str(), &st) == 0;
    if (dirThere && !S_ISDIR(st.st_mode))
        refusals.Add({ dir }, dir + " is not a folder: the site is exported into a folder.");
    SiteFolder folder(dir);
    std::unordered_set<std::string> refusedFolders;
    for (const std::string& name : layout.folders) {
        const std::string path = prefix + name;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            refusals.Add({ path }, path + " is not a folder of its own (a file or a link stands there), where the "
                                          "export puts the site's " + name + ".");
            refusedFolders.insert(name);
        }
    }
    std::optional<std::string> manifestText;
    if (::lstat(manifestPath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            refusals.Add({ manifestPath }, manifestPath + " is not a file, where the export keeps its list of what it wrote.");
        else if (static_cast<std::uint64_t>(st.st_size) > kLargestManifest) {
            // No list of ours: read as none, so every file there is the user's.
        } else {
            // Unread, every file there would look like the user's.
            try {
                manifestText = ReadFileText(manifestPath);
            } catch (const CFileException& e) {
                result.diagnostics.push_back(FileError(manifestPath, e.GetErrorMessage()));
                result.status = PublishStatus::fileError;
                return result;
            }
        }
    }
    std::string manifestFault;
    const Manifest before = manifestText ? ParseManifest(*manifestText, manifestPath, manifestFault) : Manifest {};
    if (!manifestFault.empty()) {
        // The files it lists would all look like the user's: that alone is told.
        refusals.items.clear();
        refusals.Add({ manifestPath }, manifestFault);
        result.diagnostics = std::move(refusals.items);
        result.status = PublishStatus::refused;
        return result;
    }

    // The files the site is made from: none may be overwritten.
    std::unordered_map<std::string, std::string> sources;
    if (!options.documentPath.empty())
        sources.emplace(AbsolutePath(options.documentPath, "/"), "the document " + options.documentPath);
    for (const Output& output : layout.outputs)
        if (!output.source.empty())
            sources.emplace(AbsolutePath(output.source, "/"), output.SourceText());

    std::vector<ImageJob> jobs;
    std::vector<std::size_t> jobOutputs; // the output of each job
    // The version of each output there (the export's), and whether it stays.
    std::vector<std::optional<Version>> found(layout.outputs.size());
    std::vector<bool> upToDate(layout.outputs.size());
    for (std::size_t i = 0; i < layout.outputs.size(); ++i) {
        Output& output = layout.outputs[i];
        const std::string path = prefix + output.relative;
        if (const auto it = sources.find(path); it != sources.end()) {
            refusals.Add({ path }, Capitalised(output.What()) + " would overwrite " + it->second +
                                       ". Export to a folder that holds none of the gallery's files.");
            continue;
        }
        if (const std::string why = NameFault(output.relative); !why.empty()) {
            refusals.Add({ path }, Capitalised(output.What()) + " would be named " + Escaped(output.relative) + ", " +
                                       why + ". Rename the file it is made of.");
            continue;
        }
        struct stat there {};
        const auto entry = before.find(output.relative);
        switch (folder.Look(output.relative, there)) {
        case SiteFolder::Found::nothing:
            break;
        case SiteFolder::Found::beyond:
            // Its folder is a link or a file, which the folders' look told.
            if (!refusedFolders.contains(std::string(FolderPart(output.relative, '/'))))
                refusals.Add({ path }, path + " is reached through a link or a file that stands for a folder, where "
                                       "the export must write " + output.What() + ": it never writes through a link.");
            break;
        case SiteFolder::Found::something:
            if (S_ISLNK(there.st_mode)) {
                refusals.Add({ path }, path + " is a symbolic link, where the export must write " + output.What() +
                                           ": it never writes through a link.");
            } else if (!S_ISREG(there.st_mode)) {
                refusals.Add({ path }, path + (S_ISDIR(there.st_mode) ? " is a folder" : " is not a file") +
                                           ", where the export must write " + output.What() + ".");
            } else if (entry == before.end() || entry->second.versions.empty()) {
                refusals.Add({ path }, path + " was not written by an export, and the export would replace it with " +
                                           output.What() + ". Move it away, or export to another folder.");
            } else if (const Version* version = entry->second.Matching(there)) {
                found[i] = *version;
            } else {
                refusals.Add({ path }, path + " has changed since an export wrote it, and the export would replace "
                                       "it with " + output.What() + ". Move it away, or export to another folder.");
            }
            break;
        }
        if (output.kind == OutputKind::page)
            continue;
        const std::optional<std::string> digest = DigestOf(output, options);
        if (!digest) {
            // Told once a picture (the web copy), and once for each copied file.
            if (output.kind != OutputKind::thumbnail) {
                const std::string cause = ::stat(output.source.c_str(), &st) != 0 ? std::strerror(errno) : "not a file";
                result.diagnostics.push_back({ DiagnosticKind::missingInput, { output.source }, cause,
                                               Capitalised(output.SourceText()) + " cannot be read (" + cause +
                                                   "): the site has no " + output.thing + " of it." });
            }
            continue;
        }
        output.digest = *digest;
        if (found[i] && entry->second.kind == output.kind && found[i]->digest == output.digest) {
            upToDate[i] = true;
            ++result.unchanged;
            continue;
        }
        ImageJob job;
        job.source = output.source;
        job.target = path;
        job.size = output.size;
        job.keepMetadata = options.keepMetadata;
        switch (output.kind) {
        case OutputKind::copy: job.kind = ImageJob::Kind::copy; break;
        case OutputKind::webCopy: job.kind = ImageJob::Kind::webCopy; break;
        case OutputKind::thumbnail: job.kind = ImageJob::Kind::thumbnail; break;
        case OutputKind::original: job.kind = ImageJob::Kind::original; break;
        case OutputKind::page: break;
        }
        jobs.push_back(std::move(job));
        jobOutputs.push_back(i);
    }
    if (!refusals.items.empty()) {
        result.diagnostics = std::move(refusals.items);
        result.status = PublishStatus::refused;
        return result;
    }

    // What no longer belongs to the site: files an earlier export wrote,
    // still as it wrote them. One changed since is the user's now.
    std::unordered_map<std::string_view, const Output*> wanted;
    for (const Output& output : layout.outputs)
        wanted.emplace(output.relative, &output);
    Manifest stale;
    for (const auto& [name, entry] : before) {
        if (wanted.contains(name))
            continue;
        struct stat there {};
        if (folder.Look(name, there) != SiteFolder::Found::something || !S_ISREG(there.st_mode))
            continue;
        if (const Version* version = entry.Matching(there))
            stale[name] = { entry.kind, { *version } };
    }

    const bool photoFolderThere = ::stat((prefix + kExportPhotoFolder).c_str(), &st) == 0;
    if (options.checkOnly) {
        result.written += static_cast<int>(jobs.size());
        result.removed = static_cast<int>(stale.size());
        // The pages are compared with what is there once the folders are;
        // before, every one of them would be new.
        if (dirThere && (photoFolderThere || page.GetPictureCount() == 0)) {
            WriteSitePages(layout.page, { true, {}, nullptr }, prefix, result);
        } else {
            for (const Output& output : layout.outputs)
                result.written += output.kind == OutputKind::page ? 1 : 0;
        }
        result.status = StatusOf(result.diagnostics);
        return result;
    }

    // ------------------------------------------------------------ the work
    // Listed before anything is begun: each picture or copy to be written
    // with the version of it there now, if any, as not done (a page is
    // compared by its bytes anyway), and each file about to take its name
    // is added to the list with its own version first (the notice below).
    // So whenever the run is stopped, the next one knows every file this
    // one left, whichever version it left.
    Manifest after = stale;
    for (std::size_t i = 0; i < layout.outputs.size(); ++i) {
        const Output& output = layout.outputs[i];
        Entry& entry = after[output.relative];
        entry.kind = output.kind;
        if (!found[i])
            continue;
        Version kept = *found[i];
        if (output.kind == OutputKind::page)
            kept.digest.clear();
        else if (!upToDate[i])
            kept.digest = std::string(kPending);
        entry.versions = { std::move(kept) };
    }
    ManifestKeeper keeper(manifestPath, manifestText.value_or(std::string()));
    const NamingNotice notice = [&](const std::string& target, const FileIdentity& file) {
        if (!target.starts_with(prefix))
            return;
        const std::string name = target.substr(prefix.size());
        const auto it = wanted.find(name);
        const OutputKind kind = it == wanted.end() ? OutputKind::page : it->second->kind;
        const std::string digest = it == wanted.end() ? std::string() : it->second->digest;
        keeper.Add(after, name, kind,
                   { digest, file.size, file.modifiedSeconds * 1'000'000'000 + file.modifiedNanoseconds });
    };
    try {
        MakeFolders(dir);
        folder.Open(dir);
        for (const std::string& name : layout.folders)
            MakeFolders(prefix + name);
        // What a killed run left half made, in the folders it writes.
        for (const std::string_view name : { std::string_view("."), std::string_view(kExportPhotoFolder),
                                             std::string_view(kExportIconFolder) })
            if (::lstat((prefix + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                CFileReplacement::RemoveLeftoversIn(prefix + std::string(name), CFileReplacement::kNewFileTag);
        keeper.Keep(after);
    } catch (const CFileException& e) {
        result.diagnostics.push_back(FileError(e.m_strFileName, e.GetErrorMessage()));
        result.status = PublishStatus::fileError;
        return result;
    }

    ImageJobOptions jobOptions;
    jobOptions.quality = options.quality;
    jobOptions.threads = options.threads;
    jobOptions.maxPixels = options.maxPixels;
    jobOptions.beforeNaming = notice;
    const ImageJobsResult made = MakeImages(jobs, jobOptions, progress, cancel);
    // A picture the image module cannot read fails its web copy, its
    // thumbnail or both: it leaves the site, told once.
    std::unordered_set<std::string> unreadable;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (made.outcomes[j].state != ImageJobOutcome::State::failed)
            continue;
        const Output& output = layout.outputs[jobOutputs[j]];
        if (unreadable.insert(output.source).second)
            result.diagnostics.push_back(LeftOut(DiagnosticKind::pictureFailed, output.source, made.outcomes[j].cause));
    }
    const Diagnostic* writeFailure = nullptr;
    std::vector<Diagnostic> writeFailures;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const ImageJobOutcome& outcome = made.outcomes[j];
        const Output& output = layout.outputs[jobOutputs[j]];
        switch (outcome.state) {
        case ImageJobOutcome::State::made:
            result.written += unreadable.contains(output.source) ? 0 : 1;
            break;
        case ImageJobOutcome::State::writeFailed:
            writeFailures.push_back(FileError(jobs[j].target, outcome.cause));
            break;
        case ImageJobOutcome::State::failed: // told above
        case ImageJobOutcome::State::notDone:
            break;
        }
    }
    if (!writeFailures.empty())
        writeFailure = &writeFailures.front();

    try {
        Settle(after, folder);
        keeper.Keep(after);
    } catch (const CFileException& e) {
        if (!writeFailure) {
            writeFailures.push_back(FileError(e.m_strFileName, e.GetErrorMessage()));
            writeFailure = &writeFailures.front();
        }
    }
    if (writeFailure) {
        result.diagnostics.push_back(*writeFailure);
        result.status = PublishStatus::fileError;
        return result;
    }
    if (made.cancelled || (cancel && cancel->load())) {
        result.status = PublishStatus::cancelled;
        return result;
    }

    // Its files, written now or by an earlier export, go once the pages
    // link past it, each while still the version listed.
    if (!unreadable.empty()) {
        for (const std::string& name : LeaveOut(layout, prefix, unreadable))
            if (const auto it = after.find(name); it != after.end())
                stale[name] = it->second;
        wanted.clear();
        for (const Output& output : layout.outputs)
            wanted.emplace(output.relative, &output);
    }

    // The pages, written as publishing writes them, over the pictures now there.
    const bool pagesDone = WriteSitePages(layout.page, { false, notice, nullptr }, prefix, result);

    // Files of an earlier export that this one no longer needs go, once the
    // new site is whole, each only while it is still as it was written.
    if (pagesDone) {
        for (const auto& [name, entry] : stale) {
            struct stat there {};
            if (folder.Remove(name, entry.versions.front()))
                ++result.removed;
            else if (folder.Look(name, there) == SiteFolder::Found::something && S_ISREG(there.st_mode) &&
                     entry.versions.front().Is(there))
                continue; // still there, still the export's
            after.erase(name);
        }
    }
    try {
        Settle(after, folder);
        keeper.Keep(after);
    } catch (const CFileException& e) {
        if (pagesDone)
            result.diagnostics.push_back(FileError(e.m_strFileName, e.GetErrorMessage()));
    }
    keeper.Close();
    result.status = StatusOf(result.diagnostics);
    return result;
}
