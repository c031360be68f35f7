// The image work of thumbnails, on libvips, built as a module of its own
// and loaded on first use (see ImageCodec.h).

#include "imaging/Cores.h"
#include "imaging/ExivReader.h"
#include "imaging/ImageCodec.h"

#include <vips/vips8>
#include <vips/vector.h> // the switch of vector code alone, not liborc

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// ------------------------------------------------------------ libvips' words

// libvips keeps one error buffer for the whole process; taking it also
// empties it, so each failure is told once. Two pictures failing at the
// same instant may see each other's words.
std::string TakeVipsError()
{
    char* text = vips_error_buffer_copy();
    const std::string_view all = text ? text : "";
    // One line per message; a failing read often repeats its message.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(start, end - start);
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
        start = end + 1;
    }
    std::string joined;
    for (const std::string_view line : lines)
        joined.append(joined.empty() ? "" : "; ").append(line);
    g_free(text);
    return joined;
}

bool Mentions(std::string_view text, std::string_view words)
{
    return text.find(words) != std::string_view::npos;
}

constexpr std::string_view kNotAnImage = "it is not an image Lumigrove can read";
constexpr std::string_view kDamaged = kPictureDamaged;
constexpr std::string_view kNoMemory = kPictureTooLargeForMemory;

// What the user is told when libvips could not make a thumbnail. Its own
// messages name its parts ("VipsForeignLoad: source is not in a known
// format"); the common ones get plain words, the others keep their sense
// without the names.
std::string PlainCause(const std::string& vipsText)
{
    struct Kind
    {
        std::string_view libvips;
        std::string_view plain;
    };
    static constexpr Kind kKinds[] = {
        {"not in a known format", kNotAnImage},
        {"out of memory", kNoMemory},
        // The decoders' words for a file that ends too soon or holds
        // something else than it should.
        {"Premature end", kDamaged},         // JPEG
        {"Unexpected end", kDamaged},        // GIF, HEIF
        {"no frames in GIF", kDamaged},
        {"libpng read error", kDamaged},     // PNG, after its own warning
        {"unable to parse image", kDamaged}, // WebP
        {"truncated", kDamaged},
        {"CRC error", kDamaged},
        {"Corrupt", kDamaged},
        {"Bogus", kDamaged},
        {"Invalid", kDamaged},
    };
    for (const Kind& kind : kKinds)
        if (Mentions(vipsText, kind.libvips))
            return std::string(kind.plain);
    // "VipsJpeg: ...; source: ..." without the part names before each colon.
    std::string words;
    std::size_t start = 0;
    while (start < vipsText.size()) {
        std::size_t end = vipsText.find("; ", start);
        if (end == std::string::npos)
            end = vipsText.size();
        std::string_view line(vipsText.data() + start, end - start);
        const std::size_t colon = line.find(": ");
        if (colon != std::string_view::npos && line.substr(0, colon).find(' ') == std::string_view::npos)
            line.remove_prefix(colon + 2);
        words.append(words.empty() ? "" : "; ").append(line);
        start = end + 2;
    }
    if (words.empty())
        return "it could not be read or converted";
    return "it could not be read or converted (" + words + ")";
}

