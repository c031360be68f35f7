#include "imaging/ThumbnailMaker.h"

#include "imaging/PhotoMetadata.h"

#include "imaging/ImageParts.h"

#include "framework/Paths.h"
#include "framework/WorkThreads.h"
#include "framework/Exceptions.h"
#include "framework/FileReplacement.h"
#include "imaging/Cores.h"
#include "imaging/ImageCodec.h"
#include "imaging/MetadataWorkers.h"
#include "imaging/ModulePlaces.h"
#include "framework/Mbcs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr const char* kModuleName = "liblumigrove-vips.so";

// The suffix of the file name without its dot, or empty.
std::string SuffixOf(const std::string& picture)
{
    const std::size_t extension = ExtensionStart(picture, FileNameStart(picture));
    return extension == mbcs::npos ? std::string() : picture.substr(extension);
}

enum class Outcome { made, alreadyThere, failed, cancelled };


struct Done
{
    std::size_t index = 0;
    Outcome outcome = Outcome::failed;
    std::string cause;
    bool writing = false; // failed writing the target, not reading the picture
};

bool Before(const struct timespec& a, const struct timespec& b)
{
    if (a.tv_sec != b.tv_sec)
        return a.tv_sec < b.tv_sec;
    return a.tv_nsec < b.tv_nsec;
}

// What stands at a thumbnail's path, and whether it still serves the picture.
enum class Existing { none, keep, remake, notAFile };

Existing LookAtThumbnail(const std::string& path, const struct stat& picture, ThumbnailOptions::Mode mode)
{
    struct stat thumb {};
    if (::lstat(path.c_str(), &thumb) != 0)
        return Existing::none;
    // A symbolic link is judged by the file it leads to; one leading
    // nowhere is as good as none, and is replaced.
    if (S_ISLNK(thumb.st_mode) && ::stat(path.c_str(), &thumb) != 0)
        return Existing::none;
    if (!S_ISREG(thumb.st_mode))
        return Existing::notAFile;
    switch (mode) {
    case ThumbnailOptions::Mode::missing:
        return Existing::keep;
    case ThumbnailOptions::Mode::force:
        return Existing::remake;
    case ThumbnailOptions::Mode::refresh:
        break;
    }
    // Older than its picture, or than the picture's last change of any
    // kind: a picture replaced by an older file keeps its old time but
    // not its change time, which no program can set back.
    const bool stale = Before(thumb.st_mtim, picture.st_mtim) || Before(thumb.st_ctim, picture.st_ctim);
    return stale ? Existing::remake : Existing::keep;
}

struct Descriptor
{
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// The image library, loaded once for the process: from LUMIGROVE_IMAGE_MODULE
// when set, else beside an installed program (../lib/lumigrove/), else
// where the build left it.
struct LoadedCodec
{
    IImageCodec* codec = nullptr;
    std::string failure;
};

#ifdef LUMIGROVE_IMAGE_CODEC_LINKED
extern "C" IImageCodec* LumigroveImageCodec(std::string& failure);
#endif

const LoadedCodec& LoadCodec()
{
    static std::once_flag once;
    static LoadedCodec loaded;
    std::call_once(once, [] {
#ifdef LUMIGROVE_IMAGE_CODEC_LINKED
        const char* chosen = std::getenv("LUMIGROVE_IMAGE_MODULE");
        if (!chosen || !*chosen) {
            loaded.codec = LumigroveImageCodec(loaded.failure);
            return;
        }
        const std::vector<std::string> candidates = ModulePlaces("LUMIGROVE_IMAGE_MODULE", kModuleName, nullptr);
#else
        const std::vector<std::string> candidates =
            ModulePlaces("LUMIGROVE_IMAGE_MODULE", kModuleName, LUMIGROVE_IMAGE_MODULE_BUILT);
#endif
        std::string reasons;
        for (const std::string& candidate : candidates) {
            void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                const char* why = ::dlerror();
                reasons += (reasons.empty() ? "" : "; ") + std::string(why ? why : candidate);
                continue;
            }
            // Never closed: the library's threads and caches live as long as the process.
            const auto entry = reinterpret_cast<ImageCodecEntry>(::dlsym(module, kImageCodecEntry));
            if (!entry) {
                reasons += (reasons.empty() ? "" : "; ") + candidate + " is not the image module";
                continue;
            }
            loaded.codec = entry(loaded.failure);
            return;
        }
        loaded.failure = "the image module could not be loaded: " + reasons;
    });
    return loaded;
}

