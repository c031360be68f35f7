/*
 * Turns numbers, strings and objects into bytes and back, through one buffer in front of a CFile.
 * Storing fills the buffer and Flush hands it to the file; loading empties it and FillBuffer
 * refills it. The data carries no field names, so reads must follow the order of the writes.
 * Classes and objects draw their indexes from one running count, kept in step on both sides, which
 * lets a later tag name a class by number. Malformed or short input ends in an exception.
 */
#include "framework/Archive.h"

#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/Mbcs.h"

#include <algorithm>
#include <cstring>

namespace {

// A tag word of 0xFFFF introduces a new class. Otherwise the top bit tells a class index from an
// object index.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
// Announces that the real tag follows in 32 bits, with the class flag in its top bit.
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// 0x7FFF cannot be a short index: alone it is the escape above, and with the class flag it would
// read as the new class tag.
constexpr std::uint32_t kMaxShortIndex = 0x7FFE;
constexpr std::size_t kMaxClassNameLength = 64;

} // namespace

// The minimum size also rules out an empty buffer, with which the loop in Write would make no
// progress.
CArchive::CArchive(CFile* pFile, Mode mode, std::size_t bufferSize)
    : m_pFile(pFile), m_mode(mode), m_buffer(bufferSize < 16 ? 16 : bufferSize)
{
    // FillBuffer counts this down as it fetches; BytesRemaining adds what is still unread in the
    // buffer.
    if (m_mode == load)
        m_nFileRemaining = m_pFile->GetLength();
}

// Does not flush: bytes still in the buffer reach the file only through Flush or Close.
CArchive::~CArchive() = default;

[[noreturn]] void CArchive::Fail(int cause) const
{
    throw CArchiveException(static_cast<CArchiveException::Cause>(cause),
                            m_pFile ? m_pFile->GetFilePath() : std::string());
}

void CArchive::ThrowEndOfFile() const
{
    Fail(CArchiveException::endOfFile);
}

// ---------------------------------------------------------------- storing

void CArchive::Write(const void* data, std::size_t count)
{
    const auto* p = static_cast<const char*>(data);
    if (count <= m_buffer.size() - m_nBufPos) {
        std::memcpy(m_buffer.data() + m_nBufPos, p, count);
        m_nBufPos += count;
        return;
    }
    // Flushes only when the buffer is full and more bytes wait. With 10 of 16 bytes used, a write
    // of 20 copies 6, flushes, then copies the other 14.
    while (count > 0) {
        if (m_nBufPos == m_buffer.size())
            Flush();
        std::size_t n = m_buffer.size() - m_nBufPos;
        if (n > count)
            n = count;
        std::memcpy(m_buffer.data() + m_nBufPos, p, n);
        m_nBufPos += n;
        p += n;
        count -= n;
    }
}

void CArchive::WriteByte(std::uint8_t value)
{
    if (m_nBufPos < m_buffer.size()) {
        m_buffer[m_nBufPos++] = static_cast<char>(value);
        return;
    }
    Write(&value, 1);
}

void CArchive::WriteWord(std::uint16_t value)
{
    const unsigned char bytes[2] = { static_cast<unsigned char>(value),
                                     static_cast<unsigned char>(value >> 8) };
    Write(bytes, 2);
}

void CArchive::WriteDWord(std::uint32_t value)
{
    // Low byte first on every machine: 0x12345678 goes out as 78 56 34 12.
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    Write(bytes, 4);
}

void CArchive::WriteQWord(std::uint64_t value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    Write(bytes, 8);
}

