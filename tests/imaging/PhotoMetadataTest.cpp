/*
 * Checks how captions, titles and dates are read out of pictures: each test writes files into a
 * temporary folder, reads them in one call and compares the results by index, since the answer for
 * a picture stands at the picture's own position. The base fixture starts libvips and holds the
 * folder; the one derived from it adds a parameter, so that the same test body runs once in the
 * calling process and once through worker processes. The tests change or inspect state that
 * belongs to the whole process, namely environment variables, the time zone, standard error, open
 * descriptors and child processes. They therefore rely on running one after another within a
 * process, and on each scope object restoring what it changed.
 */
#include "imaging/PhotoMetadata.h"

#include "imaging/Cores.h"
#include "imaging/MetadataWorkers.h"

#include "PhotoFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <vips/vips8>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Source = TakenDate::Source;
using namespace photo_fixtures;

// Gives a file a known time, so that a test can foretell the date taken from the file when the
// metadata holds none. Call it after the last write, which would set the time anew. The ASSERT
// returns from this helper alone; the calling test goes on, marked as failed.
void SetModified(const std::string& path, std::time_t seconds)
{
    // The first entry is the access time, the second the modification time, both on a whole
    // second.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// An environment variable set while this lives, then as it was; TZ is
// read again at once.
class VariableScope
{
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object. The value is
    // needed only during this call, because setenv copies it; a temporary string will do.
    VariableScope(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv runs, since the text getenv points to may change
        // or go once the variable is set.
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value, 1);
        ::tzset();
    }
    ~VariableScope()
    {
        // A variable that was not set before is removed again rather than left empty, as the two
        // can mean different things to whoever reads it.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
        ::tzset();
    }
    // A copy would restore the variable a second time, perhaps over a value set since.
    VariableScope(const VariableScope&) = delete;
    VariableScope& operator=(const VariableScope&) = delete;

private:
    const char* m_name;
    // Without a value when the variable was not set at all; an empty string means it was set to
    // nothing.
    std::optional<std::string> m_old;
};

class PhotoMetadataFiles : public ::testing::Test
{
protected:
    // Runs once for each suite built on this fixture, so one run of the program can start libvips
    // several times; libvips accepts repeated calls.
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("imaging_tests"), 0); }

    // GoogleTest builds a new fixture object for each test, so no test finds files that another
    // one wrote here.
    TempDir dir;
};

// The same in the calling process and in worker processes.
class PhotoMetadataReading : public PhotoMetadataFiles, public ::testing::WithParamInterface<MetadataReading>
{
protected:
    // Reads them the way the test is given, and checks that workers were
    // started when they should be.
    std::vector<PhotoMetadata> Read(const std::vector<std::string>& pictures, const ThumbnailProgress& progress = {},
                                    const std::atomic<bool>* cancel = nullptr)
    {
        unsigned started = 0;
        // Noted before the reading, because the progress callback may set the flag during it. A
        // run cancelled halfway must still have started a worker; one cancelled beforehand need
        // not have.
        const bool cancelledBefore = cancel && cancel->load();
        std::vector<PhotoMetadata> read = ReadPhotoMetadataBy(GetParam(), pictures, progress, cancel, &started);
        if (GetParam() == MetadataReading::workers && !cancelledBefore) {
            EXPECT_GE(started, 1u) << "no worker was started";
        } else if (GetParam() == MetadataReading::inProcess) {
            // Holds for a cancelled run too: reading in the process has no use for a worker.
            EXPECT_EQ(started, 0u);
        }
        return read;
    }
};

// Makes two tests of each TEST_P, and the lambda gives them names that end in InProcess or
// InWorkers in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Ways, PhotoMetadataReading,
                         ::testing::Values(MetadataReading::inProcess, MetadataReading::workers),
                         [](const auto& info) {
                             return info.param == MetadataReading::inProcess ? "InProcess" : "InWorkers";
                         });

