// Reads a document from arbitrary bytes. A file either reads, or fails with
// one of the errors File Open reports (CArchiveException, CFileException,
// std::bad_alloc); anything else escapes and ends the run as a finding. A
// document that reads must come back unchanged from a save and a reopen,
// and save to the same bytes the second time.

#include "framework/Archive.h"
#include "Escaped.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "doc/LumigroveDoc.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "document_read_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

[[noreturn]] void FailErrno(const char* call)
{
    Fail(std::string(call) + " failed: " + std::strerror(errno));
}

// An in-memory file made once and rewritten every run: creating a file per
// run would cost more than reading a small document.
class MemoryFile
{
public:
    explicit MemoryFile(const char* name) : m_name(name), m_fd(::memfd_create(name, MFD_CLOEXEC))
    {
        if (m_fd < 0)
            FailErrno("memfd_create");
    }
    ~MemoryFile() { ::close(m_fd); }

    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Assign(const void* data, std::size_t size)
    {
        Clear();
        const auto* p = static_cast<const char*>(data);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_fd, p + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                FailErrno("pwrite");
            done += static_cast<std::size_t>(n);
        }
    }

    void Clear()
    {
        if (::ftruncate(m_fd, 0) != 0)
            FailErrno("ftruncate");
    }

    // Hands file a descriptor of its own, at the start of the contents. The
    // duplicate shares the offset with ours, hence the rewind; file closes
    // the duplicate.
    void OpenAs(CFile& file)
    {
        if (::lseek(m_fd, 0, SEEK_SET) != 0)
            FailErrno("lseek");
        const int fd = ::dup(m_fd);
        if (fd < 0)
            FailErrno("dup");
        file.Attach(fd, m_name);
    }

    std::string Contents() const
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            FailErrno("fstat");
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0)
                FailErrno("pread");
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }

private:
    std::string m_name;
    int m_fd;
};

struct Contents
{
    std::array<std::string, 8> fields;
    std::vector<std::pair<std::string, std::string>> pictures; // path, caption

    bool operator==(const Contents&) const = default;
};

Contents ContentsOf(const CLumigroveDoc& doc)
{
    Contents c;
    c.fields = { doc.GetHtmlFile(), doc.GetStyleSheet(), doc.GetPageTitle(), doc.GetIntroduction(),
                 doc.GetLeftIcon(), doc.GetRightIcon(), doc.GetHomeIcon(), doc.GetBigHtmlFile() };
    for (int i = 0; i < doc.GetPictureCount(); ++i)
        c.pictures.emplace_back(doc.GetPictureFileName(i), doc.GetPictureCaption(i));
    return c;
}

std::string Describe(const Contents& c)
{
    static const char* const kNames[8] = { "html file", "style sheet", "title", "introduction",
                                           "left icon", "right icon",  "home icon", "big html file" };
    std::string out;
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        out += std::string("  ") + kNames[i] + ": " + Escaped(c.fields[i]) + "\n";
    out += "  " + std::to_string(c.pictures.size()) + " pictures\n";
    for (const auto& [path, caption] : c.pictures)
        out += "    " + Escaped(path) + " | " + Escaped(caption) + "\n";
    return out;
}

std::string Store(CLumigroveDoc& doc, MemoryFile& target)
{
    target.Clear();
    try {
        CFile file;
        target.OpenAs(file);
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        ar.Close();
    } catch (const std::exception& e) {
        Fail(std::string("storing a document that was read failed: ") + e.what());
    }
    return target.Contents();
}

// Reads source into doc; returns the bytes the reading left over.
std::uint64_t LoadSaved(CLumigroveDoc& doc, MemoryFile& source)
{
    try {
        CFile file;
        source.OpenAs(file);
        CArchive ar(&file, CArchive::load);
        doc.Serialize(ar);
        return ar.BytesRemaining();
    } catch (const std::exception& e) {
        Fail(std::string("a stored document does not read back: ") + e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile input("input.lgf");
    static MemoryFile saved("saved.lgf");

    input.Assign(data, size);
    CLumigroveDoc doc;
    try {
        CFile file;
        input.OpenAs(file);
        CArchive ar(&file, CArchive::load);
        doc.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }

    const Contents read = ContentsOf(doc);
    const std::string first = Store(doc, saved);

    CLumigroveDoc reread;
    const std::uint64_t left = LoadSaved(reread, saved);
    if (left != 0)
        Fail("reading a stored document left " + std::to_string(left) + " of its " +
             std::to_string(first.size()) + " bytes unread");
    const Contents back = ContentsOf(reread);
    if (back != read)
        Fail("a stored document reads back different.\nRead from the input:\n" + Describe(read) +
             "Read back after storing:\n" + Describe(back));

    const std::string second = Store(reread, saved);
    if (second != first)
        Fail("storing the document read back gives other bytes (" + std::to_string(second.size()) + " instead of " +
             std::to_string(first.size()) + "):\nfirst  " + Escaped(first) + "\nsecond " + Escaped(second));
    return 0;
}
