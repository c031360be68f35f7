#include "imaging/PhotoMetadata.h"

#include "framework/Mbcs.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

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

// ------------------------------------------------------------------ fields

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

// A property's words: its x-default item, else its first that says
// something.
std::string FromItems(const MetadataFields::Items& items)
{
    for (const auto& [language, text] : items)
        if (SameLettersIgnoringCase(language, "x-default"))
            if (std::string chosen = Tidy(FromUtf8(text)); !chosen.empty())
                return chosen;
    for (const auto& item : items)
        if (std::string chosen = Tidy(FromUtf8(item.second)); !chosen.empty())
            return chosen;
    return {};
}

} // namespace

std::string CaptionFromMetadata(const PhotoMetadata& metadata)
{
    return metadata.description.empty() ? metadata.title : metadata.description;
}

PhotoMetadata PhotoMetadataFromFields(const MetadataFields& fields)
{
    PhotoMetadata metadata;
    metadata.readable = true;
    Offer(metadata.title, FromItems(fields.xmpTitle));
    Offer(metadata.description, FromItems(fields.xmpDescription));

    const bool utf8 = fields.iptcCharacterSet == "\x1B%G";
    const auto iptc = [&](const std::string& value) { return utf8 ? FromUtf8(value) : FromUtf8OrLatin1(value); };
    Offer(metadata.title, iptc(fields.iptcObjectName));
    Offer(metadata.description, iptc(fields.iptcCaption));

    // Windows' own fields, UTF-16LE whatever the byte order of the rest.
    Offer(metadata.title, FromUtf16Bytes(fields.xpTitle, false));
    Offer(metadata.description, FromUtf8OrLatin1(UpToNul(fields.imageDescription)));
    Offer(metadata.description, FromUtf16Bytes(fields.xpComment, false));
    Offer(metadata.description, UserCommentText(fields.userComment, fields.exifBigEndian));

    std::optional<TakenDate> taken =
        TakenFrom(fields.dateTimeOriginal, fields.offsetTimeOriginal, TakenDate::Source::original);
    if (!taken)
        taken = TakenFrom(fields.dateTimeDigitized, fields.offsetTimeDigitized, TakenDate::Source::created);
    if (taken)
        metadata.taken = std::move(*taken);
    return metadata;
}