// The descriptors open in the process pid ("self" for this one, less the
// one that lists them), by number.
std::vector<std::string> OpenDescriptors(const std::string& pid)
{
    // Stays empty when the folder cannot be opened, as when the process has ended meanwhile, so a
    // caller that loops over the result simply does nothing.
    std::vector<std::string> names;
    const std::string folder = "/proc/" + pid + "/fd";
    if (DIR* d = ::opendir(folder.c_str())) {
        // Listing the folder opens a descriptor of its own, which would show up in this process's
        // list. For another process the string is empty, which equals no entry's name.
        const std::string own = pid == "self" ? std::to_string(::dirfd(d)) : std::string();
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' && e->d_name != own)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    // Sorted as text, so "10" comes before "2". That is enough for comparing two lists, which is
    // what the order is for.
    std::sort(names.begin(), names.end());
    return names;
}

// The two constants are one moment written twice and must change together: midnight of that day is
// 1614816000, and 5 h 6 min 7 s add 18367.
constexpr std::time_t kFileTime = 1614834367; // 2021-03-04T05:06:07Z
const std::string kFileTimeText = "2021-03-04T05:06:07Z";

// EXIF tags.
constexpr std::uint16_t kDescription = 0x010E, kXpTitle = 0x9C9B, kXpComment = 0x9C9C, kOriginal = 0x9003,
                        kDigitized = 0x9004, kOriginalOffset = 0x9011, kDigitizedOffset = 0x9012,
                        kUserComment = 0x9286;

// Writes one file for each row, reads them all in a single call, then compares row by row. The
// rows that cannot be read stand in the same list as the good ones, so the test also shows that a
// bad file does not disturb its neighbours.
TEST_P(PhotoMetadataReading, EachSourceIsReadInItsEncodingAndOrder)
{
    enum class Kind {
        jpeg,
        jpegStrayBytes, // three bytes before libvips' own segments
        jpegCutShort,   // ends inside its EXIF segment
        png,
        text,
        missing,
    };
    struct Case
    {
        const char* name;
        Kind kind;
        // The raw blocks to put into the picture; an empty one stands for a picture without that
        // block.
        std::string exif, xmp, iptc;
        // The caption is what CaptionFromMetadata makes of the whole result, not a field that was
        // read. The row with stray bytes has a title alone and expects it as the caption too.
        std::string caption, title;
        std::string date;
        Source source;
        // Seconds since 1970 in UTC, worked out from the date text and its offset, or from the
        // local zone where the text has no offset.
        std::int64_t instant;
        // A part of the expected cause; empty means that the picture must be readable.
        std::string inCause; // when it cannot be read
    };
    // Two instants worked out: 10:00:00 at +02:00 is 08:00:00 UTC, giving 1714550400; 23:59:59
    // without an offset, five hours behind UTC, is 04:59:59 UTC on the next day, giving
    // 1704085199. Literals such as "\xA9" "e" are split because a hex escape would otherwise
    // swallow the e as a further digit. Strings with zero bytes inside are given their length, or
    // they would end at the first zero.
    const std::vector<Case> cases = {
        {"original date with its offset", Kind::jpeg,
         Tiff({}, {Ascii(kOriginal, "2024:05:01 10:00:00"), Ascii(kOriginalOffset, "+02:00"),
                   Ascii(kDigitized, "2024:05:01 10:00:05")}),
         "", "", "", "", "2024-05-01T10:00:00+02:00", Source::original, 1714550400, ""},
        {"original date without an offset is local time", Kind::jpeg,
         Tiff({}, {Ascii(kOriginal, "2023:12:31 23:59:59")}), "", "", "", "", "2023-12-31T23:59:59",
         Source::original, 1704085199, ""},
        {"blank original date gives way to the digitized one", Kind::jpeg,
         Tiff({}, {Ascii(kOriginal, "    :  :     :  :  "), Ascii(kDigitized, "2022:02:03 04:05:06"),
                   Ascii(kDigitizedOffset, "-05:30")}),
         "", "", "", "", "2022-02-03T04:05:06-05:30", Source::created, 1643880906, ""},
        {"zero and impossible dates give way to the file time", Kind::jpeg,
         Tiff({}, {Ascii(kOriginal, "0000:00:00 00:00:00"), Ascii(kDigitized, "2022:02:30 04:05:06")}), "", "",
         "", "", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"XMP: x-default among other languages, entities decoded", Kind::jpeg, "",
         Xmp(LangAlt("dc:title", {{"de", "Strand"}, {"x-default", "Beach &amp; dunes"}, {"fr", "Plage"}}) +
             LangAlt("dc:description", {{"fr", "Soleil"}, {"x-default", "Sun &lt;3&gt; &quot;&apos; &#233;t&#xE9;"}})),
         "", "Sun <3> \"' \xC3\xA9t\xC3\xA9", "Beach & dunes", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"XMP: Dublin Core under another prefix, plain text, first item without x-default", Kind::jpeg, "",
         Xmp("<d:title>\n   Evening\n\twalk  </d:title>"
             "<d:description><rdf:Alt><rdf:li xml:lang=\"en\">  </rdf:li><rdf:li xml:lang=\"en-GB\">Harbour"
             "</rdf:li></rdf:Alt></d:description>",
             "xmlns:dc=\"urn:elsewhere\" xmlns:d"),
         "", "Harbour", "Evening walk", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"IPTC marked UTF-8: a byte that is none is replaced, not read as Latin-1", Kind::jpeg, "", "",
         Photoshop(Iim({{1, 90, kUtf8Marker}, {2, 5, "Caf\xC3\xA9 \xE9"}, {2, 120, "Na\xC3\xAFve"}})),
         "Na\xC3\xAFve", "Caf\xC3\xA9 \xEF\xBF\xBD", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"IPTC unmarked: Latin-1 unless the bytes are UTF-8", Kind::jpeg, "", "",
         Photoshop(Iim({{2, 5, "Caf\xE9"}, {2, 120, "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e"}})),
         "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", "Caf\xC3\xA9", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"EXIF ImageDescription, Latin-1 from the camera", Kind::jpeg,
         Tiff({Ascii(kDescription, "Harbour at dawn, \xE9t\xE9")}, {}), "", "", "Harbour at dawn, \xC3\xA9t\xC3\xA9",
         "", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"XP fields in UCS-2: a surrogate pair decoded, a lone one replaced", Kind::jpeg,
         Tiff({WindowsText(kXpComment, u"Sunrise \U0001F305 over caf\u00E9"), WindowsText(kXpTitle, u"A\xD83Dz")},
              {}),
         "", "", "Sunrise \xF0\x9F\x8C\x85 over caf\xC3\xA9", "A\xEF\xBF\xBDz", kFileTimeText, Source::fileTime,
         kFileTime, ""},
        {"camera defaults and blanks give way to what someone wrote", Kind::jpeg,
         Tiff({Ascii(kDescription, "OLYMPUS DIGITAL CAMERA         "), WindowsText(kXpComment, u"?? ?"),
               WindowsText(kXpTitle, u"Digital Camera")},
              {Undefined(kUserComment, std::string("ASCII\0\0\0", 8) + "Picnic")}),
         Xmp(LangAlt("dc:description", {{"x-default", " \n\t "}})),
         Photoshop(Iim({{2, 5, "  "}, {2, 120, "sony dsc"}})), "Picnic", "", kFileTimeText, Source::fileTime,
         kFileTime, ""},
        {"XMP before IPTC before EXIF, each field on its own", Kind::jpeg,
         Tiff({Ascii(kDescription, "from EXIF"), WindowsText(kXpTitle, u"XP title")}, {}),
         Xmp(LangAlt("dc:description", {{"x-default", "from XMP"}})),
         Photoshop(Iim({{2, 5, "IPTC title"}, {2, 120, "from IPTC"}})), "from XMP", "IPTC title", kFileTimeText,
         Source::fileTime, kFileTime, ""},
        {"big-endian EXIF: the date and a UNICODE UserComment", Kind::jpeg,
         Tiff({}, {Ascii(kOriginal, "2019:07:14 14:00:00"), Ascii(kOriginalOffset, "+02:00"),
                   Undefined(kUserComment, std::string("UNICODE\0", 8) + Utf16Big(u"Gr\u00FC\u00DFe"))},
              true),
         "", "", "Gr\xC3\xBC\xC3\x9F" "e", "", "2019-07-14T14:00:00+02:00", Source::original, 1563105600, ""},
        {"JPEG with stray bytes between its segments, read by libvips", Kind::jpegStrayBytes,
         Tiff({}, {Ascii(kOriginal, "2024:05:01 10:00:00"), Ascii(kOriginalOffset, "+02:00")}),
         Xmp(LangAlt("dc:title", {{"x-default", "Stray"}})), "", "Stray", "Stray", "2024-05-01T10:00:00+02:00",
         Source::original, 1714550400, ""},
        {"JPEG cut short in its header", Kind::jpegCutShort, Tiff({Ascii(kDescription, "Never seen")}, {}), "", "",
         "", "", kFileTimeText, Source::fileTime, kFileTime, "damaged"},
        {"PNG: the blocks its loader reads", Kind::png, Tiff({Ascii(kDescription, "Boat")}, {}),
         Xmp(LangAlt("dc:title", {{"x-default", "PNG title"}})), "", "Boat", "PNG title", kFileTimeText,
         Source::fileTime, kFileTime, ""},
        {"no metadata at all", Kind::jpeg, "", "", "", "", "", kFileTimeText, Source::fileTime, kFileTime, ""},
        {"not a picture: the file time still places it", Kind::text, "", "", "", "", "", kFileTimeText,
         Source::fileTime, kFileTime, "not an image"},
        {"missing: nothing to place it by", Kind::missing, "", "", "", "", "", "", Source::none, 0,
         "No such file"},
    };

    // Five hours behind UTC, without summer time: a date without an
    // offset is taken there.
    const VariableScope fiveHoursWest("TZ", "EST5");
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The PNG and the text file get the ending .jpg as well, so the name does not tell the
        // format. The path is added before the missing row is skipped, which keeps pictures and
        // cases at the same index.
        pictures.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        if (c.kind == Kind::missing)
            continue;
        std::string bytes;
        switch (c.kind) {
        case Kind::jpeg: bytes = Jpeg(c.exif, c.xmp, c.iptc); break;
        case Kind::jpegStrayBytes: bytes = Jpeg(c.exif, c.xmp, c.iptc, std::string(3, '\0')); break;
        case Kind::jpegCutShort: bytes = Jpeg(c.exif, c.xmp, c.iptc).substr(0, 20); break;
        case Kind::png: bytes = Png(c.exif, c.xmp); break;
        case Kind::text: bytes = "not a picture\n"; break;
        case Kind::missing: break;
        }
        WriteFileBytes(pictures.back(), bytes);
        // Comes after the write, which sets the modification time itself.
        SetModified(pictures.back(), kFileTime);
    }
    // The image library's own lines stay out of the program's output.
    ::testing::internal::CaptureStderr();
    const std::vector<PhotoMetadata> read = Read(pictures);
    // Ends the capture begun just above and expects silence, even though some of the rows are
    // damaged, missing or no picture at all.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Stops the test on a wrong count, as the loop below indexes the results by case.
    ASSERT_EQ(read.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const PhotoMetadata& m = read[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m.readable, c.inCause.empty()) << m.cause;
        // An empty inCause is found in any string, so for readable rows this passes and the check
        // above it decides.
        EXPECT_NE(m.cause.find(c.inCause), std::string::npos) << m.cause;
        EXPECT_EQ(CaptionFromMetadata(m), c.caption);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.taken.text, c.date);
        EXPECT_EQ(m.taken.source, c.source);
        EXPECT_EQ(m.taken.instant, c.instant);
    }
}

