#include "imaging/ExivReader.h"

#include <exiv2/exiv2.hpp>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The XMP toolkit inside Exiv2 keeps one registry of namespaces for the
// process, which every packet with one it did not know adds to; on several
// threads it needs a lock, given once before any packet is read. Its own
// messages (warnings about the files' structure) stay out of the programs'
// output: what matters is told in our words.
void StartExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        static std::mutex& registry = *new std::mutex; // never freed: a packet may be read as the process ends
        Exiv2::XmpParser::initialize(
            [](void* lock, bool take) {
                if (take)
                    static_cast<std::mutex*>(lock)->lock();
                else
                    static_cast<std::mutex*>(lock)->unlock();
            },
            &registry);
        // HEIF and AVIF photos, which Exiv2 reads only when asked to.
        Exiv2::enableBMFF(true);
    });
}

// Exiv2 0.27 reads XMP with a toolkit that registers, for the whole
// process, each namespace it meets that it did not know, unguarded by the
// lock given to it above: two packets read at once, one with a new
// namespace, fail or corrupt its registry. The reading of a picture's
// metadata, XMP among the rest, takes its turn.
std::mutex& ReadingTurn()
{
    static std::mutex& turn = *new std::mutex; // never freed, as the lock above
    return turn;
}

// Set by a process that reads on one thread alone: then no turn is taken.
std::atomic<bool> g_oneThread { false };

// The most a reader that wants the whole file at once (TIFF and the raw
// formats made on it) is given; its blocks of metadata may lie anywhere.
constexpr long kMostReadWhole = 512L << 20;

// Exiv2's own reader of files, through the picture's descriptor, save that
// what it would map into memory (a TIFF's readers want the whole file) is
// read into a buffer instead: a file cut short by another program while it
// is read then reads short, where a mapping would kill the process.
class CDescriptorIo final : public Exiv2::FileIo
{
public:
    explicit CDescriptorIo(int descriptor)
        : Exiv2::FileIo("/proc/self/fd/" + std::to_string(descriptor)), m_descriptor(descriptor)
    {
    }

    Exiv2::byte* mmap(bool writeable) override
    {
        if (writeable)
            throw Exiv2::Error(Exiv2::kerCallFailed, path(), "read only", "mmap");
        const long size = this->size();
        if (size < 0)
            throw Exiv2::Error(Exiv2::kerCallFailed, path(), std::strerror(errno), "fstat");
        if (size > kMostReadWhole)
            throw std::bad_alloc();
        m_whole.resize(static_cast<std::size_t>(size));
        for (std::size_t got = 0; got < m_whole.size();) {
            const ssize_t n = ::pread(m_descriptor, m_whole.data() + got, m_whole.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
            got += static_cast<std::size_t>(n);
        }
        return m_whole.data();
    }

    int munmap() override
    {
        m_whole = {};
        return 0;
    }

private:
    int m_descriptor;
    std::vector<Exiv2::byte> m_whole;
};

// The value's bytes as stored, when it is text or bytes of some kind; a
// field of another type (a number where text belongs) counts as none.
std::string StoredBytes(const Exiv2::Value& value)
{
    switch (value.typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::asciiString:
    case Exiv2::undefined:
    case Exiv2::string:
    case Exiv2::comment:
        break;
    default:
        return {};
    }
    std::string bytes(static_cast<std::size_t>(value.size()), '\0');
    if (!bytes.empty())
        bytes.resize(static_cast<std::size_t>(value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::invalidByteOrder)));
    return bytes;
}

std::string Exif(const Exiv2::ExifData& exif, std::uint16_t tag, const char* group)
{
    const auto it = exif.findKey(Exiv2::ExifKey(tag, group));
    return it == exif.end() ? std::string() : StoredBytes(it->value());
}

std::string Iptc(const Exiv2::IptcData& iptc, std::uint16_t dataset, std::uint16_t record)
{
    const auto it = iptc.findKey(Exiv2::IptcKey(dataset, record));
    return it == iptc.end() ? std::string() : StoredBytes(it->value());
}

// A Dublin Core property in any of the forms RDF gives it: a language
// alternative, a bag or sequence (its items without a language), or text.
MetadataFields::Items Xmp(const Exiv2::XmpData& xmp, const char* key)
{
    MetadataFields::Items items;
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end())
        return items;
    const Exiv2::Value& value = it->value();
    if (const auto* alternative = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
        for (const auto& [language, text] : alternative->value_)
            items.emplace_back(language, text);
    } else if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
        for (long i = 0; i < array->count(); ++i)
            items.emplace_back(std::string(), array->toString(i));
    } else {
        items.emplace_back(std::string(), value.toString());
    }
    return items;
}

// The XMP toolkit in Exiv2 0.27 takes every hexadecimal character
// reference ("&#xE9;") for one to a control character, and makes it a
// space. The packet is read again with those references in decimal, which
// it reads right, when it has any.
bool HasHexReference(std::string_view packet)
{
    return packet.find("&#x") != std::string_view::npos || packet.find("&#X") != std::string_view::npos;
}