// Gives the new file begun for target its name, replacing what stands
// there in one rename; notice, when given, is told of the file first.
// Pictures made can always be made again, so they are not pushed to the
// device one by one.
void PlaceMade(CFile& file, const std::string& target, const NamingNotice* notice)
{
    if (notice && *notice)
        (*notice)(target, file.GetIdentity());
    struct stat written {};
    file.FinishNewFile(&written, CFile::Placing::createOrReplace);
    // liborc sets the process's umask for a moment while libvips
    // compiles on another thread: a file made then lacks bits.
    const unsigned wanted = CFile::NewFileMode();
    if ((written.st_mode & 07777) != wanted)
        (void)::chmod(target.c_str(), static_cast<mode_t>(wanted));
}

void TellWriteFailure(const CFileException& e, const std::string& target, Done& done)
{
    // Named as the failure names it: the notice's own file may be another.
    done.cause = CFileException::MessageFor(e.m_cause, e.m_strFileName.empty() ? target : e.m_strFileName);
    done.writing = true;
}

// Writes bytes to target, whole before it gets its name.
void WriteMade(const std::string& target, const std::string& bytes, Done& done, const NamingNotice* notice)
{
    try {
        CFile file;
        file.StartNewFile(target, bytes.data(), bytes.size());
        PlaceMade(file, target, notice);
    } catch (const CFileException& e) {
        TellWriteFailure(e, target, done);
        return;
    }
    done.outcome = Outcome::made;
}

// What a copy holds at once: files of any size are copied a piece at a time.
constexpr std::size_t kCopyPiece = 1 << 20;

// The parts of the file open as descriptor, one after the other, in a new
// file of target's own (never a second name of the file: nothing done to
// the site then changes a photo), with the permissions of a new file; it
// gets its name once whole, so a killed run leaves no half file there. A
// cancel stops the copy between pieces and leaves nothing.
void CopyParts(int descriptor, const std::vector<ByteRange>& parts, const std::string& target,
               const std::atomic<bool>* cancel, Done& done, const NamingNotice* notice)
{
    const std::unique_ptr<char[]> piece = std::make_unique_for_overwrite<char[]>(kCopyPiece);
    try {
        CFile file;
        file.StartNewFile(target, nullptr, 0);
        for (const ByteRange& part : parts) {
            for (std::uint64_t at = part.offset, end = part.offset + part.length; at < end;) {
                if (cancel && cancel->load()) {
                    file.Abort();
                    done.outcome = Outcome::cancelled;
                    return;
                }
                const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, end - at));
                const ssize_t n = ::pread(descriptor, piece.get(), wanted, static_cast<off_t>(at));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    done.cause = n < 0 ? std::strerror(errno) : "it became shorter while it was copied";
                    file.Abort();
                    return;
                }
                file.Write(piece.get(), static_cast<std::size_t>(n));
                at += static_cast<std::uint64_t>(n);
            }
        }
        PlaceMade(file, target, notice);
    } catch (const CFileException& e) {
        TellWriteFailure(e, target, done);
        return;
    }
    done.outcome = Outcome::made;
}

