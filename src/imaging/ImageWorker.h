#pragma once

#include "imaging/ImageCodec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// What the image worker (lumigrove-image-worker, a process of its own) and
// the programs say to each other through its two pipes. The program writes
// batches of pictures' paths to the worker's input; the worker first writes
// kHello, then one answer for each picture in the order given, a batch's
// answers at once when the batch is read. The end of its input ends it.
namespace image_worker {

inline constexpr std::string_view kProgramName = "lumigrove-image-worker";
inline constexpr char kHello = 'L';
// The file name of a picture the worker ends itself on, unanswered, when a
// test sets this: how a picture that crashes the reader is stood in for.
inline constexpr const char* kEndOnVariable = "LUMIGROVE_TEST_WORKER_END_ON";

struct Answer
{
    enum class Kind : std::uint8_t {
        noFile,        // nothing to read: cause says why
        unread,        // a file, whose metadata could not be read: cause
        read,          // fields hold what it says
        unknownFormat, // no format the metadata reader knows: the image library may
    };
    Kind kind = Kind::noFile;
    std::string cause;
    std::int64_t modified = 0; // the file's modification time, seconds since 1970, but for noFile
    MetadataFields fields;     // for read
};

// Calls visit on every field of MetadataFields, each once: what goes
// through the pipe, both ways.
template <class Fields, class Visit>
void EachField(Fields& f, Visit&& visit)
{
    visit(f.dateTimeOriginal), visit(f.offsetTimeOriginal), visit(f.dateTimeDigitized), visit(f.offsetTimeDigitized);
    visit(f.imageDescription), visit(f.xpTitle), visit(f.xpComment), visit(f.userComment), visit(f.exifBigEndian);
    visit(f.iptcCharacterSet), visit(f.iptcObjectName), visit(f.iptcCaption);
    visit(f.xmpTitle), visit(f.xmpDescription);
}

class Writer
{
public:
    explicit Writer(std::string& out) : m_out(out) {}
    void operator()(std::uint64_t value) { Put(&value, sizeof value); }
    void operator()(std::uint32_t value) { Put(&value, sizeof value); }
    void operator()(bool value) { m_out.push_back(value ? '\1' : '\0'); }
    void operator()(std::string_view text)
    {
        (*this)(static_cast<std::uint32_t>(text.size()));
        m_out.append(text);
    }
    void operator()(const std::string& text) { (*this)(std::string_view(text)); }
    void operator()(const MetadataFields::Items& items)
    {
        (*this)(static_cast<std::uint32_t>(items.size()));
        for (const auto& [language, text] : items)
            (*this)(language), (*this)(text);
    }

private:
    void Put(const void* bytes, std::size_t size) { m_out.append(static_cast<const char*>(bytes), size); }
    std::string& m_out;
};

// Reads what Writer wrote from the front of bytes; ok() is false once the
// bytes end before what is read.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    std::size_t used() const { return m_at; }
    void operator()(std::uint64_t& value) { Get(&value, sizeof value); }
    void operator()(std::uint32_t& value) { Get(&value, sizeof value); }
    void operator()(bool& value)
    {
        char c = 0;
        Get(&c, 1);
        value = c != 0;
    }
    void operator()(std::string& text)
    {
        std::uint32_t size = 0;
        (*this)(size);
        if (!m_ok || m_bytes.size() - m_at < size) {
            m_ok = false;
            return;
        }
        text.assign(m_bytes.data() + m_at, size);
        m_at += size;
    }
    void operator()(MetadataFields::Items& items)
    {
        std::uint32_t count = 0;
        (*this)(count);
        items.clear();
        for (std::uint32_t i = 0; m_ok && i < count; ++i) {
            std::pair<std::string, std::string> item;
            (*this)(item.first), (*this)(item.second);
            items.push_back(std::move(item));
        }
    }

private:
    void Get(void* bytes, std::size_t size)
    {
        if (!m_ok || m_bytes.size() - m_at < size) {
            m_ok = false;
            return;
        }
        std::memcpy(bytes, m_bytes.data() + m_at, size);
        m_at += size;
    }
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// A batch of count paths begins with its count, then each path.
inline void PutBatchStart(std::string& out, std::uint32_t count)
{
    Writer write(out);
    write(count);
}
inline void PutPath(std::string& out, std::string_view path)
{
    Writer write(out);
    write(path);
}

inline void PutAnswer(std::string& out, const Answer& answer)
{
    Writer write(out);
    out.push_back(static_cast<char>(answer.kind));
    write(answer.cause);
    write(static_cast<std::uint64_t>(answer.modified));
    if (answer.kind == Answer::Kind::read)
        EachField(answer.fields, write);
}

// One answer from the front of bytes when it is there whole: its size,
// else 0.
inline std::size_t TakeAnswer(std::string_view bytes, Answer& answer)
{
    if (bytes.empty() || static_cast<std::uint8_t>(bytes[0]) > static_cast<std::uint8_t>(Answer::Kind::unknownFormat))
        return 0;
    answer.kind = static_cast<Answer::Kind>(bytes[0]);
    Reader read(bytes.substr(1));
    std::uint64_t modified = 0;
    read(answer.cause);
    read(modified);
    answer.modified = static_cast<std::int64_t>(modified);
    answer.fields = {};
    if (answer.kind == Answer::Kind::read)
        EachField(answer.fields, read);
    return read.ok() ? 1 + read.used() : 0;
}

} // namespace image_worker