// A packet that binds 80,000 namespace prefixes (1.8 MB) beside a title:
// read in moments, whatever becomes of the packet, and the EXIF beside it
// still read. A reader that looks up each prefix among all bound before
// it took seconds here, holding the document meanwhile.
TEST_F(PhotoMetadataFiles, APacketOfManyPrefixesIsReadInMoments)
{
    // Each prefix gets an address of its own, and no binding repeats another. With five-digit
    // numbers a binding is 23 characters, hence about 1.8 MB.
    std::string prefixes;
    for (int i = 0; i < 80000; ++i)
        prefixes += " xmlns:p" + std::to_string(i) + "=\"u:" + std::to_string(i) + "\"";
    const std::string picture = dir / "prefixes.png";
    // The packet uncompressed in iTXt, as XMP is written to PNG, after the
    // header chunk of a PNG that carries the EXIF alone.
    const std::string exif =
        Tiff({Ascii(kDescription, "Boat")}, {Ascii(kOriginal, "2024:05:01 10:00:00"), Ascii(kOriginalOffset, "+02:00")});
    // libvips may share the result of an operation through its cache, so the EXIF is attached to a
    // copy.
    vips::VImage image = vips::VImage::black(8, 8).copy();
    vips_image_set_blob_copy(image.get_image(), "exif-data", exif.data(), exif.size());
    // The buffer is allocated by libvips and belongs to the caller: its bytes are copied into the
    // string before g_free releases it.
    void* buffer = nullptr;
    std::size_t size = 0;
    image.write_to_buffer(".png", &buffer, &size);
    std::string png(static_cast<const char*>(buffer), size);
    g_free(buffer);
    // The chunk's type and data in one string. The 26 bytes are the type (4), the keyword (17) and
    // five zeros: the end of the keyword, the compression flag and method, and the ends of an
    // empty language and an empty translated keyword. The length is spelled out because the
    // literal would otherwise end at the first zero.
    const std::string typed = std::string("iTXtXML:com.adobe.xmp\0\0\0\0\0", 26) +
                              Xmp(LangAlt("dc:title", {{"x-default", "Many"}}), prefixes + " xmlns:dc");
    // PNG stores its numbers with the highest byte first: 13 becomes 00 00 00 0D.
    const auto bigEndian = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The signature (8), then the header chunk's length (4), type (4), data (13) and checksum (4):
    // 33 bytes. The header chunk must stay the first, so the new one goes in right behind it.
    const std::size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    // The length counts the data without the 4 bytes of the type, while the checksum covers type
    // and data but not the length. With either one wrong, a PNG reader could refuse the chunk.
    png.insert(afterHeader, bigEndian(static_cast<std::uint32_t>(typed.size() - 4)) + typed +
                                bigEndian(static_cast<std::uint32_t>(
                                    crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                          static_cast<uInt>(typed.size())))));
    WriteFileBytes(picture, png);

    // The steady clock does not jump when the system time is set, and only the reading is timed,
    // not the building of the file.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<PhotoMetadata> read = ReadPhotoMetadata({picture});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(read.size(), 1u);
    const PhotoMetadata& m = read[0];
    EXPECT_TRUE(m.readable) << m.cause;
    EXPECT_EQ(m.description, "Boat");
    EXPECT_EQ(m.taken.text, "2024-05-01T10:00:00+02:00");
    // Exiv2 refuses a packet of so many; one read whole gives its title.
    EXPECT_TRUE(m.title.empty() || m.title == "Many") << m.title;
    // A tenth of a second here, where the quadratic reader took four.
    EXPECT_LT(seconds, 1.0);
}

