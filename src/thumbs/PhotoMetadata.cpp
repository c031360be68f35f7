#include "thumbs/PhotoMetadata.h"

#include "framework/Mbcs.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

// Every read below goes through a bounds check on the blob it reads: the
// blobs come straight from files anyone can write, and the offsets and
// counts inside them are the file's word, not ours.

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// ------------------------------------------------------------------ text

// What cameras and their software fill in when nobody typed anything,
// compared without regard to case once the white space is tidied. A
// caption of these words would only name the camera, or nothing.
constexpr std::string_view kCameraDefaults[] = {
    "OLYMPUS DIGITAL CAMERA",
    "SONY DSC",
    "DIGITAL CAMERA",
    "KODAK Digital Still Camera",
    "Default",
    "SAMSUNG",
    "SAMSUNG DIGITAL CAMERA",
    "MINOLTA DIGITAL CAMERA",
    "KONICA MINOLTA DIGITAL CAMERA",
    "SANYO DIGITAL CAMERA",
    "LEICA",
    "LEICA DIGITAL CAMERA",
    "Picasa",
    "Camera",
    "DCIM",
    "DSC",
    "Exif_JPEG_PICTURE",
    "Created with GIMP",
};

bool SameLettersIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsCameraDefault(std::string_view text)
{
    return std::any_of(std::begin(kCameraDefaults), std::end(kCameraDefaults),
                       [&](std::string_view d) { return SameLettersIgnoringCase(text, d); });
}

