/*
 * Pins down the document's file format byte by byte: what a save writes, which variants still
 * open, and which damaged or oversized files are refused with which message. The tests join small
 * pieces (PageRecord, PictureRecord, Hex) into a file image and compare the outcome with a table.
 * OpenBytes answers with a bool and leaves its messages in RecordingUi, while LoadInto lets the
 * exception out so that its cause can be checked. RecordingUi and FileCallLog are not passed to
 * the document, so they must be in scope before the call they observe.
 */
#include "AllocationProbe.h"
#include "DocFixtures.h"
#include "framework/Exceptions.h"
#include "FaultPlan.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Each zero is the length byte of one empty string. The count constructor matters: a std::string
// built from a plain literal of zeros would end at the first one.
const std::string kEmptyPage = std::string(8, '\0'); // eight empty strings

TEST(FileFormatTest, ExampleSavesAsExactlyItsBytes)
{
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    FillExample(doc);
    EXPECT_EQ(SaveToBytes(doc, dir), Example114());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(ui.messages.empty());
}

// The 25 bytes are 15 + 8 + 2. The page record has a 2-byte tag, a 2-byte schema, a 2-byte name
// length and the 9 letters of CPageInfo; eight empty strings and a zero picture count follow.
TEST(FileFormatTest, NewDocumentSavesAs25Bytes)
{
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(SaveToBytes(doc, dir), PageRecord() + kEmptyPage + Hex("00 00"));
    EXPECT_EQ(PageRecord().size() + kEmptyPage.size() + 2, 25u);
}

struct OpenCase
{
    const char* name;
    std::string bytes;
    DocContents expected;
};