// Runs the same pictures through three cases and checks both sides of the contract: the counts
// told to the callback, and the state of each picture afterwards. With 8 usable cores there are 16
// * 8 + 24 = 152 pictures.
TEST_P(PhotoMetadataReading, ProgressTellsEachPictureAndCancelLeavesTheRestUnread)
{
    // More pictures than are queued at once, on one thread or on all.
    const std::size_t total = 16 * UsableCores() + 24;
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < total; ++i) {
        pictures.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        WriteFileBytes(pictures.back(), Jpeg(Tiff({Ascii(kDescription, "Picture " + std::to_string(i))}, {}), "", ""));
    }

    struct Case
    {
        const char* what;
        bool cancelFirst;
        bool cancelAtFirstProgress;
        // On the calling thread alone the pictures are read as they are
        // queued, so the first progress comes after a known few.
        bool oneThread;
    };
    for (const Case& c : {Case{"not cancelled", false, false, false},
                          Case{"cancelled before the start", true, false, false},
                          Case{"cancelled at the first progress", false, true, true}}) {
        SCOPED_TRACE(c.what);
        // Filled only for the case that needs one thread and destroyed at the end of each turn, so
        // the next case sees the variable as it was. It is built in place because a VariableScope
        // cannot be copied.
        std::optional<VariableScope> threads;
        if (c.oneThread)
            threads.emplace("LUMIGROVE_THREADS", "1");
        std::atomic<bool> cancel = c.cancelFirst;
        // Needs no lock, since the callback is expected on the calling thread; the first check
        // inside it verifies just that.
        std::vector<int> counts;
        const std::thread::id caller = std::this_thread::get_id();
        const std::vector<PhotoMetadata> read = Read(
            pictures,
            [&](int done, int of) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(of, static_cast<int>(total));
                counts.push_back(done);
                // The flag is set from inside the callback, while the reading is under way, so
                // pictures already read must keep their results.
                if (c.cancelAtFirstProgress)
                    cancel = true;
            },
            &cancel);
        // A cancelled run still returns an entry for each picture, which is what lets the loop
        // below use the index.
        ASSERT_EQ(read.size(), total);
        std::size_t readable = 0;
        for (std::size_t i = 0; i < total; ++i) {
            if (read[i].readable) {
                ++readable;
                EXPECT_EQ(read[i].description, "Picture " + std::to_string(i));
            } else {
                // A picture left unread by a cancel says so in its cause and has no date at all,
                // not even the file time.
                EXPECT_NE(read[i].cause.find("cancelled"), std::string::npos) << read[i].cause;
                EXPECT_EQ(read[i].taken.source, Source::none);
            }
        }
        // The counts must be 1, 2, 3 and so on up to the number of readable pictures. That rules
        // out a count skipped, repeated or out of order, and progress told for a picture left
        // unread.
        std::vector<int> expected(readable);
        for (std::size_t k = 0; k < readable; ++k)
            expected[k] = static_cast<int>(k + 1);
        EXPECT_EQ(counts, expected);
        if (c.cancelFirst)
            EXPECT_EQ(readable, 0u);
        else if (c.cancelAtFirstProgress)
            EXPECT_TRUE(readable >= 1 && readable < total) << readable;
        else
            EXPECT_EQ(readable, total);
    }
}