// libvips' warnings go through GLib's log to standard error, one raw line
// each, from whichever of its threads met them, tied to no picture. The
// kinds below are dropped: they restate a failure that is reported in our
// own words anyway, or note something in a picture whose thumbnail came
// out right. Any other kind is told once, in a line of ours.
void OnVipsWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    static constexpr std::string_view kDropped[] = {
        // Restated by the failure of the picture.
        "error in tile", "not enough data", "Unexpected end", "Premature end", "contains no image", "no frames",
        "CRC error", "bad adaptive filter",
        "Invalid frame data", "read gave", "killed for image",
        // Bytes the JPEG decoder skipped over in a picture it then decoded.
        "Corrupt JPEG data", "Invalid SOS", "extraneous bytes",
        // Colour information passed over: the picture is taken as sRGB, as
        // browsers do.
        "ignoring nclx", "iCCP", "known incorrect", "lcms", "profile",
        // TIFF tags libtiff does not know, which thumbnails do not need.
        "Unknown field",
    };
    const std::string_view text = message ? message : "";
    if (text.empty())
        return;
    for (const std::string_view dropped : kDropped)
        if (Mentions(text, dropped))
            return;
    // A damaged file can repeat one warning for every line; a few distinct
    // notes are enough to tell something is amiss. Never freed: libvips'
    // threads may still warn while the process ends.
    static std::mutex& mutex = *new std::mutex;
    static std::vector<std::string>& told = *new std::vector<std::string>;
    std::lock_guard lock(mutex);
    if (told.size() >= 20 || std::find(told.begin(), told.end(), text) != told.end())
        return;
    told.emplace_back(text);
    std::fprintf(stderr, "Note from the image library: %s\n", message);
}

void ChooseVectorCode();

// libvips is set up once for the process. Its operation cache would only
// keep the buffers of files never seen again.
const std::string& StartVips()
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        if (VIPS_INIT("lumigrove") != 0) {
            const std::string why = TakeVipsError();
            failure = "the image library could not start" + (why.empty() ? "" : ": " + why);
            return;
        }
        vips_cache_set_max(0);
        ChooseVectorCode();
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                          OnVipsWarning, nullptr);
    });
    return failure;
}

// ------------------------------------------------------------------ saving

// How thumbnails of pictures with one suffix are written.
struct Saver
{
    std::string operation; // a libvips saver to a target; empty: none
    bool takesQuality = false;
    bool av1 = false;
    bool webp = false; // whose saver's own EXIF block is taken out again
    std::string format; // what it writes, as libvips' operations are named: "jpeg"
    std::string cause; // why there is none
};

// "jpeg" of "jpegload_source" or "jpegsave_target": what a loader reads
// and a saver writes.
std::string_view FormatOfOperation(std::string_view operation, std::string_view verb)
{
    const std::size_t at = operation.find(verb);
    return at == std::string_view::npos ? operation : operation.substr(0, at);
}

Saver FindSaver(const std::string& suffix)
{
    Saver saver;
    const bool plain = !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    const std::string cannot = "Lumigrove cannot write ." + suffix + " images";
    if (!plain) {
        saver.cause = suffix.empty() ? "no file suffix to tell the image format" : cannot;
        return saver;
    }
    std::string lower = suffix;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The HEIF saver writes AVIF only when asked for AV1.
    saver.av1 = lower == "avif";
    saver.webp = lower == "webp";
    const char* found = vips_foreign_find_save_target(saver.av1 ? ".heif" : ("." + lower).c_str());
    TakeVipsError();
    if (!found) {
        saver.cause = cannot;
        return saver;
    }
    saver.operation = found;
    // Found by its type's name ("VipsForeignSaveJpegTarget"); loaders say
    // who read a picture by their nickname ("jpegload_source").
    if (const char* nickname = vips_nickname_find(g_type_from_name(found)))
        saver.format = FormatOfOperation(nickname, "save");
    // A saver's arguments are properties of its class: one named "Q" sets the quality.
    if (VipsOperation* op = vips_operation_new(found)) {
        saver.takesQuality = g_object_class_find_property(G_OBJECT_GET_CLASS(op), "Q") != nullptr;
        g_object_unref(op);
    }
    TakeVipsError();
    return saver;
}

// Everything libvips read beside the pixels goes: EXIF (with the GPS
// position, the camera and its owner), XMP, IPTC, Photoshop blocks, PNG
// text, comments, the orientation (already applied) and the colour
// profile. Savers write whatever they find here, and some ignore the strip
// flag (WebP in libvips 8.14). No profile is needed: the pixels are sRGB
// by now, which is what browsers take an untagged picture to be, and a
// profile is bytes on every thumbnail that can name the camera or monitor
// it was made for.
vips::VImage WithoutMetadata(const vips::VImage& image)
{
    vips::VImage bare = image.copy();
    gchar** fields = vips_image_get_fields(bare.get_image());
    // The fields of the header itself (width, bands, ...) are not removable
    // and stay.
    for (gchar** field = fields; *field; ++field)
        vips_image_remove(bare.get_image(), *field);
    g_strfreev(fields);
    return bare;
}