std::string WithDecimalReferences(std::string_view packet)
{
    std::string out;
    out.reserve(packet.size());
    for (std::size_t i = 0; i < packet.size();) {
        std::size_t end = i + 3;
        std::uint32_t value = 0;
        if (packet.compare(i, 2, "&#") == 0 && i + 2 < packet.size() && (packet[i + 2] | 0x20) == 'x') {
            for (; end < packet.size() && end < i + 11 && std::isxdigit(static_cast<unsigned char>(packet[end])); ++end)
                value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(packet[end]))
                                                                    ? packet[end] - '0'
                                                                    : (packet[end] | 0x20) - 'a' + 10);
        }
        // Controls (and what is no character) are left for the toolkit to judge.
        if (end > i + 3 && end < packet.size() && packet[end] == ';' && value >= 0x20) {
            out += "&#" + std::to_string(value) + ";";
            i = end + 1;
        } else {
            out.push_back(packet[i]);
            ++i;
        }
    }
    return out;
}

// Reads the metadata of the picture open() gives, which throws what Exiv2
// throws on a format it does not know.
template <class Open>
ExivRead ReadWith(const Open& open, MetadataFields& fields)
{
    StartExiv2();
    fields = {};
    // Exiv2 0.27 still hands its images over in std::auto_ptr.
    std::unique_ptr<Exiv2::Image> image;
    try {
        // Some of the format tests throw on bytes that are no format of
        // theirs, rather than saying no: any failure here is no format.
        image.reset(open().release());
    } catch (const std::bad_alloc&) {
        return ExivRead::outOfMemory;
    } catch (const std::exception&) {
        return ExivRead::unknownType;
    }
    if (!image)
        return ExivRead::unknownType;
    try {
        std::unique_lock<std::mutex> lock;
        if (!g_oneThread.load(std::memory_order_relaxed))
            lock = std::unique_lock(ReadingTurn());
        image->readMetadata();
        // The packet as the file holds it, not made again from what was read.
        image->writeXmpFromPacket(true);
        if (const std::string packet = image->xmpPacket(); HasHexReference(packet))
            Exiv2::XmpParser::decode(image->xmpData(), WithDecimalReferences(packet));
    } catch (const std::bad_alloc&) {
        return ExivRead::outOfMemory;
    } catch (const std::exception&) {
        // Exiv2's errors, and the standard library's that its readers let
        // out (a length error from a size the file claims).
        return ExivRead::damaged;
    }
    const Exiv2::ExifData& exif = image->exifData();
    fields.dateTimeOriginal = Exif(exif, 0x9003, "Photo");
    fields.offsetTimeOriginal = Exif(exif, 0x9011, "Photo");
    fields.dateTimeDigitized = Exif(exif, 0x9004, "Photo");
    fields.offsetTimeDigitized = Exif(exif, 0x9012, "Photo");
    fields.userComment = Exif(exif, 0x9286, "Photo");
    fields.imageDescription = Exif(exif, 0x010E, "Image");
    fields.xpTitle = Exif(exif, 0x9C9B, "Image");
    fields.xpComment = Exif(exif, 0x9C9C, "Image");
    fields.exifBigEndian = image->byteOrder() == Exiv2::bigEndian;
    const Exiv2::IptcData& iptc = image->iptcData();
    fields.iptcCharacterSet = Iptc(iptc, 90, 1);
    fields.iptcObjectName = Iptc(iptc, 5, 2);
    fields.iptcCaption = Iptc(iptc, 120, 2);
    const Exiv2::XmpData& xmp = image->xmpData();
    fields.xmpTitle = Xmp(xmp, "Xmp.dc.title");
    fields.xmpDescription = Xmp(xmp, "Xmp.dc.description");
    return ExivRead::read;
}

} // namespace

ExivRead ReadExivMetadata(const unsigned char* bytes, std::size_t size, MetadataFields& fields)
{
    return ReadWith([&] { return Exiv2::ImageFactory::open(bytes, static_cast<long>(size)); }, fields);
}

ExivRead ReadExivMetadata(int descriptor, MetadataFields& fields)
{
    return ReadWith(
        [descriptor] {
            // Exiv2 0.27 takes its readers in std::auto_ptr alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            Exiv2::BasicIo::AutoPtr io(new CDescriptorIo(descriptor));
#pragma GCC diagnostic pop
            return Exiv2::ImageFactory::open(io);
        },
        fields);
}

void ExivReadsOnOneThread()
{
    g_oneThread = true;
}

std::string_view ExivReadCause(ExivRead outcome)
{
    switch (outcome) {
    case ExivRead::damaged: return kPictureDamaged;
    case ExivRead::outOfMemory: return kPictureTooLargeForMemory;
    case ExivRead::read:
    case ExivRead::unknownType: break;
    }
    return {};
}