// Up to count bytes of the file open as descriptor at offset; fewer only at
// its end or when it cannot be read.
std::size_t ReadAtMost(int descriptor, std::uint64_t offset, void* buffer, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(descriptor, static_cast<char*>(buffer) + got, count - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The parts of the picture open as descriptor that go out when it goes as
// it is: all of it when its metadata is kept, else its image alone (see
// FindImageParts); none when its container is not understood, and the
// picture is made anew.
std::vector<ByteRange> PartsGoingOut(int descriptor, bool keepMetadata)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return {};
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (keepMetadata)
        return { { 0, size } };
    ImageParts found = FindImageParts(size, [descriptor](std::uint64_t at, void* buffer, std::size_t count) {
        return ReadAtMost(descriptor, at, buffer, count);
    });
    return found.understood ? std::move(found.keep) : std::vector<ByteRange> {};
}

// Makes target of the picture (a regular file, as st says) with the codec.
void MakeFrom(const std::string& picture, const std::string& target, IImageCodec& codec,
              const ThumbnailRequest& request, Done& done, const NamingNotice* notice = nullptr)
{
    // Never waits, not even on a FIFO put there since the look before.
    const Descriptor descriptor(::open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (descriptor.fd < 0) {
        done.cause = std::strerror(errno);
        return;
    }
    const std::string suffix = SuffixOf(target);
    std::string bytes;
    std::vector<ByteRange> parts;
    CodecOutcome outcome = codec.MakeThumbnail(descriptor.fd, suffix, request, bytes, done.cause);
    if (outcome == CodecOutcome::asIs && (parts = PartsGoingOut(descriptor.fd, request.keepMetadata)).empty()) {
        ThumbnailRequest anew = request;
        anew.asIsWhenFit = false;
        if (::lseek(descriptor.fd, 0, SEEK_SET) != 0) {
            done.cause = std::strerror(errno);
            return;
        }
        outcome = codec.MakeThumbnail(descriptor.fd, suffix, anew, bytes, done.cause);
    }
    switch (outcome) {
    case CodecOutcome::made: WriteMade(target, bytes, done, notice); return;
    case CodecOutcome::asIs: CopyParts(descriptor.fd, parts, target, request.cancel, done, notice); return;
    case CodecOutcome::failed: return;
    case CodecOutcome::cancelled: done.outcome = Outcome::cancelled; return;
    }
}

ThumbnailRequest RequestFor(int size, int quality, std::int64_t maxPixels, const std::atomic<bool>* cancel)
{
    const std::int64_t wholeReadBytes = std::min(maxPixels, INT64_MAX / kWholeReadBytesPerPixel) * kWholeReadBytesPerPixel;
    ThumbnailRequest request;
    request.size = size;
    request.quality = quality;
    request.maxPixels = maxPixels;
    request.wholeReadBytes = wholeReadBytes;
    request.cancel = cancel;
    return request;
}

Done MakeOne(std::size_t index, const std::string& picture, IImageCodec& codec, const std::string& cannotWrite,
             const ThumbnailOptions& options, const std::atomic<bool>* cancel)
{
    Done done{index, Outcome::failed, {}};
    struct stat st {};
    if (::stat(picture.c_str(), &st) != 0) {
        done.cause = std::strerror(errno);
        return done;
    }
    if (!S_ISREG(st.st_mode)) {
        done.cause = "not a file";
        return done;
    }
    const std::string thumbnail = ThumbnailFile(picture);
    switch (LookAtThumbnail(thumbnail, st, options.mode)) {
    case Existing::keep:
        done.outcome = Outcome::alreadyThere;
        return done;
    case Existing::notAFile:
        done.cause = thumbnail + " is not a file";
        return done;
    case Existing::none:
    case Existing::remake:
        break;
    }
    if (!cannotWrite.empty()) {
        done.cause = cannotWrite;
        return done;
    }
    MakeFrom(picture, thumbnail, codec, RequestFor(options.size, options.quality, options.maxPixels, cancel), done);
    return done;
}

// A file of target's own with the bytes of source, copied whole.
void CopyBytes(const std::string& source, const std::string& target, const std::atomic<bool>* cancel, Done& done,
               const NamingNotice* notice)
{
    const Descriptor descriptor(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (descriptor.fd < 0 || ::fstat(descriptor.fd, &st) != 0) {
        done.cause = std::strerror(errno);
        return;
    }
    CopyParts(descriptor.fd, { { 0, static_cast<std::uint64_t>(st.st_size) } }, target, cancel, done, notice);
}

Done MakeJob(std::size_t index, const ImageJob& job, IImageCodec* codec, const std::string& cannotWrite,
             const ImageJobOptions& options, const std::atomic<bool>* cancel)
{
    Done done{index, Outcome::failed, {}};
    struct stat st {};
    if (::stat(job.source.c_str(), &st) != 0) {
        done.cause = std::strerror(errno);
        return done;
    }
    if (!S_ISREG(st.st_mode)) {
        done.cause = "not a file";
        return done;
    }
    const NamingNotice* notice = &options.beforeNaming;
    if (job.kind == ImageJob::Kind::original || job.kind == ImageJob::Kind::copy) {
        CopyBytes(job.source, job.target, cancel, done, notice);
        return done;
    }
    if (!cannotWrite.empty() || !codec) {
        done.cause = cannotWrite;
        return done;
    }
    ThumbnailRequest request = RequestFor(job.size, options.quality, options.maxPixels, cancel);
    request.keepMetadata = job.kind == ImageJob::Kind::webCopy && job.keepMetadata;
    request.asIsWhenFit = job.kind == ImageJob::Kind::webCopy;
    MakeFrom(job.source, job.target, *codec, request, done, notice);
    return done;
}

// What the pool hands back to the calling thread: each picture's outcome as
// it is done, or what a picture threw.
struct Finished
{
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Done> done;
    std::size_t thrown = 0; // pictures that ended by an exception
    std::exception_ptr error; // the first of them
};

// Removes what killed runs left in the folders of targets (a live run
// whose temporary is taken puts its file in again).
void RemoveLeftoversBeside(const std::vector<const std::string*>& targets)
{
    std::unordered_set<std::string> folders;
    for (const std::string* t : targets)
        if (std::string folder = CFile::FolderOf(*t); folders.insert(folder).second)
            CFileReplacement::RemoveLeftoversIn(folder, CFileReplacement::kNewFileTag);
}

// Runs work(index) for every index below total on the pool, the calling
// thread waiting and telling progress; the outcomes of the pictures that
// were done (a cancelled one is not), by index. Each thread has up to
// queuedPerThread pictures queued for it: one when a picture takes long
// (a thumbnail), more when each takes a few microseconds and handing them
// over one by one would cost more than the work.
// When halt is given and set (by work), no more pictures are begun; those
// under way finish.
std::vector<Done> RunPictures(std::size_t total, int asked, std::size_t queuedPerThread, const LoadedCodec& loaded,
                              const std::function<Done(std::size_t)>& work, const ThumbnailProgress& progress,
                              const std::atomic<bool>* cancel, const std::atomic<bool>* halt = nullptr)
{
    std::vector<Done> outcomes;
    if (total == 0)
        return outcomes;
    outcomes.reserve(total);
    const unsigned cores = UsableCores();
    unsigned threads = asked > 0 ? static_cast<unsigned>(asked) : cores;
    if (const unsigned limit = CWorkThreads::LimitOrNone(); limit > 0)
        threads = std::min(threads, limit);
    threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(total));
    // A JPEG decodes on one thread whatever libvips is given: with a picture
    // to each core, more libvips threads per picture cost CPU time and
    // shorten nothing, while fewer pictures at once leave it cores to use.
    // A concurrency the user set for libvips stands.
    if (loaded.codec && !std::getenv("VIPS_CONCURRENCY"))
        loaded.codec->SetConcurrency(static_cast<int>(std::max(1u, cores / threads)));

    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    Finished finished;
    const auto runOne = [&](std::size_t index) {
        try {
            Done done = cancelled() ? Done { index, Outcome::cancelled, {} } : work(index);
            std::lock_guard lock(finished.mutex);
            finished.done.push_back(std::move(done));
        } catch (...) {
            std::lock_guard lock(finished.mutex);
            if (!finished.error)
                finished.error = std::current_exception();
            ++finished.thrown;
        }
        finished.wake.notify_one();
    };
    // libvips keeps state for each thread that used it.
    CWorkQueue pool(threads, 0, [&loaded] {
        if (loaded.codec)
            loaded.codec->ThreadDone();
    });

    // A picture is queued only while fewer than threads x queuedPerThread
    // are queued and not yet reported, so a cancel from the progress
    // callback stops the work after at most the pictures under way (the
    // others queued are passed over). What one threw stops the queueing;
    // the pictures under way are reported before it is thrown.
    const std::size_t mostQueued = threads * std::max<std::size_t>(1, queuedPerThread);
    std::size_t queued = 0;
    std::size_t reported = 0;
    bool failing = false;
    std::vector<Done> batch;
    for (;;) {
        while (!failing && queued < total && queued - reported < mostQueued && !cancelled() &&
               !(halt && halt->load())) {
            const std::size_t index = queued++;
            pool.Queue([&runOne, index] { runOne(index); });
        }
        if (reported == queued)
            break;
        {
            std::unique_lock lock(finished.mutex);
            finished.wake.wait(lock, [&] { return !finished.done.empty() || finished.thrown > 0; });
            batch.swap(finished.done);
            reported += std::exchange(finished.thrown, 0);
            failing = finished.error != nullptr;
        }
        for (Done& done : batch) {
            if (done.outcome == Outcome::cancelled)
                continue; // stopped inside: not done
            outcomes.push_back(std::move(done));
            if (progress)
                progress(static_cast<int>(outcomes.size()), static_cast<int>(total));
        }
        reported += batch.size();
        batch.clear();
    }
    pool.Stop();
    if (finished.error)
        std::rethrow_exception(finished.error);
    std::sort(outcomes.begin(), outcomes.end(), [](const Done& a, const Done& b) { return a.index < b.index; });
    return outcomes;
}

// The file's modification time as a date taken, to the second, in UTC.
TakenDate FileTime(std::int64_t modified)
{
    TakenDate taken;
    taken.source = TakenDate::Source::fileTime;
    taken.instant = modified;
    const auto seconds = static_cast<std::time_t>(modified);
    std::tm utc {};
    char text[32];
    if (::gmtime_r(&seconds, &utc) && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
        taken.text = text;
    return taken;
}

// One picture's metadata, read with the codec from its header; the file
// time stands in for a date the picture does not give.
PhotoMetadata ReadOne(const std::string& picture, IImageCodec* codec, const std::string& failure)
{
    PhotoMetadata metadata;
    struct stat st {};
    if (::stat(picture.c_str(), &st) != 0) {
        metadata.cause = std::strerror(errno);
        return metadata;
    }
    if (!S_ISREG(st.st_mode)) {
        metadata.cause = kPictureNotAFile;
        return metadata;
    }
    MetadataFields fields;
    {
        // Never waits, not even on a FIFO put there since the look before.
        const Descriptor descriptor(::open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (descriptor.fd < 0)
            metadata.cause = std::strerror(errno);
        else if (!codec)
            metadata.cause = failure;
        else if (codec->ReadMetadata(descriptor.fd, fields, metadata.cause))
            metadata = PhotoMetadataFromFields(fields);
    }
    if (metadata.taken.source == TakenDate::Source::none)
        metadata.taken = FileTime(static_cast<std::int64_t>(st.st_mtim.tv_sec));
    return metadata;
}

// A picture's metadata as a worker answered it; one of a format the worker
// does not know is looked at here, where the image library is.
PhotoMetadata FromWorker(const std::string& picture, image_worker::Answer& answer)
{
    using Kind = image_worker::Answer::Kind;
    PhotoMetadata metadata;
    switch (answer.kind) {
    case Kind::unknownFormat: {
        const LoadedCodec& loaded = LoadCodec();
        return ReadOne(picture, loaded.codec, loaded.failure);
    }
    case Kind::read: metadata = PhotoMetadataFromFields(answer.fields); break;
    case Kind::noFile:
    case Kind::unread: metadata.cause = std::move(answer.cause); break;
    }
    if (answer.kind != Kind::noFile && metadata.taken.source == TakenDate::Source::none)
        metadata.taken = FileTime(answer.modified);
    return metadata;
}

// Pictures at most which are read in the calling process whatever the
// cores: starting the workers would take longer.
constexpr std::size_t kReadInProcessUpTo = 32;

// Why each target's suffix cannot be written, or empty; the library's own
// failure for all when it is not there.
std::map<std::string, std::string> WhatCannotBeWritten(const std::vector<const std::string*>& targets,
                                                       const LoadedCodec& loaded)
{
    std::map<std::string, std::string> cannotWrite;
    for (const std::string* t : targets) {
        const std::string suffix = SuffixOf(*t);
        if (!cannotWrite.contains(suffix))
            cannotWrite.emplace(suffix, loaded.codec ? loaded.codec->CannotWrite(suffix) : loaded.failure);
    }
    return cannotWrite;
}

} // namespace

ThumbnailResult MakeThumbnails(const std::vector<std::string>& pictures, const ThumbnailOptions& options,
                               const ThumbnailProgress& progress, const std::atomic<bool>* cancel,
                               const std::vector<ThumbnailFailure>& refused)
{
    ThumbnailResult result;
    std::vector<const std::string*> unique;
    // Each picture refused, by the place it takes in the order of the pictures.
    std::vector<std::pair<std::size_t, const ThumbnailFailure*>> refusedAt;
    {
        std::unordered_map<std::string_view, const ThumbnailFailure*> refusing;
        for (const ThumbnailFailure& r : refused)
            refusing.emplace(r.picture, &r);
        std::unordered_set<std::string_view> seen;
        for (const std::string& p : pictures) {
            if (!seen.insert(p).second)
                continue;
            if (const auto it = refusing.find(p); it != refusing.end())
                refusedAt.emplace_back(unique.size(), it->second);
            else
                unique.push_back(&p);
        }
    }
    const std::size_t total = unique.size();
    // Failures are told in the order of their pictures: a refused picture
    // before those that come after it. done holds the outcomes by index.
    const auto tellFailures = [&](std::vector<Done>& done) {
        std::size_t refusal = 0;
        for (Done& d : done) {
            for (; refusal < refusedAt.size() && refusedAt[refusal].first <= d.index; ++refusal)
                result.failed.push_back(*refusedAt[refusal].second);
            if (d.outcome == Outcome::failed)
                result.failed.push_back({*unique[d.index], std::move(d.cause)});
        }
        for (; refusal < refusedAt.size(); ++refusal)
            result.failed.push_back(*refusedAt[refusal].second);
    };
    if (total == 0) {
        std::vector<Done> none;
        tellFailures(none);
        return result;
    }

    RemoveLeftoversBeside(unique);
    const LoadedCodec& loaded = LoadCodec();
    const std::map<std::string, std::string> cannotWrite = WhatCannotBeWritten(unique, loaded);
    std::vector<Done> outcomes = RunPictures(
        total, options.threads, 1, loaded,
        [&](std::size_t index) {
            const std::string& picture = *unique[index];
            return loaded.codec ? MakeOne(index, picture, *loaded.codec, cannotWrite.at(SuffixOf(picture)), options, cancel)
                                : Done { index, Outcome::failed, loaded.failure };
        },
        progress, cancel);
    for (const Done& done : outcomes) {
        if (done.outcome == Outcome::made)
            ++result.made;
        else if (done.outcome == Outcome::alreadyThere)
            ++result.alreadyThere;
    }
    tellFailures(outcomes);
    result.cancelled = outcomes.size() < total;
    return result;
}

ImageJobsResult MakeImages(const std::vector<ImageJob>& jobs, const ImageJobOptions& options,
                           const ThumbnailProgress& progress, const std::atomic<bool>* cancel)
{
    ImageJobsResult result;
    result.outcomes.resize(jobs.size());
    if (jobs.empty())
        return result;
    std::vector<const std::string*> targets;
    targets.reserve(jobs.size());
    bool decodes = false;
    for (const ImageJob& job : jobs) {
        targets.push_back(&job.target);
        decodes = decodes || (job.kind != ImageJob::Kind::original && job.kind != ImageJob::Kind::copy);
    }
    RemoveLeftoversBeside(targets);
    // Originals and copies alone never load the image library.
    static const LoadedCodec kNone;
    const LoadedCodec& loaded = decodes ? LoadCodec() : kNone;
    std::map<std::string, std::string> cannotWrite;
    if (decodes)
        cannotWrite = WhatCannotBeWritten(targets, loaded);
    std::size_t done = 0;
    // A target that cannot be written (a full disk, say) stops the work:
    // the caller stops at the first such failure.
    std::atomic<bool> writeFailed { false };
    for (Done& d : RunPictures(
             jobs.size(), options.threads, 1, loaded,
             [&](std::size_t index) {
                 const ImageJob& job = jobs[index];
                 const std::string none;
                 const bool bytesAlone = job.kind == ImageJob::Kind::original || job.kind == ImageJob::Kind::copy;
                 const std::string& cannot = bytesAlone ? none : cannotWrite.at(SuffixOf(job.target));
                 Done made = MakeJob(index, job, loaded.codec, cannot, options, cancel);
                 if (made.writing)
                     writeFailed = true;
                 return made;
             },
             progress, cancel, &writeFailed)) {
        ImageJobOutcome& outcome = result.outcomes[d.index];
        outcome.state = d.outcome == Outcome::made ? ImageJobOutcome::State::made
                        : d.writing                ? ImageJobOutcome::State::writeFailed
                                                   : ImageJobOutcome::State::failed;
        outcome.cause = std::move(d.cause);
        ++done;
    }
    result.cancelled = done < jobs.size();
    return result;
}

std::vector<PhotoMetadata> ReadPhotoMetadata(const std::vector<std::string>& pictures,
                                             const ThumbnailProgress& progress, const std::atomic<bool>* cancel)
{
    return ReadPhotoMetadataBy(MetadataReading::automatic, pictures, progress, cancel);
}

std::vector<PhotoMetadata> ReadPhotoMetadataBy(MetadataReading how, const std::vector<std::string>& pictures,
                                               const ThumbnailProgress& progress, const std::atomic<bool>* cancel,
                                               unsigned* workersStarted)
{
    std::vector<PhotoMetadata> results(pictures.size());
    if (workersStarted)
        *workersStarted = 0;
    if (pictures.empty())
        return results;
    const int total = static_cast<int>(pictures.size());
    std::vector<bool> read(pictures.size());
    int done = 0;
    unsigned processes = UsableCores();
    if (const unsigned limit = CWorkThreads::LimitOrNone(); limit > 0)
        processes = std::min(processes, limit);
    // Exiv2 reads one picture at a time in a process (see ExivReader.cpp):
    // the other cores are used by processes of their own.
    if (how == MetadataReading::workers ||
        (how == MetadataReading::automatic && processes > 1 && pictures.size() > kReadInProcessUpTo)) {
        const unsigned started = ReadInWorkers(
            pictures, processes,
            [&](std::size_t index, image_worker::Answer& answer) {
                results[index] = FromWorker(pictures[index], answer);
                read[index] = true;
                ++done;
                if (progress)
                    progress(done, total);
            },
            cancel);
        if (workersStarted)
            *workersStarted = started;
    }
    // What the workers did not read (none could be started), on threads
    // here. Each picture's result goes straight to its own place; the
    // outcomes the pool hands back tell only which were read. A header
    // takes a few microseconds from the page cache, and a few milliseconds
    // from a slow disk: sixteen queued for each thread keep it busy either
    // way and stop soon after a cancel.
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!read[i])
            left.push_back(i);
    if (!left.empty() && !(cancel && cancel->load())) {
        const LoadedCodec& loaded = LoadCodec();
        constexpr std::size_t kHeadersQueuedPerThread = 16;
        const int before = done;
        for (const Done& d : RunPictures(
                 left.size(), 0, kHeadersQueuedPerThread, loaded,
                 [&](std::size_t k) {
                     results[left[k]] = ReadOne(pictures[left[k]], loaded.codec, loaded.failure);
                     return Done{k, Outcome::made, {}};
                 },
                 progress ? ThumbnailProgress([&](int count, int) { progress(before + count, total); })
                          : ThumbnailProgress(),
                 cancel))
            read[left[d.index]] = true;
    }
    for (std::size_t i = 0; i < results.size(); ++i)
        if (!read[i])
            results[i].cause = "not read: the reading was cancelled";
    return results;
}

std::string ImageLibraryVersion()
{
    const LoadedCodec& loaded = LoadCodec();
    return loaded.codec ? loaded.codec->LibraryVersion() : std::string();
}
