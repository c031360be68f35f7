#pragma once

#include "framework/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CFile;

// The byte-oriented archive documents are stored in: little-endian integers,
// length-prefixed strings, and class records with the object numbering that
// writer and reader count alike. Reads and writes are buffered.
class CArchive
{
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* pFile, Mode mode, std::size_t bufferSize = 64 * 1024);
    // Does not flush: an archive that was not closed wrote nothing more.
    ~CArchive();

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }
    CFile* GetFile() const { return m_pFile; }

    // --- storing
    void Write(const void* data, std::size_t count);
    void WriteByte(std::uint8_t value);
    void WriteWord(std::uint16_t value);
    void WriteDWord(std::uint32_t value);
    void WriteQWord(std::uint64_t value);
    void WriteString(std::string_view text);
    void WriteCount(std::uint64_t count);
    // A class record the first time a class is mentioned, its index after.
    void WriteClass(const CRuntimeClass* pClass);
    // The object's class (record or index), then its fields; the object takes
    // the next index. Null writes the null reference, and an object written
    // before a reference to it.
    void WriteObject(const CObject* pObject);
    // Writes an object that is written this once and never referred to
    // again (the counterpart of ReadNewObject): like WriteObject, without
    // remembering the object, so a long array costs no lookups.
    void WriteNewObject(const CObject* pObject);
    void Flush();
    void Close();

    // --- loading
    void Read(void* data, std::size_t count); // all bytes or end of file
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadDWord();
    std::uint64_t ReadQWord();
    std::string ReadString();
    std::uint64_t ReadCount();
    // Reads a tag that must introduce or name a class; with pRequired set any
    // other class is refused. The schema is kept for GetObjectSchema.
    const CRuntimeClass* ReadClass(const CRuntimeClass* pRequired = nullptr,
                                   std::uint32_t* pSchema = nullptr);
    // Reads an object that must be new (never the null object or one read
    // before) and, with pRequired set, of exactly that class.
    std::unique_ptr<CObject> ReadNewObject(const CRuntimeClass* pRequired);
    // The schema of the class just read; reading it resets it.
    std::uint32_t GetObjectSchema();

    // Bytes left to read: what the buffer holds and what the file still has.
    std::uint64_t BytesRemaining() const;

private:
    // A class read so far. Objects need no entry: they can never be named
    // again, so only how many indexes were given out matters for them.
    struct LoadClass
    {
        std::uint64_t index;
        const CRuntimeClass* pClass;
        std::uint32_t schema;
    };

    void FillBuffer();
    void ThrowEndOfFile() const;
    [[noreturn]] void Fail(int cause) const;
    const CRuntimeClass* ReadClassAfterTag(bool bNewClass, std::uint32_t index,
                                           std::uint32_t* pSchema);
    void WriteIndexTag(std::uint32_t index, bool bClass);

    CFile* m_pFile;
    Mode m_mode;
    std::vector<char> m_buffer;
    std::size_t m_nBufPos = 0;
    std::size_t m_nBufEnd = 0;
    std::uint64_t m_nFileRemaining = 0;

    // Storing: what has an index already.
    std::unordered_map<const void*, std::uint32_t> m_storeMap;
    std::uint32_t m_nStoreCount = 1;

    // Loading: the classes in order of their indexes, and the next index
    // (0 is the null object).
    std::vector<LoadClass> m_loadClasses;
    std::uint64_t m_nLoadCount = 1;
    std::uint32_t m_nObjectSchema = 0xFFFFFFFFu;
};
