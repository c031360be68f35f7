// The image work of thumbnails, on libvips, built as a module of its own
// and loaded on first use (see ImageCodec.h).

#include "thumbs/ImageCodec.h"

#include <vips/vips8>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// libvips keeps one error buffer for the whole process; taking it also
// empties it, so each failure is told once. Two pictures failing at the
// same instant may see each other's words.
std::string TakeVipsError(std::string_view fallback)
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
    std::string cause;
    for (const std::string_view line : lines)
        cause.append(cause.empty() ? "" : "; ").append(line);
    g_free(text);
    if (cause.empty())
        cause = fallback;
    return cause;
}

// libvips is set up once for the process. Its operation cache would only
// keep the buffers of files never seen again.
const std::string& StartVips()
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        if (VIPS_INIT("lumigrove") != 0) {
            failure = "libvips could not start: " + TakeVipsError("no reason given");
            return;
        }
        vips_cache_set_max(0);
    });
    return failure;
}

// How thumbnails of pictures with one suffix are written.
struct Saver
{
    std::string operation; // a libvips saver to a target; empty: none
    bool takesQuality = false;
    bool av1 = false;
    std::string cause; // why there is none
};

Saver FindSaver(const std::string& suffix)
{
    Saver saver;
    const bool plain = !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!plain) {
        saver.cause = suffix.empty() ? "no file suffix to tell the image format"
                                     : "libvips cannot write ." + suffix + " files";
        return saver;
    }
    std::string lower = suffix;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The HEIF saver writes AVIF only when asked for AV1.
    saver.av1 = lower == "avif";
    const char* found = vips_foreign_find_save_target(saver.av1 ? ".heif" : ("." + lower).c_str());
    vips_error_clear();
    if (!found) {
        saver.cause = "libvips cannot write ." + suffix + " files";
        return saver;
    }
    saver.operation = found;
    // A saver's arguments are properties of its class: one named "Q" sets the quality.
    if (VipsOperation* op = vips_operation_new(found)) {
        saver.takesQuality = g_object_class_find_property(G_OBJECT_GET_CLASS(op), "Q") != nullptr;
        g_object_unref(op);
    }
    vips_error_clear();
    return saver;
}

// Reads the picture through a descriptor (libvips keeps a copy of it), so libvips picks the loader from
// the first bytes alone: given a file name it also asks every loader that
// reads files only, some of which open the file again and again (a
// database check among them), and it would read "[...]" at the end of the
// name as load options.
vips::VImage Shrink(int descriptor, int size)
{
    // A truncated picture fails rather than giving a thumbnail half grey;
    // the loader of a source is told so through the option string, as
    // libvips 8.14 drops fail_on there.
    vips::VImage image = vips::VImage::thumbnail_source(vips::VSource::new_from_descriptor(descriptor), size,
                                                        vips::VImage::option()
                                                            ->set("height", size)
                                                            ->set("size", VIPS_SIZE_DOWN)
                                                            ->set("option_string", "fail_on=truncated"));
    // The picture's own profile, on the few pixels left. An export profile
    // given to the thumbnail operation would also convert pictures without
    // one, from a guessed profile that shifts saturated colours; a profile
    // lcms cannot read is passed over, as browsers do.
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        try {
            image = image.icc_transform("srgb", vips::VImage::option()->set("embedded", true));
        } catch (const vips::VError&) {
            vips_error_clear();
        }
    }
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    return image;
}

std::string Encode(const vips::VImage& image, const Saver& saver, int quality)
{
    vips::VTarget target = vips::VTarget::new_to_memory();
    vips::VOption* options = vips::VImage::option()->set("in", image)->set("target", target)->set("strip", true);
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
    return std::string(static_cast<const char*>(data), length);
}

class CVipsCodec final : public IImageCodec
{
public:
    std::string CannotWrite(const std::string& suffix) override { return SaverFor(suffix).cause; }

    bool MakeThumbnail(int descriptor, const std::string& suffix, int size, int quality, std::string& bytes,
                       std::string& cause) override
    {
        const Saver saver = SaverFor(suffix);
        if (saver.operation.empty()) {
            cause = saver.cause;
            return false;
        }
        try {
            bytes = Encode(Shrink(descriptor, size), saver, quality);
        } catch (const vips::VError&) {
            cause = TakeVipsError("libvips could not read it");
            return false;
        }
        if (bytes.empty()) {
            cause = TakeVipsError("libvips wrote nothing");
            return false;
        }
        return true;
    }

    void SetConcurrency(int threads) override { vips_concurrency_set(threads); }
    void ThreadDone() override { vips_thread_shutdown(); }

private:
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