// The bytes as UTF-8, each byte that starts no well-formed sequence
// replaced by U+FFFD.
std::string FromUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = mbcs::Utf8SequenceLength(bytes, i);
        if (length == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = mbcs::Utf8SequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Text whose standard names no encoding, or one its writers ignore (EXIF's
// "ASCII", IPTC without its character set): UTF-8 when the bytes are that,
// and any run of Latin-1 letters is almost never valid UTF-8, else Latin-1.
std::string FromUtf8OrLatin1(std::string_view bytes)
{
    if (IsUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        mbcs::AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// UTF-16 code units of two bytes each, up to the first NUL unit; a unit
// that pairs with nothing becomes U+FFFD.
std::string FromUtf16Bytes(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return mbcs::FromUtf16(units.data(), units.size(), kReplacement);
}

// Up to the first NUL: C strings in fields that have a length too.
std::string_view UpToNul(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// A field's words as a caption takes them (text is UTF-8): every run of
// white space or control characters one space, none at the ends; empty
// when nothing is left, when only question marks and spaces are (what
// characters that could not be stored become), or when it is a camera's
// default.
std::string Tidy(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool space = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The C1 controls U+0080 to U+009F are C2 80 to C2 9F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c <= 0x20 || c == 0x7F || c1) {
            space = !out.empty();
            i += c1 ? 2 : 1;
            continue;
        }
        if (space)
            out.push_back(' ');
        space = false;
        out.push_back(static_cast<char>(c));
        ++i;
    }
    if (out.find_first_not_of("? ") == std::string::npos || IsCameraDefault(out))
        return {};
    return out;
}

// Keeps the first field that says something.
void Offer(std::string& field, std::string_view text)
{
    if (field.empty())
        field = Tidy(text);
}

// ------------------------------------------------------------------ dates

struct DateTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The digits at text[at, at + count) as a number, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string_view TrimSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "YYYY:MM:DD HH:MM:SS", a real moment of a real day; blanks, zeros and
// anything else are none.
std::optional<DateTime> ParseExifDate(std::string_view value)
{
    const std::string_view text = TrimSpaces(UpToNul(value));
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    DateTime d;
    d.year = Digits(text, 0, 4);
    d.month = Digits(text, 5, 2);
    d.day = Digits(text, 8, 2);
    d.hour = Digits(text, 11, 2);
    d.minute = Digits(text, 14, 2);
    d.second = Digits(text, 17, 2);
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month) ||
        d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 60)
        return std::nullopt;
    return d;
}

// "+HH:MM" or "-HH:MM" as minutes east of UTC; none for blanks or
// anything else.
std::optional<int> ParseOffset(std::string_view value)
{
    const std::string_view text = TrimSpaces(UpToNul(value));
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':')
        return std::nullopt;
    const int hours = Digits(text, 1, 2);
    const int minutes = Digits(text, 4, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    return (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::string TwoDigits(int value)
{
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::string IsoText(const DateTime& d)
{
    return std::to_string(d.year / 1000) + std::to_string(d.year / 100 % 10) + TwoDigits(d.year % 100) + "-" +
           TwoDigits(d.month) + "-" + TwoDigits(d.day) + "T" + TwoDigits(d.hour) + ":" + TwoDigits(d.minute) + ":" +
           TwoDigits(d.second);
}

std::optional<TakenDate> TakenFrom(std::string_view date, std::string_view offset, TakenDate::Source source)
{
    const std::optional<DateTime> d = ParseExifDate(date);
    if (!d)
        return std::nullopt;
    TakenDate taken;
    taken.source = source;
    taken.text = IsoText(*d);
    if (const std::optional<int> east = ParseOffset(offset)) {
        const int minutes = *east < 0 ? -*east : *east;
        taken.text += (*east < 0 ? "-" : "+") + TwoDigits(minutes / 60) + ":" + TwoDigits(minutes % 60);
        taken.instant = DaysFromCivil(d->year, d->month, d->day) * 86400 + d->hour * 3600 + d->minute * 60 +
                        d->second - std::int64_t{*east} * 60;
    } else {
        std::tm local {};
        local.tm_year = d->year - 1900;
        local.tm_mon = d->month - 1;
        local.tm_mday = d->day;
        local.tm_hour = d->hour;
        local.tm_min = d->minute;
        local.tm_sec = d->second;
        local.tm_isdst = -1; // as the zone's rules had it on that day
        taken.instant = static_cast<std::int64_t>(std::mktime(&local));
    }
    return taken;
}

// ------------------------------------------------------------------ EXIF

// A TIFF structure: a byte order mark, then directories of 12-byte entries
// whose values sit inside the entry when they fit in four bytes, and
// elsewhere at an offset from the structure's start.
class CTiff
{
public:
    explicit CTiff(std::string_view exif)
    {
        // Behind "Exif\0\0" in JPEG and WebP, four bytes of offset in HEIF,
        // nothing in PNG: the byte order mark tells where it starts.
        const std::string_view head = exif.substr(0, 64);
        std::size_t at = std::min(head.find(std::string_view("II*\0", 4)), head.find(std::string_view("MM\0*", 4)));
        if (at == std::string_view::npos)
            return;
        m_data = exif.substr(at);
        m_bigEndian = m_data[0] == 'M';
        m_valid = true;
    }

    bool Valid() const { return m_valid; }
    bool BigEndian() const { return m_bigEndian; }
    std::uint32_t FirstDirectory() const { return U32(4).value_or(0); }

    struct Entry
    {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::string_view value; // count values of the type
        std::optional<std::uint32_t> number; // the first value, of an integer type
    };

    // The entries of the directory at offset, as far as it lies inside.
    std::vector<Entry> Directory(std::uint32_t offset) const
    {
        std::vector<Entry> entries;
        const std::optional<std::uint16_t> count = U16(offset);
        if (!count)
            return entries;
        for (std::uint64_t i = 0; i < *count; ++i) {
            const std::uint64_t at = offset + 2 + 12 * i;
            if (at + 12 > m_data.size())
                break;
            Entry entry;
            entry.tag = *U16(at);
            entry.type = *U16(at + 2);
            const std::uint64_t bytes = std::uint64_t{TypeSize(entry.type)} * *U32(at + 4);
            if (bytes == 0)
                continue;
            const std::uint64_t valueAt = bytes <= 4 ? at + 8 : *U32(at + 8);
            if (valueAt + bytes > m_data.size())
                continue;
            entry.value = m_data.substr(valueAt, bytes);
            if (entry.type == 3)
                entry.number = U16(valueAt);
            else if (entry.type == 4 || entry.type == 13)
                entry.number = U32(valueAt);
            entries.push_back(entry);
        }
        return entries;
    }

private:
    static unsigned TypeSize(std::uint16_t type)
    {
        switch (type) {
        case 1: case 2: case 6: case 7: return 1;  // bytes, ASCII, undefined
        case 3: case 8: return 2;                  // shorts
        case 4: case 9: case 11: case 13: return 4; // longs, floats, directories
        case 5: case 10: case 12: return 8;        // rationals, doubles
        default: return 0;                         // unknown: skipped
        }
    }

    std::optional<std::uint16_t> U16(std::uint64_t at) const
    {
        if (at + 2 > m_data.size())
            return std::nullopt;
        const auto a = static_cast<unsigned char>(m_data[at]);
        const auto b = static_cast<unsigned char>(m_data[at + 1]);
        return static_cast<std::uint16_t>(m_bigEndian ? (a << 8 | b) : (b << 8 | a));
    }

    std::optional<std::uint32_t> U32(std::uint64_t at) const
    {
        const std::optional<std::uint16_t> first = U16(at);
        const std::optional<std::uint16_t> second = U16(at + 2);
        if (!first || !second)
            return std::nullopt;
        return m_bigEndian ? std::uint32_t{*first} << 16 | *second : std::uint32_t{*second} << 16 | *first;
    }

    std::string_view m_data;
    bool m_bigEndian = false;
    bool m_valid = false;
};

// The first entry with the tag, when its values are bytes of some kind.
std::optional<std::string_view> TextEntry(const std::vector<CTiff::Entry>& entries, std::uint16_t tag)
{
    for (const CTiff::Entry& e : entries)
        if (e.tag == tag)
            return e.type == 1 || e.type == 2 || e.type == 7 ? std::optional(e.value) : std::nullopt;
    return std::nullopt;
}

std::string AsciiText(const std::vector<CTiff::Entry>& entries, std::uint16_t tag)
{
    const std::optional<std::string_view> value = TextEntry(entries, tag);
    return value ? FromUtf8OrLatin1(UpToNul(*value)) : std::string();
}

// UserComment: eight bytes that name the character code, then the text.
std::string UserCommentText(std::string_view value, bool bigEndian)
{
    if (value.size() < 8)
        return {};
    const std::string_view code = value.substr(0, 8);
    const std::string_view text = value.substr(8);
    if (code == std::string_view("ASCII\0\0\0", 8) || code == std::string_view("\0\0\0\0\0\0\0\0", 8))
        return FromUtf8OrLatin1(UpToNul(text));
    if (code == std::string_view("UNICODE\0", 8))
        return FromUtf16Bytes(text, bigEndian);
    return {}; // JIS, or what no one can tell
}

struct ExifFields
{
    std::optional<TakenDate> taken;
    std::string title;
    std::string description;
};

constexpr std::uint16_t kImageDescription = 0x010E;
constexpr std::uint16_t kExifDirectory = 0x8769;
constexpr std::uint16_t kXpTitle = 0x9C9B;
constexpr std::uint16_t kXpComment = 0x9C9C;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kDateTimeDigitized = 0x9004;
constexpr std::uint16_t kOffsetTimeOriginal = 0x9011;
constexpr std::uint16_t kOffsetTimeDigitized = 0x9012;
constexpr std::uint16_t kUserComment = 0x9286;

ExifFields ReadExif(std::string_view exif)
{
    ExifFields fields;
    const CTiff tiff(exif);
    if (!tiff.Valid())
        return fields;
    const std::vector<CTiff::Entry> ifd0 = tiff.Directory(tiff.FirstDirectory());
    std::vector<CTiff::Entry> sub;
    for (const CTiff::Entry& e : ifd0)
        if (e.tag == kExifDirectory && e.number) {
            sub = tiff.Directory(*e.number);
            break;
        }

    const auto text = [&](std::uint16_t tag) {
        const std::optional<std::string_view> value = TextEntry(sub, tag);
        return value ? *value : std::string_view();
    };
    fields.taken = TakenFrom(text(kDateTimeOriginal), text(kOffsetTimeOriginal), TakenDate::Source::original);
    if (!fields.taken)
        fields.taken = TakenFrom(text(kDateTimeDigitized), text(kOffsetTimeDigitized), TakenDate::Source::created);

    // Windows' own fields, UTF-16LE whatever the byte order of the rest.
    const auto windows = [&](std::uint16_t tag) {
        const std::optional<std::string_view> value = TextEntry(ifd0, tag);
        return value ? FromUtf16Bytes(*value, false) : std::string();
    };
    Offer(fields.title, windows(kXpTitle));
    Offer(fields.description, AsciiText(ifd0, kImageDescription));
    Offer(fields.description, windows(kXpComment));
    if (const std::optional<std::string_view> comment = TextEntry(sub, kUserComment))
        Offer(fields.description, UserCommentText(*comment, tiff.BigEndian()));
    return fields;
}

// ------------------------------------------------------------------ XMP

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// XML text with its entities replaced by what they stand for; an entity
// that names no character is kept as it stands, a character reference to
// none (NUL, a surrogate, past U+10FFFF) becomes U+FFFD.
std::string DecodeEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // An entity is short: a ';' looked for further would make text
        // full of '&' cost the square of its length.
        const std::size_t end = text.substr(0, i + 32).find(';', i);
        if (end == std::string_view::npos) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                        [&](const auto& n) { return n.first == name; });
        if (named != std::end(kNamed)) {
            out.push_back(named->second);
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            bool ok = !digits.empty();
            for (const char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0) {
                    ok = false;
                    break;
                }
                cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
            }
            if (!ok) {
                out.push_back('&');
                continue;
            }
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                out.append(kReplacement);
            else
                mbcs::AppendUtf8(out, cp);
        } else {
            out.push_back('&');
            continue;
        }
        i = end;
    }
    return out;
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What CXmpReader keeps of the packet as it reads: a namespace prefix
// declared, an element open, a property being read.
struct XmpBinding
{
    std::string_view prefix;
    std::string uri;
};

struct XmpElement
{
    std::size_t bindings = 0; // how many were declared before it
    std::string lang;         // its xml:lang, or its parent's
    bool li = false;          // an rdf:li
};

// A dc:title or dc:description being read.
struct XmpProperty
{
    std::string* field = nullptr;
    std::size_t depth = 0; // of its element
    std::string text;      // directly inside it
    std::vector<std::pair<std::string, std::string>> items; // rdf:li: language, text
    bool inItem = false;
};

// Reads dc:title and dc:description out of an XMP packet, in any of the
// forms RDF gives them: a language alternative (rdf:Alt of rdf:li, each
// with its xml:lang, "x-default" the one to show when no language is
// asked for), a bag or sequence, plain text in the element, or an
// attribute of rdf:Description. Prefixes are resolved through their
// xmlns declarations, as a packet may bind Dublin Core to any prefix.
// Malformed XML ends the reading; what was read before stays.
class CXmpReader
{
public:
    CXmpReader(std::string& title, std::string& description) : m_title(title), m_description(description) {}

    void Read(std::string_view xml)
    {
        std::size_t at = 0;
        while (at < xml.size()) {
            const std::size_t open = xml.find('<', at);
            if (open == std::string_view::npos) {
                Text(DecodeEntities(xml.substr(at)));
                return;
            }
            if (open > at)
                Text(DecodeEntities(xml.substr(at, open - at)));
            const std::string_view rest = xml.substr(open);
            std::size_t end = std::string_view::npos;
            if (rest.starts_with("<!--")) {
                end = Skip(xml, open, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t close = xml.find("]]>", open + 9);
                Text(std::string(xml.substr(open + 9, close == std::string_view::npos ? close : close - open - 9)));
                end = close == std::string_view::npos ? close : close + 3;
            } else if (rest.starts_with("<?")) {
                end = Skip(xml, open, "?>");
            } else if (rest.starts_with("<!")) {
                end = Skip(xml, open, ">");
            } else if (rest.starts_with("</")) {
                end = Skip(xml, open, ">");
                Close();
            } else {
                end = StartTag(xml, open + 1);
            }
            if (end == std::string_view::npos)
                return;
            at = end;
        }
    }

private:
    // Deeper than any packet nests, and it keeps a hostile one cheap.
    static constexpr std::size_t kMostDepth = 128;

    static std::size_t Skip(std::string_view xml, std::size_t from, std::string_view end)
    {
        const std::size_t at = xml.find(end, from);
        return at == std::string_view::npos ? at : at + end.size();
    }

    // The namespace and local name of a qualified name; element names
    // without a prefix are in the default namespace, attribute names in none.
    std::pair<std::string_view, std::string_view> Resolve(std::string_view qname, bool element) const
    {
        const std::size_t colon = qname.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
        if (prefix == "xml")
            return {kXmlNamespace, local};
        if (prefix.empty() && !element)
            return {{}, local};
        for (auto b = m_bindings.rbegin(); b != m_bindings.rend(); ++b)
            if (b->prefix == prefix)
                return {b->uri, local};
        return {{}, local};
    }

    std::string* FieldOf(std::pair<std::string_view, std::string_view> name) const
    {
        if (name.first != kDublinCore)
            return nullptr;
        if (name.second == "title")
            return &m_title;
        if (name.second == "description")
            return &m_description;
        return nullptr;
    }

    // The tag whose name starts at from; where the reading goes on, or
    // npos when the tag is malformed.
    std::size_t StartTag(std::string_view xml, std::size_t from)
    {
        const auto nameEnd = [&](std::size_t i) {
            while (i < xml.size() && !IsXmlSpace(xml[i]) && xml[i] != '/' && xml[i] != '>' && xml[i] != '=')
                ++i;
            return i;
        };
        std::size_t i = nameEnd(from);
        const std::string_view qname = xml.substr(from, i - from);
        if (qname.empty())
            return std::string_view::npos;
        std::vector<std::pair<std::string_view, std::string>> attributes;
        bool empty = false;
        for (;;) {
            while (i < xml.size() && IsXmlSpace(xml[i]))
                ++i;
            if (i >= xml.size())
                return std::string_view::npos;
            if (xml[i] == '>') {
                ++i;
                break;
            }
            if (xml[i] == '/') {
                if (i + 1 >= xml.size() || xml[i + 1] != '>')
                    return std::string_view::npos;
                empty = true;
                i += 2;
                break;
            }
            const std::size_t nameStart = i;
            i = nameEnd(i);
            const std::string_view name = xml.substr(nameStart, i - nameStart);
            while (i < xml.size() && IsXmlSpace(xml[i]))
                ++i;
            if (name.empty() || i + 1 >= xml.size() || xml[i] != '=')
                return std::string_view::npos;
            ++i;
            while (i < xml.size() && IsXmlSpace(xml[i]))
                ++i;
            if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
                return std::string_view::npos;
            const std::size_t close = xml.find(xml[i], i + 1);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            attributes.emplace_back(name, DecodeEntities(xml.substr(i + 1, close - i - 1)));
            i = close + 1;
        }
        if (m_elements.size() >= kMostDepth)
            return std::string_view::npos;

        XmpElement element;
        element.bindings = m_bindings.size();
        element.lang = m_elements.empty() ? std::string() : m_elements.back().lang;
        for (const auto& [name, value] : attributes) {
            if (name == "xmlns")
                m_bindings.push_back({{}, value});
            else if (name.starts_with("xmlns:"))
                m_bindings.push_back({name.substr(6), value});
        }
        for (const auto& [name, value] : attributes) {
            const auto resolved = Resolve(name, false);
            if (resolved.first == kXmlNamespace && resolved.second == "lang")
                element.lang = value;
            else if (std::string* field = FieldOf(resolved))
                Offer(*field, FromUtf8(value));
        }
        const auto resolved = Resolve(qname, true);
        element.li = resolved.first == kRdf && resolved.second == "li";
        m_elements.push_back(std::move(element));
        if (m_property) {
            if (m_elements.back().li && !m_property->inItem) {
                m_property->items.emplace_back(m_elements.back().lang, std::string());
                m_property->inItem = true;
            }
        } else if (std::string* field = FieldOf(resolved); field && field->empty()) {
            m_property.emplace();
            m_property->field = field;
            m_property->depth = m_elements.size();
        }
        if (empty)
            Close();
        return i;
    }

    void Text(const std::string& text)
    {
        if (!m_property)
            return;
        if (m_property->inItem)
            m_property->items.back().second += text;
        else if (m_elements.size() == m_property->depth)
            m_property->text += text;
    }

    void Close()
    {
        if (m_elements.empty())
            return;
        const XmpElement& closing = m_elements.back();
        if (m_property) {
            if (closing.li && m_property->inItem)
                m_property->inItem = false;
            if (m_elements.size() == m_property->depth) {
                Finish(*m_property);
                m_property.reset();
            }
        }
        m_bindings.resize(closing.bindings);
        m_elements.pop_back();
    }

    // The property's words: its x-default item, else its first that says
    // something, else the text directly inside it.
    static void Finish(XmpProperty& property)
    {
        std::string chosen;
        for (const auto& [lang, text] : property.items)
            if (SameLettersIgnoringCase(lang, "x-default"))
                if (chosen = Tidy(FromUtf8(text)); !chosen.empty())
                    break;
        for (std::size_t i = 0; chosen.empty() && i < property.items.size(); ++i)
            chosen = Tidy(FromUtf8(property.items[i].second));
        if (chosen.empty() && property.items.empty())
            chosen = Tidy(FromUtf8(property.text));
        Offer(*property.field, chosen);
    }

    std::string& m_title;
    std::string& m_description;
    std::vector<XmpBinding> m_bindings;
    std::vector<XmpElement> m_elements;
    std::optional<XmpProperty> m_property;
};

// ------------------------------------------------------------------ IPTC

// The IPTC-IIM records inside Photoshop's image resources (resource
// 0x0404), or the blob itself when it holds the records bare.
std::string_view IimRecords(std::string_view iptc)
{
    const std::string_view photoshop("Photoshop 3.0\0", 14);
    if (iptc.starts_with(photoshop))
        iptc.remove_prefix(photoshop.size());
    if (!iptc.empty() && iptc[0] == '\x1C')
        return iptc;
    const auto byteAt = [&](std::uint64_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(iptc[at]));
    };
    std::uint64_t at = 0;
    // Each resource: "8BIM", its id, its name (a length byte and the name,
    // padded to even), the length of its data, the data (padded to even).
    while (at + 8 <= iptc.size() && iptc.substr(at, 4) == "8BIM") {
        const std::uint32_t id = byteAt(at + 4) << 8 | byteAt(at + 5);
        const std::uint64_t name = 1 + byteAt(at + 6);
        const std::uint64_t sizeAt = at + 6 + name + (name & 1);
        if (sizeAt + 4 > iptc.size())
            break;
        const std::uint64_t size = byteAt(sizeAt) << 24 | byteAt(sizeAt + 1) << 16 | byteAt(sizeAt + 2) << 8 |
                                   byteAt(sizeAt + 3);
        const std::uint64_t dataAt = sizeAt + 4;
        if (dataAt + size > iptc.size())
            break;
        if (id == 0x0404)
            return iptc.substr(dataAt, size);
        at = dataAt + size + (size & 1);
    }
    return {};
}

struct IptcFields
{
    std::string title;
    std::string description;
};

IptcFields ReadIptc(std::string_view iptc)
{
    const std::string_view records = IimRecords(iptc);
    const auto byteAt = [&](std::uint64_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(records[at]));
    };
    std::optional<std::string_view> characterSet, objectName, caption;
    // Each record: 0x1C, the record and dataset numbers, the length in two
    // bytes or, with the top bit set, the number of bytes that hold it.
    for (std::uint64_t at = 0; at + 5 <= records.size() && records[at] == '\x1C';) {
        const std::uint64_t record = byteAt(at + 1);
        const std::uint64_t dataset = byteAt(at + 2);
        std::uint64_t length = byteAt(at + 3) << 8 | byteAt(at + 4);
        at += 5;
        if (length & 0x8000) {
            const std::uint64_t bytes = length & 0x7FFF;
            if (bytes == 0 || bytes > 4 || at + bytes > records.size())
                break;
            length = 0;
            for (std::uint64_t k = 0; k < bytes; ++k)
                length = length << 8 | byteAt(at + k);
            at += bytes;
        }
        if (length > records.size() - at)
            break;
        const std::string_view value = records.substr(at, length);
        at += length;
        if (record == 1 && dataset == 90 && !characterSet)
            characterSet = value;
        else if (record == 2 && dataset == 5 && !objectName)
            objectName = value;
        else if (record == 2 && dataset == 120 && !caption)
            caption = value;
    }
    const bool utf8 = characterSet == std::string_view("\x1B%G");
    const auto decode = [&](const std::optional<std::string_view>& value) {
        return !value ? std::string() : utf8 ? FromUtf8(*value) : FromUtf8OrLatin1(*value);
    };
    IptcFields fields;
    Offer(fields.title, decode(objectName));
    Offer(fields.description, decode(caption));
    return fields;
}

} // namespace

std::string CaptionFromMetadata(const PhotoMetadata& metadata)
{
    return metadata.description.empty() ? metadata.title : metadata.description;
}

PhotoMetadata ParsePhotoMetadata(std::string_view exif, std::string_view xmp, std::string_view iptc)
{
    PhotoMetadata metadata;
    metadata.readable = true;
    CXmpReader(metadata.title, metadata.description).Read(xmp);
    const IptcFields fromIptc = ReadIptc(iptc);
    Offer(metadata.title, fromIptc.title);
    Offer(metadata.description, fromIptc.description);
    ExifFields fromExif = ReadExif(exif);
    Offer(metadata.title, fromExif.title);
    Offer(metadata.description, fromExif.description);
    if (fromExif.taken)
        metadata.taken = std::move(*fromExif.taken);
    return metadata;
}