// The WebP saver of libvips 8.14 makes an EXIF block of its own (the
// orientation and resolution) even from a picture stripped of every field,
// and writes it whatever the strip flag says. Its chunks are dropped from the
// RIFF container here, and their bits in the extended header cleared, so a
// WebP thumbnail carries no EXIF, XMP or profile like every other format.
void DropWebpMetadata(std::string& bytes)
{
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WEBP") != 0)
        return;
    std::string kept = bytes.substr(0, 12);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint64_t length = le32(at + 4);
        const std::uint64_t whole = 8 + length + (length & 1);
        if (at + whole > bytes.size())
            return; // not a container we understand: left as the saver wrote it
        const std::string_view tag(bytes.data() + at, 4);
        if (tag != "EXIF" && tag != "XMP " && tag != "ICCP") {
            kept.append(bytes, at, whole);
            // VP8X flags: 0x20 profile, 0x08 EXIF, 0x04 XMP.
            if (tag == "VP8X" && length >= 1)
                kept[kept.size() - whole + 8] = static_cast<char>(kept[kept.size() - whole + 8] & ~0x2C);
        }
        at += whole;
    }
    const std::uint32_t riff = static_cast<std::uint32_t>(kept.size() - 8);
    for (int i = 0; i < 4; ++i)
        kept[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    bytes = std::move(kept);
}

std::string Encode(const vips::VImage& image, const Saver& saver, int quality, bool strip)
{
    vips::VTarget target = vips::VTarget::new_to_memory();
    vips::VOption* options = vips::VImage::option()->set("in", image)->set("target", target)->set("strip", strip);
    if (saver.takesQuality)
        options->set("Q", std::clamp(quality, 1, 100));
    if (saver.av1)
        options->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1);
    vips::VImage::call(saver.operation.c_str(), options);
    VipsBlob* blob = target.get_target()->blob;
    if (!blob)
        return {};
    std::size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    std::string bytes(static_cast<const char*>(data), length);
    if (saver.webp && strip)
        DropWebpMetadata(bytes);
    return bytes;
}

// ------------------------------------------------------------ large pictures

std::string Megapixels(double pixels)
{
    char text[64];
    if (pixels < 1e6)
        std::snprintf(text, sizeof text, "%.0f pixels", pixels);
    else
        std::snprintf(text, sizeof text, pixels < 1e7 ? "%.1f megapixels" : "%.0f megapixels", pixels / 1e6);
    return text;
}

std::string Megabytes(double bytes)
{
    return std::to_string(static_cast<long long>(std::ceil(bytes / 1e6))) + " MB";
}

// What a loader holds at once, in bytes, when it must read the whole
// picture before the first line comes out, whatever the size of the
// thumbnail; 0 for those that read a few lines or tiles at a time (JPEG,
// PNG, TIFF, WebP, which decodes at the reduced size). Measured with
// libvips 8.14 on pictures of 16 and 100 megapixels.
double WholeReadBytes(const vips::VImage& header)
{
    const std::string_view loader = header.get_typeof("vips-loader") != 0 ? header.get_string("vips-loader") : "";
    const bool interlaced = header.get_typeof("interlaced") != 0 && header.get_int("interlaced") != 0;
    const double bands = header.bands();
    double perPixel = 0;
    if (loader.starts_with("jpegload") && interlaced) {
        // A progressive JPEG keeps every DCT coefficient, two bytes a
        // sample; with 4:2:0 the two colour planes are a quarter each.
        const bool subsampled = header.get_typeof("jpeg-chroma-subsample") != 0 &&
                                std::string_view(header.get_string("jpeg-chroma-subsample")) == "4:2:0";
        perPixel = 2 * (subsampled && bands >= 3 ? bands - 1.5 : bands);
    } else if (loader.starts_with("pngload") && interlaced) {
        perPixel = bands * static_cast<double>(vips_format_sizeof(header.format()));
    } else if (loader.starts_with("gifload")) {
        perPixel = 6; // the frame in RGBA, and its colour indexes
    } else if (loader.starts_with("heifload") || loader.starts_with("jxlload")) {
        perPixel = 8; // the decoded planes, then the picture in RGB
    }
    return perPixel * header.width() * header.height();
}

