/*
 * Checks the archive byte by byte: what it writes is compared with hex tables, and hand-made bytes
 * are read back for the value or the error cause they must give. The fixture passes each test body
 * through a real temporary file: Store() returns the bytes written, Load() reads given bytes, and
 * LoadError() turns an archive exception into its cause. Class records and objects share one
 * numbering that starts at 1, so what a tag means depends on everything stored before it. Alpha
 * stores no content and Beta a single string, which keeps the expected sizes easy to work out.
 */
#include "framework/Archive.h"
#include "Bytes.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Two serialisable classes of the tests' own, so that the archive is tested
// without the document's records.
class CArchiveTestAlpha : public CObject
{
    // There is no Serialize() override, so a stored Alpha adds nothing beyond its tag or class
    // record. The size sum in the test of long-form indexes relies on this.
    DECLARE_SERIAL(CArchiveTestAlpha)
};
IMPLEMENT_SERIAL(CArchiveTestAlpha, 1)

class CArchiveTestBeta : public CObject
{
    DECLARE_SERIAL(CArchiveTestBeta)
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar.WriteString(m_text);
        else
            m_text = ar.ReadString();
    }
    std::string m_text;
};
// The flag does not reach the file: a Beta record starts FF FF 03 00, with the plain schema 3. It
// allows records of another schema to be read, which ObjectsMustBeNewWhenRead needs for its
// records with schema 0.
IMPLEMENT_SERIAL(CArchiveTestBeta, VERSIONABLE_SCHEMA | 3)

namespace {

constexpr std::size_t kDefaultBuffer = 64 * 1024;

class ArchiveTest : public ::testing::Test
{
protected:
    // The archive is closed first so that its buffered bytes reach the file, and the inner block
    // ends its life while the file object still exists. The bytes are read back only once the file
    // is closed too.
    std::string Store(const std::function<void(CArchive&)>& body, std::size_t bufferSize = kDefaultBuffer)
    {
        CFile file(m_path, CFile::modeCreate | CFile::modeWrite);
        {
            CArchive ar(&file, CArchive::store, bufferSize);
            body(ar);
            ar.Close();
        }
        file.Close();
        return ReadFileBytes(m_path);
    }

    void Load(const std::string& bytes, const std::function<void(CArchive&)>& body,
              std::size_t bufferSize = kDefaultBuffer)
    {
        WriteFileBytes(m_path, bytes);
        CFile file(m_path, CFile::modeRead);
        // Declared after the file and so destroyed before it, also when the body throws.
        CArchive ar(&file, CArchive::load, bufferSize);
        body(ar);
    }

    // The cause of the archive error the body raises, or none.
    CArchiveException::Cause LoadError(const std::string& bytes, const std::function<void(CArchive&)>& body)
    {
        // Only CArchiveException is turned into a cause; any other exception passes through and
        // fails the test. A result of none means that the body ran to its end.
        try {
            Load(bytes, body);
        } catch (const CArchiveException& e) {
            return e.m_cause;
        }
        return CArchiveException::none;
    }