// A worker that ends on a picture (as a file that crashes the reader
// would end it) costs that picture alone: it is told unread, keeping its
// file time, every other picture is read by the workers that follow, and
// none of them is left running or unwaited for. A worker holds its two
// pipes and nothing else of the program's, not even what was opened
// without O_CLOEXEC.
TEST_F(PhotoMetadataFiles, AWorkerThatEndsCostsThePictureItWasOnAlone)
{
    // The fatal picture lies well inside the list, so there are pictures both before and after it
    // that must come through.
    constexpr std::size_t kTotal = 90, kFatal = 37;
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < kTotal; ++i) {
        pictures.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        WriteFileBytes(pictures.back(), Jpeg(Tiff({Ascii(kDescription, "Picture " + std::to_string(i))}, {}), "", ""));
        SetModified(pictures.back(), kFileTime);
    }
    // Taken before the stray file is opened; that file is closed again before the second listing,
    // so any difference at the end comes from the reading.
    const std::vector<std::string> before = OpenDescriptors("self");
    const std::string strayFile = dir / "stray.txt";
    WriteFileBytes(strayFile, "open in the program");
    const int stray = ::open(strayFile.c_str(), O_RDONLY); // no O_CLOEXEC
    ASSERT_GE(stray, 0);
    const VariableScope endOn(image_worker::kEndOnVariable, ("p" + std::to_string(kFatal) + ".jpg").c_str());
    // Counts sightings, not separate workers: one that lives through several progress calls is
    // counted at each of them.
    std::size_t workersSeen = 0;
    unsigned started = 0;
    const std::vector<PhotoMetadata> read = ReadPhotoMetadataBy(
        MetadataReading::workers, pictures,
        [&](int, int) {
            // The workers are children of the calling thread: each holds its
            // two pipes and the bit bucket for its errors; what else it holds
            // it opened itself (what it reads, the libraries it loads, the
            // sanitizers' own files), never a pipe or file of the program's.
            std::ifstream children("/proc/self/task/" + std::to_string(::gettid()) + "/children");
            for (std::string pid; children >> pid;) {
                for (const std::string& fd : OpenDescriptors(pid)) {
                    // readlink does not end its text with a zero; the array starts out zeroed and
                    // its last byte is held back, so the text is ended whatever its length.
                    char target[4096] = {};
                    const std::string link = "/proc/" + pid + "/fd/" + fd;
                    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0)
                        continue; // closed meanwhile
                    const std::string held = target;
                    SCOPED_TRACE(link + " -> " + held);
                    // The worker's standard input and output are its two pipes. A pipe under any
                    // higher number fails the check further down.
                    if (fd == "0" || fd == "1") {
                        EXPECT_TRUE(held.starts_with("pipe:"));
                    } else if (fd == "2") {
                        EXPECT_EQ(held, "/dev/null");
                    } else {
                        EXPECT_NE(held, strayFile);
                        EXPECT_FALSE(held.starts_with("pipe:") || held.starts_with("socket:"));
                    }
                }
                ++workersSeen;
            }
        },
        nullptr, &started);
    ::close(stray);

    ASSERT_EQ(read.size(), kTotal);
    for (std::size_t i = 0; i < kTotal; ++i) {
        SCOPED_TRACE(pictures[i]);
        // The picture that ended the worker is unread yet keeps its file time, unlike a cancelled
        // one, which has no date.
        if (i == kFatal) {
            EXPECT_FALSE(read[i].readable);
            EXPECT_EQ(read[i].cause, kReaderStoppedOnIt);
            EXPECT_EQ(read[i].taken.source, Source::fileTime);
            EXPECT_EQ(read[i].taken.instant, kFileTime);
        } else {
            EXPECT_TRUE(read[i].readable) << read[i].cause;
            EXPECT_EQ(read[i].description, "Picture " + std::to_string(i));
        }
    }
    // The one it ended on, and the one that ended on it again alone.
    EXPECT_GE(started, 2u);
    // The descriptor checks sit inside the loop over the children; had no worker been seen there,
    // they would have passed without checking anything.
    EXPECT_GT(workersSeen, 0u);
    std::vector<std::string> after = OpenDescriptors("self");
    EXPECT_EQ(after, before);
    int status = 0;
    // With WNOHANG a result of 0 would mean a child still running, and a process number one that
    // had ended but was not waited for. Only -1 with ECHILD says that no child is left, which also
    // requires that this process has none from elsewhere.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a worker was left";
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