// What the pictures read whole hold, across all workers, stays within one
// budget: two large ones wait for each other instead of adding up. A
// picture that needs more than the whole budget was refused before.
class CWholeReadBudget
{
public:
    // Waits until bytes fit beside what the others hold; false when the
    // work was cancelled first.
    bool Take(double bytes, double budget, const std::atomic<bool>* cancel)
    {
        std::unique_lock lock(m_mutex);
        while (m_held > 0 && m_held + bytes > budget) {
            if (cancel && cancel->load())
                return false;
            m_given.wait_for(lock, std::chrono::milliseconds(50));
        }
        m_held += bytes;
        return true;
    }

    void Give(double bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held -= bytes;
        }
        m_given.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_given;
    double m_held = 0;
};

struct BudgetShare
{
    CWholeReadBudget& budget;
    double bytes;
    ~BudgetShare() { budget.Give(bytes); }
};

bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// The picture's bytes as libvips reads them: libvips' own descriptor
// source, but a read after a cancel fails, which stops the decoder within a
// few kilobytes of the picture, also one that reads it whole in one call
// (interlaced PNG, progressive JPEG). libvips' own kill flag would stop the
// work only between the few strips of a thumbnail, seconds apart in a large
// picture. Decoders that have all the bytes before they start (GIF, HEIF,
// WebP) finish their call first.
//
// A subclass rather than libvips' custom source: that one emits a GObject
// signal for every read, and signals are emitted under one lock of the
// whole process, which the decoders of every core then queue for, a hundred
// times a picture.
struct LumigroveSource
{
    VipsSource parent_instance;
    const std::atomic<bool>* cancel;
};

struct LumigroveSourceClass
{
    VipsSourceClass parent_class;
};

G_DEFINE_TYPE(LumigroveSource, lumigrove_source, VIPS_TYPE_SOURCE)

gint64 ReadUnlessCancelled(VipsSource* source, void* buffer, size_t length)
{
    const std::atomic<bool>* cancel = reinterpret_cast<LumigroveSource*>(source)->cancel;
    if (cancel && cancel->load()) {
        errno = ECANCELED;
        return -1;
    }
    return VIPS_SOURCE_CLASS(lumigrove_source_parent_class)->read(source, buffer, length);
}

void lumigrove_source_class_init(LumigroveSourceClass* type)
{
    VIPS_SOURCE_CLASS(type)->read = ReadUnlessCancelled;
}

void lumigrove_source_init(LumigroveSource* source)
{
    source->cancel = nullptr;
}

// A source over descriptor; libvips reads a copy of it of its own, so
// nothing it holds can outlive the caller's. Null when the system has no
// descriptor to spare.
VipsSource* OpenPicture(int descriptor, const std::atomic<bool>* cancel)
{
    auto* source = static_cast<LumigroveSource*>(g_object_new(lumigrove_source_get_type(), "descriptor", descriptor, nullptr));
    source->cancel = cancel;
    if (vips_object_build(VIPS_OBJECT(source)) != 0) {
        const int why = errno;
        TakeVipsError();
        g_object_unref(source);
        errno = why != 0 ? why : EMFILE;
        return nullptr;
    }
    return VIPS_SOURCE(source);
}

// ------------------------------------------------------ compiled vector code