    // Must stay above m_path: members are initialised in the order of declaration, and m_path is
    // built from this folder.
    TempDir m_dir;
    std::string m_path = m_dir / "archive.bin";
};

struct PrefixCase
{
    std::size_t length;
    const char* prefix;
};

// A length up to 254 is one byte. From 255 an FF is followed by a word, so 255 gives FF FF 00. The
// word FFFE is the marker of wide strings, so 65534 cannot use it and goes on to FF, FF FF and a
// double word; 70000 is 0x11170 and ends in 70 11 01 00.
TEST_F(ArchiveTest, StringLengthPrefixAtEachBoundaryBothWays)
{
    const PrefixCase cases[] = {
        { 0, "00" },
        { 254, "FE" },
        { 255, "FF FF 00" },
        { 65533, "FF FD FF" },
        { 65534, "FF FF FF FE FF 00 00" },
        { 70000, "FF FF FF 70 11 01 00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        // A different last byte shows up a text that is cut short or shifted, which equal bytes
        // could hide. back() on an empty string is undefined, hence the test.
        if (!text.empty())
            text.back() = 'y';
        const std::string bytes = Store([&](CArchive& ar) { ar.WriteString(text); });
        EXPECT_EQ(bytes, Hex(c.prefix) + text);

        Load(bytes + Hex("01 7A"), [&](CArchive& ar) {
            EXPECT_EQ(ar.ReadString(), text);
            EXPECT_EQ(ar.ReadString(), "z"); // the prefix consumed exactly its bytes
            EXPECT_EQ(ar.BytesRemaining(), 0u);
        });
    }
}

// An all-ones value at each step sends the reader to the next wider length: one byte, then a word,
// then a double word, seven FF in all, and then eight bytes holding the length 3.
TEST_F(ArchiveTest, QWordLengthFormIsReadUpToTheLimit)
{
    // The writer never needs this form below 4 GiB; a reader meets it anyway.
    Load(Hex("FF FF FF FF FF FF FF") + LeQWord(3) + "abc", [](CArchive& ar) { EXPECT_EQ(ar.ReadString(), "abc"); });
}

struct ReadStringCase
{
    const char* name;
    std::string bytes;
    std::string expected;
};

// The marker FF FE FF is followed by a fresh length that counts 16-bit units and widens in the
// same steps as an 8-bit one. Wide text comes out as UTF-8, so the unit 20AC gives E2 82 AC, the
// pair D83D DE00 gives one four-byte character, and a surrogate without its partner gives "?".
// Bytes of the 8-bit form are passed on unconverted.
TEST_F(ArchiveTest, ReadStringDecodesEightAndSixteenBitForms)
{
    const ReadStringCase cases[] = {
        { "wide AB", Hex("FF FE FF 02 41 00 42 00"), "AB" },
        { "wide empty", Hex("FF FE FF 00"), "" },
        { "wide word length", Hex("FF FE FF FF 02 00 41 00 42 00"), "AB" },
        { "wide dword length", Hex("FF FE FF FF FF FF 02 00 00 00 41 00 42 00"), "AB" },
        { "wide non-ASCII", Hex("FF FE FF 02 E9 00 AC 20"), "\xC3\xA9\xE2\x82\xAC" },
        { "wide pair outside the BMP", Hex("FF FE FF 02 3D D8 00 DE"), "\xF0\x9F\x98\x80" },
        { "wide lone high surrogate", Hex("FF FE FF 02 3D D8 41 00"), "?A" },
        { "wide lone low surrogate", Hex("FF FE FF 02 00 DE 41 00"), "?A" },
        { "wide high surrogate last", Hex("FF FE FF 02 41 00 3D D8"), "A?" },
        { "wide stops at a zero unit", Hex("FF FE FF 03 41 00 00 00 42 00"), "A" },
        { "8-bit stops at a zero byte", Hex("03 61 00 62"), "a" },
        { "8-bit leading zero byte", Hex("02 00 62"), "" },
        { "8-bit high bytes kept", Hex("03 E9 5C FF"), "\xE9\\\xFF" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A following string proves that the whole declared length was skipped.
        Load(c.bytes + Hex("01 7A"), [&](CArchive& ar) {
            // Text ends at the first zero, but the read still has to consume the declared length:
            // for 03 61 00 62 the result is "a", and the next string must start after the 62.
            EXPECT_EQ(ar.ReadString(), c.expected);
            EXPECT_EQ(ar.ReadString(), "z");
        });
    }
}

// Also used for class tags and objects; the name appears only in failure messages.
struct ReadErrorCase
{
    const char* name;
    std::string bytes;
    CArchiveException::Cause cause;
};

// A length that the file cannot satisfy ends in endOfFile, however large the claim. The quad word
// form has a limit as well: 0x7FFFFFFF is still accepted as a length and then runs out of file,
// while 0x80000000 is refused with genericException. For wide strings the units count double:
// three units need six bytes, and the case supplies four.
TEST_F(ArchiveTest, UntrustedStringLengthsEndTheReadWithoutOverrunningTheFile)
{
    const std::string filler(20, 'q');
    const ReadErrorCase cases[] = {
        { "empty file", "", CArchiveException::endOfFile },
        { "byte length past the end", Hex("05 41 42"), CArchiveException::endOfFile },
        { "word cut short", Hex("FF FF"), CArchiveException::endOfFile },
        { "dword cut short", Hex("FF FF FF 10"), CArchiveException::endOfFile },
        { "0xFFFFFFFE bytes claimed", Hex("FF FF FF FE FF FF FF") + filler, CArchiveException::endOfFile },
        { "qword at the limit, file too short", Hex("FF FF FF FF FF FF FF") + LeQWord(0x7FFFFFFF) + filler,
          CArchiveException::endOfFile },
        { "qword above the limit", Hex("FF FF FF FF FF FF FF") + LeQWord(0x80000000u) + filler,
          CArchiveException::genericException },
        { "qword far above the limit", Hex("FF FF FF FF FF FF FF") + LeQWord(~0ull) + filler,
          CArchiveException::genericException },
        { "wide units past the end", Hex("FF FE FF 03 41 00 42 00"), CArchiveException::endOfFile },
        { "wide 0xFFFFFFFE units claimed", Hex("FF FE FF FF FF FF FE FF FF FF") + filler,
          CArchiveException::endOfFile },
        { "wide marker then nothing", Hex("FF FE FF"), CArchiveException::endOfFile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes, [](CArchive& ar) { (void)ar.ReadString(); }), c.cause);
    }
}

struct CountCase
{
    std::uint64_t count;
    const char* bytes;
};

// A count is a word, and FFFF announces a double word after it. 65535 itself must therefore take
// the long form, FF FF FF FF 00 00. Unlike in string lengths, FFFE has no special meaning here, so
// 65534 stays short.
TEST_F(ArchiveTest, CountTakesTheLongFormFrom65535On)
{
    const CountCase cases[] = {
        { 0, "00 00" },
        { 65534, "FE FF" },
        { 65535, "FF FF FF FF 00 00" },
        { 4000000000u, "FF FF 00 28 6B EE" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, Hex(c.bytes));
        Load(bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

// A new class is written as FFFF, the schema, the name length and the name. Beta gets index 1 and
// Alpha index 2, so the second Beta shrinks to 01 80, which is index 1 with the top bit 0x8000
// set.
TEST_F(ArchiveTest, ClassRecordCarriesSchemaAndNameAndIsReadBack)
{
    const std::string bytes = Store([](CArchive& ar) {
        ar.WriteClass(RUNTIME_CLASS(CArchiveTestBeta));
        ar.WriteClass(RUNTIME_CLASS(CArchiveTestAlpha));
        ar.WriteClass(RUNTIME_CLASS(CArchiveTestBeta));
    });
    EXPECT_EQ(bytes, Hex("FF FF 03 00 10 00") + "CArchiveTestBeta" + Hex("FF FF 01 00 11 00") + "CArchiveTestAlpha" +
                         Hex("01 80"));

    Load(bytes, [](CArchive& ar) {
        std::uint32_t schema = 0;
        EXPECT_EQ(ar.ReadClass(nullptr, &schema), RUNTIME_CLASS(CArchiveTestBeta));
        EXPECT_EQ(schema, 3u);
        EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(CArchiveTestAlpha));
        // This read passed no schema pointer, so the schema is fetched from the archive
        // afterwards.
        EXPECT_EQ(ar.GetObjectSchema(), 1u);
        // The two-byte class index carries no schema; the 3 has to be remembered from the full
        // record read earlier.
        EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(CArchiveTestBeta), &schema), RUNTIME_CLASS(CArchiveTestBeta));
        EXPECT_EQ(schema, 3u);
    });
}

// Where a class is required, a null tag, an object reference or an index not yet given is
// badIndex. Running out of bytes in the tag, schema or name length is endOfFile, but inside the
// name it is badClass. In the long form 7FFF is followed by a double word whose top bit marks a
// class, so FF 7F 01 00 00 80 is class index 1.
TEST_F(ArchiveTest, ClassTagErrors)
{
    const ReadErrorCase cases[] = {
        { "null tag", Hex("00 00"), CArchiveException::badIndex },
        { "object reference", Hex("01 00"), CArchiveException::badIndex },
        { "class index 0", Hex("00 80"), CArchiveException::badIndex },
        { "class index never given", Hex("01 80"), CArchiveException::badIndex },
        { "long-form class index never given", Hex("FF 7F 01 00 00 80"), CArchiveException::badIndex },
        { "tag cut short", Hex("FF"), CArchiveException::endOfFile },
        { "schema cut short", Hex("FF FF 00"), CArchiveException::endOfFile },
        { "name length cut short", Hex("FF FF 00 00 10"), CArchiveException::endOfFile },
        { "name of 64 bytes", Hex("FF FF 00 00 40 00") + std::string(64, 'C'), CArchiveException::badClass },
        { "unknown name of 63 bytes", Hex("FF FF 00 00 3F 00") + std::string(63, 'C'), CArchiveException::badClass },
        { "empty name", Hex("FF FF 00 00 00 00"), CArchiveException::badClass },
        { "name cut short", Hex("FF FF 00 00 10 00") + "CArchiveTest", CArchiveException::badClass },
        { "name differs in case", Hex("FF FF 00 00 10 00") + "CArchiveTestBETA", CArchiveException::badClass },
        { "another class than required", Hex("FF FF 01 00 11 00") + "CArchiveTestAlpha", CArchiveException::badClass },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes, [](CArchive& ar) { ar.ReadClass(RUNTIME_CLASS(CArchiveTestBeta)); }), c.cause);
    }