void CArchive::WriteString(std::string_view text)
{
    // The length comes first, in the shortest form that holds it, and all ones in one form lead to
    // the next larger. A length of 5 is 05; 300 is FF 2C 01.
    const std::uint64_t n = text.size();
    // The word form stops short of 0xFFFE because ReadString takes that word as the mark of a wide
    // string.
    if (n < 0xFF) {
        WriteByte(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        WriteByte(0xFF);
        WriteWord(static_cast<std::uint16_t>(n));
    } else {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        if (n < 0xFFFFFFFFu) {
            WriteDWord(static_cast<std::uint32_t>(n));
        } else {
            WriteDWord(0xFFFFFFFFu);
            WriteQWord(n);
        }
    }
    Write(text.data(), text.size());
}

void CArchive::WriteCount(std::uint64_t count)
{
    // 0xFFFF is the escape, so a count of 65535 already takes the long form: FF FF, then FF FF 00
    // 00.
    if (count < 0xFFFF) {
        WriteWord(static_cast<std::uint16_t>(count));
    } else {
        WriteWord(0xFFFF);
        WriteDWord(static_cast<std::uint32_t>(count));
    }
}

void CArchive::WriteIndexTag(std::uint32_t index, bool bClass)
{
    // Class index 5 becomes 0x8005 and object index 5 stays 0x0005. Class index 0x7FFF becomes the
    // escape word followed by 0x80007FFF.
    if (index <= kMaxShortIndex) {
        WriteWord(static_cast<std::uint16_t>(index | (bClass ? kClassTag : 0)));
    } else {
        WriteWord(kBigObjectTag);
        WriteDWord(index | (bClass ? kBigClassTag : 0));
    }
}

void CArchive::WriteClass(const CRuntimeClass* pClass)
{
    if (const auto found = m_storeMap.find(pClass); found != m_storeMap.end()) {
        WriteIndexTag(found->second, true);
        return;
    }
    WriteWord(kNewClassTag);
    // Only the low 16 bits are stored; ReadClassAfterTag reads the schema back as one word.
    WriteWord(static_cast<std::uint16_t>(pClass->m_wSchema & 0xFFFF));
    const std::size_t len = std::strlen(pClass->m_lpszClassName);
    WriteWord(static_cast<std::uint16_t>(len));
    Write(pClass->m_lpszClassName, len);
    // The class takes its index before the object that introduced it, the same order in which
    // loading counts.
    m_storeMap.emplace(pClass, m_nStoreCount++);
}

void CArchive::WriteObject(const CObject* pObject)
{
    if (!pObject) {
        WriteWord(0);
        return;
    }
    if (const auto found = m_storeMap.find(pObject); found != m_storeMap.end()) {
        WriteIndexTag(found->second, false);
        return;
    }
    WriteClass(pObject->GetRuntimeClass());
    // Entered before Serialize, so an object that leads back to itself is written as a reference
    // instead of recursing without end.
    m_storeMap.emplace(pObject, m_nStoreCount++);
    const_cast<CObject*>(pObject)->Serialize(*this);
}

void CArchive::WriteNewObject(const CObject* pObject)
{
    // Needs a non-null object that is written just once: it is not entered in m_storeMap, so a
    // second call would write a second full record.
    WriteClass(pObject->GetRuntimeClass());
    // The index is used up all the same, or class tags written later would disagree with the
    // reader's count.
    ++m_nStoreCount;
    const_cast<CObject*>(pObject)->Serialize(*this);
}

void CArchive::Flush()
{
    // Does nothing while loading, when the buffer holds bytes that came from the file.
    if (m_mode == store && m_nBufPos > 0) {
        m_pFile->Write(m_buffer.data(), m_nBufPos);
        m_nBufPos = 0;
    }
}

void CArchive::Close()
{
    // Sends the last bytes but leaves the CFile itself open.
    Flush();
}

// ---------------------------------------------------------------- loading

std::uint64_t CArchive::BytesRemaining() const
{
    return (m_nBufEnd - m_nBufPos) + m_nFileRemaining;
}

void CArchive::FillBuffer()
{
    // Only called once the buffer is used up.
    m_nBufPos = 0;
    // A read of zero bytes means the end of the file, which Read recognises by m_nBufEnd being 0.
    m_nBufEnd = m_pFile->Read(m_buffer.data(), m_buffer.size());
    // Should the file change length while it is read, what was read counts.
    m_nFileRemaining = (m_nBufEnd == 0 || m_nFileRemaining < m_nBufEnd) ? 0 : m_nFileRemaining - m_nBufEnd;
}

void CArchive::Read(void* data, std::size_t count)
{
    auto* p = static_cast<char*>(data);
    // Delivers all count bytes or throws, in which case data may be partly filled.
    while (count > 0) {
        if (m_nBufPos == m_nBufEnd) {
            FillBuffer();
            if (m_nBufEnd == 0)
                ThrowEndOfFile();
        }
        std::size_t n = m_nBufEnd - m_nBufPos;
        if (n > count)
            n = count;
        std::memcpy(p, m_buffer.data() + m_nBufPos, n);
        m_nBufPos += n;
        p += n;
        count -= n;
    }
}

std::uint8_t CArchive::ReadByte()
{
    if (m_nBufPos < m_nBufEnd)
        return static_cast<std::uint8_t>(m_buffer[m_nBufPos++]);
    std::uint8_t value;
    Read(&value, 1);
    return value;
}

std::uint16_t CArchive::ReadWord()
{
    unsigned char b[2];
    // The quick path needs both bytes in the buffer; Read joins a word split between two fills.
    if (m_nBufEnd - m_nBufPos >= 2) {
        std::memcpy(b, m_buffer.data() + m_nBufPos, 2);
        m_nBufPos += 2;
    } else {
        Read(b, 2);
    }
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CArchive::ReadDWord()
{
    unsigned char b[4];
    if (m_nBufEnd - m_nBufPos >= 4) {
        std::memcpy(b, m_buffer.data() + m_nBufPos, 4);
        m_nBufPos += 4;
    } else {
        Read(b, 4);
    }
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

std::uint64_t CArchive::ReadQWord()
{
    // Separate statements fix the order of the two reads, which the operands of a single
    // expression would not.
    const std::uint64_t low = ReadDWord();
    const std::uint64_t high = ReadDWord();
    return low | (high << 32);
}

std::string CArchive::ReadString()
{
    bool bWide = false;
    std::uint64_t n = ReadByte();
    if (n == 0xFF) {
        std::uint16_t w = ReadWord();
        // This word marks UTF-16 text, whose length then starts afresh with a byte. FF FE FF 05
        // announces five units, so ten bytes.
        if (w == 0xFFFE) {
            bWide = true;
            n = ReadByte();
            if (n == 0xFF)
                w = ReadWord();
        }
        // A wide string with a length byte below 0xFF already has its n. In the other cases w
        // holds the length word to examine.
        if (!bWide || n == 0xFF) {
            if (w < 0xFFFF) {
                n = w;
            } else {
                const std::uint32_t d = ReadDWord();
                if (d < 0xFFFFFFFFu) {
                    n = d;
                } else {
                    const std::uint64_t q = ReadQWord();
                    // Only the 64-bit form needs a cap; the shorter forms stay below 2^32, so
                    // doubling n fits.
                    if (q > 0x7FFFFFFF)
                        Fail(CArchiveException::genericException);
                    n = q;
                }
            }
        }
    }

    // The length comes from the file: never allocate more than the file
    // still holds (the multiplication cannot overflow in 64 bits).
    const std::uint64_t bytes = bWide ? n * 2 : n;
    if (bytes > BytesRemaining())
        ThrowEndOfFile();

    if (!bWide) {
        // Mostly the whole string is in the buffer: take it from there, up
        // to a zero byte if it holds one, without an extra pass or copy.
        if (bytes <= m_nBufEnd - m_nBufPos) {
            const char* start = m_buffer.data() + m_nBufPos;
            // Moves past the full length even if a zero byte cuts the text short, so the next read
            // starts at the next field.
            m_nBufPos += static_cast<std::size_t>(bytes);
            const void* zero = std::memchr(start, 0, static_cast<std::size_t>(bytes));
            return std::string(start, zero ? static_cast<const char*>(zero) : start + bytes);
        }
        std::string text(static_cast<std::size_t>(bytes), '\0');
        Read(text.data(), text.size());
        const auto zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        return text;
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    Read(raw.data(), raw.size());
    std::vector<char16_t> units;
    units.reserve(static_cast<std::size_t>(n));
    // Joins the bytes low first; a zero unit ends the text, as a zero byte does in a narrow
    // string.
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const char16_t u = static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
        if (u == 0)
            break;
        units.push_back(u);
    }
    return mbcs::FromUtf16(units.data(), units.size());
}

std::uint64_t CArchive::ReadCount()
{
    const std::uint16_t w = ReadWord();
    if (w != 0xFFFF)
        return w;
    return ReadDWord();
}

const CRuntimeClass* CArchive::ReadClassAfterTag(bool bNewClass, std::uint32_t index,
                                                  std::uint32_t* pSchema)
{
    if (bNewClass) {
        const std::uint16_t schema = ReadWord();
        const std::uint16_t len = ReadWord();
        // Keeps the name inside the fixed array below: 63 bytes is the longest accepted.
        if (len >= kMaxClassNameLength)
            Fail(CArchiveException::badClass);
        char name[kMaxClassNameLength];
        if (len > BytesRemaining())
            Fail(CArchiveException::badClass);
        Read(name, len);
        const CRuntimeClass* pClass = CRuntimeClass::FromName(std::string_view(name, len));
        if (!pClass)
            Fail(CArchiveException::badClass);
        // Indexes only rise, so appending keeps the list sorted for the binary search below. The
        // schema kept is the one from the file.
        m_loadClasses.push_back(LoadClass { m_nLoadCount++, pClass, schema });
        *pSchema = schema;
        return pClass;
    }
    // Index 0 is the null object; an index that names an object, or that
    // was never given, names no class.
    const auto found = std::lower_bound(m_loadClasses.begin(), m_loadClasses.end(), index,
                                        [](const LoadClass& c, std::uint64_t i) { return c.index < i; });
    // The search stops at the first index not below the wanted one. With classes at 1 and 4,
    // asking for 3 lands on 4 and is refused.
    if (found == m_loadClasses.end() || found->index != index)
        Fail(CArchiveException::badIndex);
    *pSchema = found->schema;
    return found->pClass;
}

namespace {

// A tag decoded from its short or long form; index means nothing when bNewClass is set.
struct Tag
{
    bool bClass;
    bool bNewClass;
    std::uint32_t index;
};

} // namespace

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pRequired, std::uint32_t* pSchema)
{
    const std::uint16_t w = ReadWord();
    Tag tag {};
    if (w == kBigObjectTag) {
        const std::uint32_t t = ReadDWord();
        tag = Tag { (t & kBigClassTag) != 0, false, t & ~kBigClassTag };
    } else {
        // 0xFFFF also has the class bit, so a new class passes the bClass test below, while object
        // tags fail it.
        tag = Tag { (w & kClassTag) != 0, w == kNewClassTag, std::uint32_t(w & ~kClassTag) };
    }
    if (!tag.bClass)
        Fail(CArchiveException::badIndex);
    std::uint32_t schema = 0;
    const CRuntimeClass* pClass = ReadClassAfterTag(tag.bNewClass, tag.index, &schema);
    // The class must match exactly; a derived one is refused too.
    if (pRequired && pClass != pRequired)
        Fail(CArchiveException::badClass);
    // Left for the object's Serialize, which collects it through GetObjectSchema.
    m_nObjectSchema = schema;
    if (pSchema)
        *pSchema = schema;
    return pClass;
}

std::unique_ptr<CObject> CArchive::ReadNewObject(const CRuntimeClass* pRequired)
{
    // A reference to the null object or to one read before would share or
    // lose a record: only a freshly introduced object is accepted.
    const CRuntimeClass* pClass = ReadClass(pRequired);
    std::unique_ptr<CObject> object = pClass->CreateObject();
    if (!object)
        Fail(CArchiveException::badClass);
    ++m_nLoadCount; // the object's index, never named again
    // Runs after the count was raised, since anything read inside takes the indexes that follow.
    // If it throws, the unfinished object is destroyed.
    object->Serialize(*this);
    return object;
}

std::uint32_t CArchive::GetObjectSchema()
{
    // Gives the schema once and then resets it. Serialize must ask before reading nested objects,
    // because each class read replaces the value.
    const std::uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = 0xFFFFFFFFu;
    return schema;
}