// libvips builds some steps of a pipeline (the reductions of a thumbnail)
// as vector code it compiles with liborc when the pipeline is built, and
// frees when the pipeline is dropped. liborc keeps that code in one list
// of memory chunks for the whole process, and frees a program's chunk
// without a lock: a pipeline dropped on one thread while another is built
// or dropped on another corrupts the heap (seen as "malloc_consolidate():
// unaligned fastbin chunk detected" over thousands of thumbnails). So
// either no vector code is made at all, or pipelines are built and dropped
// one at a time, with the decoding and encoding in between side by side.
//
// Building a pipeline reads the picture's header, a few milliseconds that
// add up when every core waits its turn: past a few cores the lock holds
// the run back more than vector code speeds it up (on 15 cores a run took
// half as long again with it), below them the lock costs next to nothing
// and vector code saves a tenth. LUMIGROVE_VECTOR_CODE=on or off decides
// instead, for the tests of either way on any machine.
constexpr unsigned kMostCoresForVectorCode = 4;

void ChooseVectorCode()
{
    const char* chosen = std::getenv("LUMIGROVE_VECTOR_CODE");
    const std::string_view choice = chosen ? chosen : "";
    bool vector = UsableCores() <= kMostCoresForVectorCode;
    if (choice == "on")
        vector = true;
    else if (choice == "off")
        vector = false;
    // VIPS_NOVECTOR, libvips' own switch, has turned it off already.
    if (!vector)
        vips_vector_set_enabled(FALSE);
}

// Held while a pipeline is built or dropped, when vector code is made;
// vips_vector_isenabled() no longer changes once libvips has started.
class CVectorCodeTurn
{
public:
    CVectorCodeTurn() : m_held(vips_vector_isenabled() != FALSE)
    {
        if (m_held)
            Lock().lock();
    }
    ~CVectorCodeTurn()
    {
        if (m_held)
            Lock().unlock();
    }
    CVectorCodeTurn(const CVectorCodeTurn&) = delete;
    CVectorCodeTurn& operator=(const CVectorCodeTurn&) = delete;

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    bool m_held;
};

// Drops a picture's pipeline in its turn, whichever way the work ends:
// declared after the image, it goes first.
class CPipelineDrop
{
public:
    explicit CPipelineDrop(vips::VImage& image) : m_image(image) {}
    ~CPipelineDrop()
    {
        const CVectorCodeTurn turn;
        m_image = vips::VImage();
    }
    CPipelineDrop(const CPipelineDrop&) = delete;
    CPipelineDrop& operator=(const CPipelineDrop&) = delete;

private:
    vips::VImage& m_image;
};

// Held shared while a picture is made, alone while a failed one is made
// again for the words of its failure (CVipsCodec::MakeThumbnail).
std::shared_mutex& ErrorTurn()
{
    static std::shared_mutex turn;
    return turn;
}

// ----------------------------------------------------------------- codec

class CVipsCodec final : public IImageCodec
{
public:
    std::string CannotWrite(const std::string& suffix) override { return SaverFor(suffix).cause; }

    std::string LibraryVersion() override { return std::string("libvips ") + vips_version_string(); }

    CodecOutcome MakeThumbnail(int descriptor, const std::string& suffix, const ThumbnailRequest& request,
                               std::string& bytes, std::string& cause) override
    {
        const Saver saver = SaverFor(suffix);
        if (saver.operation.empty()) {
            cause = saver.cause;
            return CodecOutcome::failed;
        }
        return InOwnWords(descriptor, request.cancel, cause,
                          [&] { return Make(descriptor, saver, request, bytes, cause); });
    }