    // A class index is held to the required class as a new record is.
    const std::string bytes = Hex("FF FF 01 00 11 00") + "CArchiveTestAlpha" + Hex("01 80");
    // The first read accepts Alpha because it requires nothing. The second meets index 1, which is
    // valid but names Alpha while Beta is required.
    EXPECT_EQ(LoadError(bytes,
                        [](CArchive& ar) {
                            ar.ReadClass();
                            ar.ReadClass(RUNTIME_CLASS(CArchiveTestBeta));
                        }),
              CArchiveException::badClass);
}

// Each input starts with one good object, so indexes 1 and 2 exist when the second read comes.
// References to either are then refused although the numbers are known, and 02 80 is refused
// because index 2 is an object and not a class.
TEST_F(ArchiveTest, ObjectsMustBeNewWhenRead)
{
    // Beta record + object (indexes 1, 2), then the element under test.
    const std::string first = Hex("FF FF 00 00 10 00") + "CArchiveTestBeta" + Hex("01 61");
    const ReadErrorCase cases[] = {
        { "null reference", first + Hex("00 00"), CArchiveException::badIndex },
        { "reference to the earlier object", first + Hex("02 00"), CArchiveException::badIndex },
        { "reference to the class record's index", first + Hex("01 00 01 62"), CArchiveException::badIndex },
        { "class index naming the object", first + Hex("02 80"), CArchiveException::badIndex },
        { "long-form class index naming the object", first + Hex("FF 7F 02 00 00 80"),
          CArchiveException::badIndex },
        { "object of another class", first + Hex("FF FF 01 00 11 00") + "CArchiveTestAlpha",
          CArchiveException::badClass },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes,
                            [](CArchive& ar) {
                                // The first object must load correctly; otherwise the error caught
                                // could come from the wrong read.
                                auto object = ar.ReadNewObject(RUNTIME_CLASS(CArchiveTestBeta));
                                EXPECT_EQ(static_cast<CArchiveTestBeta&>(*object).m_text, "a");
                                (void)ar.ReadNewObject(RUNTIME_CLASS(CArchiveTestBeta));
                            }),
                  c.cause);
    }
}