TEST(FileFormatTest, FilesThatOpen)
{
    const DocContents empty;
    DocContents schema5 = ExampleContents();
    const std::string example = Example114();
    // The splices rely on fixed offsets. substr(15) drops the example's own page record so that
    // one with schema 5 can replace it. The first picture record starts at 0x43 with its tag, so
    // 0x45 and 0x46 hold its schema, and the name length follows at 0x47. In the 16-bit form, FF
    // FE FF is the marker and 02 counts characters, not bytes.
    const OpenCase cases[] = {
        { "the example", example, ExampleContents() },
        { "bytes after the last picture", example + "trailing garbage" + Hex("FF FF 00"), ExampleContents() },
        { "schema 0 (21 bytes)", Hex("FF FF 00 00 09 00 43 50 61 67 65 49 6E 66 6F 00 00 00 00 00 00"), empty },
        { "schema 1 (24 bytes)", PageRecord(1) + std::string(7, '\0') + Hex("00 00"), empty },
        { "schema 5 reads as schema 2", PageRecord(5) + example.substr(15), ExampleContents() },
        { "picture record of another schema", example.substr(0, 0x45) + Hex("07 00") + example.substr(0x47),
          ExampleContents() },
        { "the 16-bit string form", PageRecord() + Hex("FF FE FF 02 41 00 42 00") + std::string(7, '\0') + Hex("00 00"),
          { { "AB" } } },
        { "a zero byte inside a string", PageRecord() + Hex("03 61 00 62") + std::string(7, '\0') + Hex("00 00"),
          { { "a" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingUi ui;
        CLumigroveDoc doc;
        EXPECT_TRUE(OpenBytes(doc, dir, c.bytes));
        EXPECT_EQ(ContentsOf(doc), c.expected);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(ui.messages.empty());
    }
}

struct SchemaCase
{
    const char* name;
    std::uint16_t schema;
    std::string strings; // the page strings the file holds
    DocContents expected;
};

TEST(FileFormatTest, SchemaDecidesWhichPageStringsAreRead)
{
    // Read into a document that already has every field set, to tell the
    // fields a schema sets empty from those it leaves alone.
    const auto s = [](const std::string& text) { return std::string(1, char(text.size())) + text; };
    // s() writes a one-byte length before the text, which is right only for texts shorter than 255
    // bytes, as 0xFF announces a longer length field.
    const std::string four = s("h") + s("c") + s("t") + s("i");
    const std::string seven = four + s("L") + s("R") + s("H");
    const SchemaCase cases[] = {
        { "schema 0 empties the icons, keeps the big page", 0, four, { { "h", "c", "t", "i", "", "", "", "old big" } } },
        { "schema 1 reads the icons, keeps the big page", 1, seven, { { "h", "c", "t", "i", "L", "R", "H", "old big" } } },
        { "schema 2 reads all eight", 2, seven + s("B"), { { "h", "c", "t", "i", "L", "R", "H", "B" } } },
        { "schema 0xFFFF reads all eight", 0xFFFF, seven + s("B"), { { "h", "c", "t", "i", "L", "R", "H", "B" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CLumigroveDoc doc;
        // These old values must differ from everything in the file. Under schema 0 the icons must
        // turn from "old left" and the like to empty, while "old big" has to survive; in a fresh
        // document both results would be empty strings and look the same.
        doc.SetHtmlFile("old html");
        doc.SetIcons("old left", "old right", "old home");
        doc.SetBigHtmlFile("old big");
        LoadInto(doc, dir, PageRecord(c.schema) + c.strings + Hex("00 00"));
        EXPECT_EQ(ContentsOf(doc), c.expected);
    }
}

struct FailureCase
{
    const char* name;
    std::string bytes;
    const char* message;
};

constexpr const char* kUnexpected = "Unexpected file format.";
constexpr const char* kFailedToOpen = "Failed to open document.";

// Runs one case through the whole open and expects exactly one message. The ASSERT guards
// messages[0] below it; when it fails it returns from this helper only, so the caller's loop still
// tries the remaining cases.
void ExpectOpenFails(const FailureCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordingUi ui;
    CLumigroveDoc doc;
    EXPECT_FALSE(OpenBytes(doc, dir, c.bytes));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, c.message);
    EXPECT_EQ(EffectiveIcon(ui.messages[0].type), MB_ICONEXCLAMATION);
}

TEST(FileFormatTest, DamagedFilesFailWithTheirMessage)
{
    const std::string page = PageRecord() + kEmptyPage;
    // The two qword cases differ by one but fail at different points. FF, FF FF and FF FF FF FF
    // step up through the shorter length fields to an 8-byte one. There 0x80000000 is refused as a
    // length, with its own message, while 0x7FFFFFFF is accepted and the read then runs into the
    // end of the file.
    const FailureCase cases[] = {
        { "first two bytes 00 00", Hex("00 00") + kEmptyPage + Hex("00 00"), kUnexpected },
        { "first tag a class index", Hex("01 80") + kEmptyPage + Hex("00 00"), kUnexpected },
        { "first class record names CPictureInfo", PictureRecord() + kEmptyPage + Hex("00 00"), kUnexpected },
        { "unknown class", Hex("FF FF 02 00 09 00") + "CPageInfX" + kEmptyPage + Hex("00 00"), kUnexpected },
        { "class name of 64 bytes", Hex("FF FF 02 00 40 00") + std::string(64, 'C') + kEmptyPage, kUnexpected },
        { "class name cut short", Hex("FF FF 02 00 09 00") + "CPage", kUnexpected },
        { "ends inside the third page string", PageRecord() + Hex("00 00 05") + "Tr", kUnexpected },
        { "ends before the count", page + Hex("02"), kUnexpected },
        { "fewer pictures than counted", page + Hex("02 00") + PictureRecord() + Hex("01 61 00"), kUnexpected },
        { "picture class index never given", page + Hex("01 00 05 80 00 00"), kUnexpected },
        { "qword length above 0x7FFFFFFF", PageRecord() + Hex("FF FF FF FF FF FF FF") + LeQWord(0x80000000u) + kEmptyPage,
          kFailedToOpen },
        { "qword length within the limit, past the end",
          PageRecord() + Hex("FF FF FF FF FF FF FF") + LeQWord(0x7FFFFFFF) + kEmptyPage, kUnexpected },
    };
    for (const auto& c : cases)
        ExpectOpenFails(c);
}

TEST(FileFormatTest, ArrayElementsThatAreNotNewPicturesAreRefused)
{
    // Indexes: CPageInfo 1, CPictureInfo 2, the first picture 3.
    const std::string onePicture = PageRecord() + kEmptyPage + Hex("02 00") + PictureRecord() + Hex("01 61 00");
    const std::string countOne = PageRecord() + kEmptyPage + Hex("01 00");
    // An element starts with a 16-bit tag: 00 00 is null, a set high bit (02 80 is 0x8002) gives a
    // class index, and FF 7F announces a 32-bit value. Where a picture's strings would come next,
    // the bytes are supplied, as 01 62 00 for path "b" and an empty caption. The refusal therefore
    // has to come from the tag and not from a file that is too short.
    const FailureCase cases[] = {
        { "null reference first", countOne + Hex("00 00"), kUnexpected },
        { "null reference after a picture", onePicture + Hex("00 00"), kUnexpected },
        { "reference to the earlier picture", onePicture + Hex("03 00"), kUnexpected },
        { "reference to the picture class record", onePicture + Hex("02 00 01 62 00"), kUnexpected },
        { "long-form reference to the earlier picture", onePicture + Hex("FF 7F 03 00 00 00"), kUnexpected },
        { "class index naming the earlier picture", onePicture + Hex("03 80 01 62 00"), kUnexpected },
        { "class index 0x8001 (CPageInfo)", onePicture + Hex("01 80") + kEmptyPage + Hex("00 00"), kUnexpected },
        { "class index 0x8001 first", countOne + Hex("01 80") + kEmptyPage + Hex("00 00"), kUnexpected },
        { "CPageInfo class record inside the array", countOne + PageRecord() + kEmptyPage + Hex("00 00"), kUnexpected },
    };
    for (const auto& c : cases)
        ExpectOpenFails(c);
}

TEST(FileFormatTest, EveryTruncationOfTheExampleFails)
{
    // The example ends with the length byte of the last caption, so no
    // prefix of it is a whole document: each one fails. A prefix that cuts a
    // class name is a bad class, every other one an end of file; the user
    // reads the same words for both.
    const std::string example = Example114();
    for (std::size_t length = 1; length < example.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string prefix = example.substr(0, length);
        ExpectOpenFails({ "prefix", prefix, kUnexpected });

        // The page class name fills offsets 6 to 14 and the picture class name 0x49 to 0x54. A
        // prefix of 6 bytes has the name's length but none of its letters, so it already counts as
        // a cut name; one of 15 bytes has the whole name and fails later, at the first string.
        const bool cutsClassName = (length >= 6 && length < 15) || (length >= 0x49 && length < 0x55);
        TempDir dir;
        CLumigroveDoc doc;
        // Only CArchiveException is caught. Any other exception type leaves the loop and fails the
        // test.
        try {
            LoadInto(doc, dir, prefix);
            ADD_FAILURE() << "prefix read as a document";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, cutsClassName ? CArchiveException::badClass : CArchiveException::endOfFile);
        }
    }
}

struct UntrustedCase
{
    const char* name;
    std::string bytes;
    const char* message;
};

// Lengths and counts that claim gigabytes from files of a few dozen bytes
// end with the format's error, having read the file once, held little
// memory, and taken no time to speak of: anything that followed a claim
// would allocate gigabytes or loop billions of times.
TEST(FileFormatTest, HugeLengthsAndCountsInSmallFilesEndInBoundedTimeAndMemory)
{
    const std::string page = PageRecord() + kEmptyPage;
    // The count FF FF 00 28 6B EE is the escape 0xFFFF followed by 0xEE6B2800, which is
    // 4,000,000,000. The 0x7FFFFFFF limit shows only in the 8-byte length form: 0xFFFFFFFE in the
    // 4-byte form still ends with the unexpected-format message.
    const UntrustedCase cases[] = {
        { "4 billion pictures", page + Hex("FF FF 00 28 6B EE"), kUnexpected },
        { "4 billion pictures, one present", page + Hex("FF FF 00 28 6B EE") + PictureRecord() + Hex("01 61 00"),
          kUnexpected },
        { "4 billion pictures, each a repeated tag", page + Hex("FF FF FF FF FF FF") + PictureRecord() + Hex("00 00") +
                                                         Hex("02 80 00 00 02 80 00 00"),
          kUnexpected },
        { "string of 0xFFFFFFFE bytes", PageRecord() + Hex("FF FF FF FE FF FF FF") + kEmptyPage, kUnexpected },
        { "16-bit string of 0xFFFFFFFE characters", PageRecord() + Hex("FF FE FF FF FF FF FE FF FF FF") + kEmptyPage,
          kUnexpected },
        { "caption of 0x7FFFFFFF bytes", page + Hex("01 00") + PictureRecord() + Hex("00 FF FF FF FF FF FF FF") +
                                             LeQWord(0x7FFFFFFF),
          kUnexpected },
        { "16-bit caption of 0x7FFFFFFF characters", page + Hex("01 00") + PictureRecord() +
                                                         Hex("00 FF FE FF FF FF FF FF FF FF FF") + LeQWord(0x7FFFFFFF),
          kUnexpected },
        { "string of 0x80000000 bytes", PageRecord() + Hex("FF FF FF FF FF FF FF") + LeQWord(0x80000000),
          kFailedToOpen },
        { "string of 2^64 - 1 bytes", PageRecord() + Hex("FF FF FF FF FF FF FF") + LeQWord(~0ull), kFailedToOpen },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps later additions to the table honest: the bounds below mean something only while
        // the file is tiny beside what it claims. The longest case now has 62 bytes.
        ASSERT_LT(c.bytes.size(), 64u);
        TempDir dir;
        RecordingUi ui;
        CLumigroveDoc doc;
        bool opened;
        int reads;
        // No ASSERT may stand between Start and Stop, as its early return would leave the probe
        // running. The expectations come after Stop so that their own allocations are not
        // measured.
        allocation_probe::Start();
        const auto start = std::chrono::steady_clock::now();
        {
            FileCallLog log;
            opened = OpenBytes(doc, dir, c.bytes);
            // The count has to be copied out here, because the log ends with this block.
            reads = log.Count(CFile::Op::read);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const allocation_probe::Usage usage = allocation_probe::Stop();
        EXPECT_FALSE(opened);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_LE(reads, 2); // one buffer, then the end of the file
        // Nothing is sized by the claim: far below what any claim asks for.
        EXPECT_LT(usage.largest, 256u * 1024u);
        EXPECT_LT(usage.peak, 1024u * 1024u);
        EXPECT_LT(elapsed, std::chrono::seconds(2));
        // c must stay a reference into cases: the pointer difference gives the index that keeps
        // each property name distinct, and a copy would make it meaningless.
        RecordProperty(std::string("peak_bytes_") + std::to_string(&c - cases), static_cast<int>(usage.peak));
    }
}

struct CountCase
{
    int pictures;
    const char* countBytes;
};

TEST(FileFormatTest, PictureCountTakesTheLongFormFrom65535)
{
    // 65534 is the last count that fits the 2-byte field, since 0xFFFF there is the escape to a
    // 4-byte count. So 65535 is written as FF FF and then FF FF 00 00.
    const CountCase cases[] = { { 65534, "FE FF" }, { 65535, "FF FF FF FF 00 00" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pictures);
        TempDir dir;
        RecordingUi ui;
        CLumigroveDoc doc;
        std::size_t pathBytes = 0;
        for (int i = 0; i < c.pictures; ++i) {
            const std::string path = std::to_string(i);
            pathBytes += path.size();
            doc.AddPicture(path);
        }
        const std::string bytes = SaveToBytes(doc, dir);
        const std::string count = Hex(c.countBytes);
        // The count starts at 23, after the 15-byte page record and eight empty strings.
        EXPECT_EQ(bytes.substr(23, count.size()), count);
        // Class record once, then the short class index before every later
        // picture; each picture has a one-byte path length and an empty caption.
        const std::size_t record = PictureRecord().size(); // 18 bytes
        // For 65534 pictures this is 23 + 2 + 18 + 131066 + 131068 + 316560 = 578737 bytes. The
        // class index stays 2 however many pictures follow, so its tag never outgrows two bytes,
        // and paths of at most five digits keep their one-byte length.
        EXPECT_EQ(bytes.size(),
                  23 + count.size() + record + 2 * std::size_t(c.pictures - 1) + 2 * std::size_t(c.pictures) + pathBytes);
        EXPECT_EQ(bytes.substr(23 + count.size(), record), PictureRecord());

        CLumigroveDoc reopened;
        ASSERT_TRUE(OpenBytes(reopened, dir, bytes));
        // Must be an ASSERT, as the last picture is looked up by this count below.
        ASSERT_EQ(reopened.GetPictureCount(), c.pictures);
        EXPECT_EQ(reopened.GetPictureFileName(0), "0");
        EXPECT_EQ(reopened.GetPictureFileName(c.pictures - 1), std::to_string(c.pictures - 1));
    }
}

} // namespace