    // Exiv2 reads the blocks of metadata through the descriptor, so only
    // what it looks at is read from the disk: the segments before a JPEG's
    // pixels, a PNG's chunk headers. A format it has no reader for (SVG,
    // PDF, a bare JPEG XL) libvips looks at: an image it reads is readable,
    // only without metadata.
    bool ReadMetadata(int descriptor, MetadataFields& fields, std::string& cause) override
    {
        struct stat st {};
        if (::fstat(descriptor, &st) != 0) {
            cause = std::strerror(errno);
            return false;
        }
        const ExivRead outcome = st.st_size > 0 ? ReadExivMetadata(descriptor, fields) : ExivRead::unknownType;
        if (outcome == ExivRead::read)
            return true;
        if (outcome != ExivRead::unknownType) {
            cause = ExivReadCause(outcome);
            return false;
        }
        return LibvipsReads(descriptor, cause);
    }

    void SetConcurrency(int threads) override { vips_concurrency_set(threads); }
    void ThreadDone() override { vips_thread_shutdown(); }

private:
    // Runs work (which reads the picture from descriptor's start and
    // throws vips::VError when libvips fails) beside the other pictures.
    // libvips keeps one error buffer for the whole process: the words
    // there may be another picture's, or another picture failing at the
    // same time may have taken this one's. So a picture that failed is
    // tried again alone, once the pictures under way are done, and its
    // words are its own. Failures are rare; the others wait only then.
    template <class Work>
    CodecOutcome InOwnWords(int descriptor, const std::atomic<bool>* cancel, std::string& cause, const Work& work)
    {
        const auto cancelled = [cancel] { return Cancelled(cancel); };
        if (cancelled())
            return CodecOutcome::cancelled;
        // A read after a cancel fails, wherever the decoder is: what fails
        // then is the cancel, not the picture.
        const auto unlessCancelled = [&](CodecOutcome outcome) {
            return outcome == CodecOutcome::failed && cancelled() ? CodecOutcome::cancelled : outcome;
        };
        try {
            const std::shared_lock together(ErrorTurn());
            return unlessCancelled(work());
        } catch (const vips::VError&) {
            if (cancelled())
                return CodecOutcome::cancelled;
        }
        const std::unique_lock alone(ErrorTurn());
        TakeVipsError();
        if (cancelled())
            return CodecOutcome::cancelled;
        if (::lseek(descriptor, 0, SEEK_SET) != 0) {
            cause = std::strerror(errno);
            return CodecOutcome::failed;
        }
        try {
            return unlessCancelled(work());
        } catch (const vips::VError&) {
            const std::string text = TakeVipsError();
            if (cancelled())
                return CodecOutcome::cancelled;
            cause = PlainCause(text);
            return CodecOutcome::failed;
        }
    }

    // Whether libvips has a loader for the picture, by its first bytes.
    static bool LibvipsReads(int descriptor, std::string& cause)
    {
        VipsSource* opened = OpenPicture(descriptor, nullptr);
        if (!opened) {
            cause = std::strerror(errno);
            return false;
        }
        const vips::VSource source(opened);
        if (vips_foreign_find_load_source(source.get_source()))
            return true;
        TakeVipsError();
        cause = kNotAnImage;
        return false;
    }