TEST_F(ArchiveTest, IndexesFrom0x7FFFOnTakeTheLongForm)
{
    // Alpha's record takes index 1 and its objects 2..0x7FFE, so Beta's record
    // gets 0x7FFF, the first index that needs the long form.
    constexpr std::uint32_t kAlphaObjects = 0x7FFD;
    // The objects are all kept alive until the end of the store. The archive knows an object by
    // its address, and a reused address would be written as a reference instead of a new object.
    std::vector<std::unique_ptr<CArchiveTestAlpha>> alphas;
    for (std::uint32_t i = 0; i < kAlphaObjects; ++i)
        alphas.push_back(std::make_unique<CArchiveTestAlpha>());
    CArchiveTestBeta beta1, beta2;
    beta1.m_text = "one";
    beta2.m_text = "two";
    CArchiveTestAlpha lastAlpha;

    const std::string bytes = Store(
        [&](CArchive& ar) {
            for (const auto& alpha : alphas)
                ar.WriteObject(alpha.get());
            ar.WriteObject(&beta1);     // record 0x7FFF, object 0x8000
            ar.WriteObject(&beta2);     // class index 0x7FFF, long form; object 0x8001
            ar.WriteObject(&lastAlpha); // class index 1, short form
            ar.WriteObject(&beta1);     // reference to 0x8000, long form
            ar.WriteObject(alphas[0].get()); // reference to 2, short form
        },
        64);

    const std::string head = Hex("FF FF 01 00 11 00") + "CArchiveTestAlpha";
    const std::string betaRecord = Hex("FF FF 03 00 10 00") + "CArchiveTestBeta" + Hex("03") + "one";
    const std::string tail = betaRecord + Hex("FF 7F FF 7F 00 80") + Hex("03") + "two" + Hex("01 80") +
                             Hex("FF 7F 00 80 00 00") + Hex("02 00");
    // The first Alpha is covered by the head of 23 bytes, and each of the other 32764 takes a
    // two-byte class index. With the tail of 46 bytes that makes 23 + 65528 + 46 = 65597.
    ASSERT_EQ(bytes.size(), head.size() + 2 * (kAlphaObjects - 1) + tail.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), 4), Hex("01 80 01 80"));
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    // Read back with a small buffer so the tags straddle refills.
    Load(
        bytes,
        [&](CArchive& ar) {
            // A null argument accepts any class, so the class is checked on the object returned.
            // ASSERT_EQ leaves only this lambda, which must return void for it to compile.
            for (std::uint32_t i = 0; i < kAlphaObjects; ++i)
                ASSERT_EQ(ar.ReadNewObject(nullptr)->GetRuntimeClass(), RUNTIME_CLASS(CArchiveTestAlpha));
            auto one = ar.ReadNewObject(RUNTIME_CLASS(CArchiveTestBeta));
            auto two = ar.ReadNewObject(RUNTIME_CLASS(CArchiveTestBeta));
            EXPECT_EQ(static_cast<CArchiveTestBeta&>(*one).m_text, "one");
            EXPECT_EQ(static_cast<CArchiveTestBeta&>(*two).m_text, "two");
            EXPECT_EQ(ar.ReadNewObject(nullptr)->GetRuntimeClass(), RUNTIME_CLASS(CArchiveTestAlpha));
            // A reader of new objects refuses the long-form reference.
            try {
                (void)ar.ReadNewObject(nullptr);
                ADD_FAILURE() << "a reference was accepted as a new object";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            }
        },
        64);
}