    CodecOutcome Make(int descriptor, const Saver& saver, const ThumbnailRequest& request, std::string& bytes,
                      std::string& cause)
    {
        // Read through a descriptor, so libvips picks the loader from the
        // first bytes alone: given a file name it also asks every loader
        // that reads files only, some of which open the file again and again
        // (a database check among them), and it would read "[...]" at the
        // end of the name as load options.
        VipsSource* opened = OpenPicture(descriptor, request.cancel);
        if (!opened) {
            cause = std::strerror(errno);
            return CodecOutcome::failed;
        }
        vips::VSource source(opened);
        if (!vips_foreign_find_load_source(source.get_source())) {
            TakeVipsError();
            cause = kNotAnImage;
            return CodecOutcome::failed;
        }

        // The header alone first: a few bytes can claim a picture that takes
        // gigabytes to decode. It tells the size of the page the thumbnail
        // is made of (the first, or a HEIF file's main picture), not of all
        // pages; the thumbnail reads the same source again from its start.
        double wholeRead = 0;
        {
            const vips::VImage header = vips::VImage::new_from_source(
                source, "", vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
            const double pixels = static_cast<double>(header.width()) * header.height();
            if (pixels > static_cast<double>(request.maxPixels)) {
                std::string size = Megapixels(pixels);
                std::string limit = Megapixels(static_cast<double>(request.maxPixels));
                if (size == limit) { // rounded alike: the exact counts tell them apart
                    size = std::to_string(static_cast<long long>(pixels)) + " pixels";
                    limit = std::to_string(request.maxPixels) + " pixels";
                }
                cause = std::to_string(header.width()) + " x " + std::to_string(header.height()) + " pixels (" +
                        size + ") is more than the limit of " + limit;
                return CodecOutcome::failed;
            }
            wholeRead = WholeReadBytes(header);
            if (request.asIsWhenFit && header.width() <= request.size && header.height() <= request.size &&
                (header.get_typeof(VIPS_META_ORIENTATION) == 0 || header.get_int(VIPS_META_ORIENTATION) <= 1) &&
                header.get_typeof(VIPS_META_ICC_NAME) == 0 &&
                header.get_typeof("vips-loader") != 0 &&
                FormatOfOperation(header.get_string("vips-loader"), "load") == saver.format)
                return CodecOutcome::asIs;
        }
        const double budget = static_cast<double>(request.wholeReadBytes);
        if (wholeRead > budget) {
            cause = "it must be read whole, which takes " + Megabytes(wholeRead) + " here, more than the " +
                    Megabytes(budget) + " the pixel limit allows";
            return CodecOutcome::failed;
        }
        if (!m_wholeReads.Take(wholeRead, budget, request.cancel))
            return CodecOutcome::cancelled;
        const BudgetShare share{m_wholeReads, wholeRead};

        // A truncated picture fails rather than giving a thumbnail half
        // grey; the loader of a source is told so through the option string,
        // as libvips 8.14 drops fail_on there.
        vips::VImage image;
        const CPipelineDrop drop(image);
        {
            const CVectorCodeTurn turn;
            image = vips::VImage::thumbnail_source(source, request.size,
                                                   vips::VImage::option()
                                                       ->set("height", request.size)
                                                       ->set("size", VIPS_SIZE_DOWN)
                                                       ->set("option_string", "fail_on=truncated"));
        }
        // The picture's own profile, on the few pixels left. An export
        // profile given to the thumbnail operation would also convert
        // pictures without one, from a guessed profile that shifts saturated
        // colours; a profile lcms cannot read is passed over, as browsers do.
        if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
            try {
                image = image.icc_transform("srgb", vips::VImage::option()->set("embedded", true));
            } catch (const vips::VError&) {
                TakeVipsError();
            }
        }
        if (image.interpretation() != VIPS_INTERPRETATION_sRGB)
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);

        if (request.keepMetadata) {
            // Turned upright already: an orientation left in the EXIF would
            // turn it again.
            image = image.copy();
            image.remove(VIPS_META_ORIENTATION);
            if (image.get_typeof("exif-ifd0-Orientation") != 0)
                image.set("exif-ifd0-Orientation", "1");
        }
        bytes = Encode(request.keepMetadata ? image : WithoutMetadata(image), saver, request.quality,
                       !request.keepMetadata);
        if (bytes.empty()) {
            cause = PlainCause(TakeVipsError());
            return CodecOutcome::failed;
        }
        return CodecOutcome::made;
    }

    Saver SaverFor(const std::string& suffix)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_savers.find(suffix);
        if (it == m_savers.end())
            it = m_savers.emplace(suffix, FindSaver(suffix)).first;
        return it->second;
    }

    std::mutex m_mutex;
    std::map<std::string, Saver> m_savers;
    CWholeReadBudget m_wholeReads;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IImageCodec* LumigroveImageCodec(std::string& failure)
{
    failure = StartVips();
    if (!failure.empty())
        return nullptr;
    static CVipsCodec codec;
    return &codec;
}