// Each round writes 15 bytes of numbers of four widths and a string of changing length, so values
// fall across the buffer's end at shifting places. The 1000 and 300 byte strings are longer than
// each of the three small buffers and cannot pass through them in one piece.
TEST_F(ArchiveTest, MixedContentSurvivesAnyBufferSize)
{
    const std::string big(1000, 'b');
    const std::string mid(300, 'm');
    for (const std::size_t bufferSize : { std::size_t(16), std::size_t(17), std::size_t(255), kDefaultBuffer }) {
        SCOPED_TRACE(bufferSize);
        const auto write = [&](CArchive& ar) {
            for (int i = 0; i < 50; ++i) {
                ar.WriteByte(static_cast<std::uint8_t>(i));
                ar.WriteWord(static_cast<std::uint16_t>(0xA000 + i));
                ar.WriteString(i % 3 == 0 ? big : i % 3 == 1 ? mid : std::string(i, 's'));
                ar.WriteDWord(0xDEAD0000u + i);
                ar.WriteQWord(0x0123456789ABCDEFull + i);
            }
        };
        const std::string bytes = Store(write, bufferSize);
        // The whole content is 23360 bytes and fits the default buffer at once, which makes that
        // run the reference for the small ones.
        EXPECT_EQ(bytes, Store(write, kDefaultBuffer)); // buffering never changes the bytes
        Load(
            bytes,
            [&](CArchive& ar) {
                for (int i = 0; i < 50; ++i) {
                    // ASSERT stops at the first mismatch, since after one wrong width every later
                    // value would be misread as well.
                    ASSERT_EQ(ar.ReadByte(), i);
                    ASSERT_EQ(ar.ReadWord(), 0xA000 + i);
                    ASSERT_EQ(ar.ReadString(), i % 3 == 0 ? big : i % 3 == 1 ? mid : std::string(i, 's'));
                    ASSERT_EQ(ar.ReadDWord(), 0xDEAD0000u + i);
                    ASSERT_EQ(ar.ReadQWord(), 0x0123456789ABCDEFull + i);
                }
                // Zero bytes remaining and the exception are checked together: the end has to be
                // reached exactly, and one more read must throw instead of returning old buffer
                // content.
                EXPECT_EQ(ar.BytesRemaining(), 0u);
                try {
                    (void)ar.ReadByte();
                    ADD_FAILURE() << "read past the end";
                } catch (const CArchiveException& e) {
                    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
                }
            },
            bufferSize);
    }
}

} // namespace
