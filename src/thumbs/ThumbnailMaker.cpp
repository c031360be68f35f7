#include "thumbs/ThumbnailMaker.h"

#include "thumbs/PhotoMetadata.h"

#include "framework/Paths.h"
#include "framework/WorkThreads.h"
#include "framework/Exceptions.h"
#include "framework/FileReplacement.h"
#include "thumbs/Cores.h"
#include "thumbs/ImageCodec.h"
#include "framework/Mbcs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

#ifndef LUMIGROVE_IMAGE_CODEC_LINKED
constexpr const char* kModuleName = "liblumigrove-vips.so";
#endif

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
        std::vector<std::string> candidates;
        if (const char* chosen = std::getenv("LUMIGROVE_IMAGE_MODULE"); chosen && *chosen) {
            candidates.push_back(chosen);
        } else {
#ifdef LUMIGROVE_IMAGE_CODEC_LINKED
            loaded.codec = LumigroveImageCodec(loaded.failure);
            return;
#else
            char self[4096];
            const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                const std::string_view program(self, static_cast<std::size_t>(n));
                candidates.push_back(std::string(FolderWithSeparator(program, '/')) + "../lib/lumigrove/" + kModuleName);
            }
            candidates.push_back(LUMIGROVE_IMAGE_MODULE_BUILT);
#endif
        }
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

// Writes bytes to target, whole before it gets its name and replacing
// what stands there in one rename; notice, when given, is told of the file
// first. Pictures made can always be made again, so they are not pushed to
// the device one by one.
void WriteMade(const std::string& target, const std::string& bytes, Done& done, const NamingNotice* notice)
{
    try {
        CFile file;
        file.StartNewFile(target, bytes.data(), bytes.size());
        if (notice && *notice)
            (*notice)(target, file.GetIdentity());
        struct stat written {};
        file.FinishNewFile(&written, CFile::Placing::createOrReplace);
        // liborc sets the process's umask for a moment while libvips
        // compiles on another thread: a file made then lacks bits.
        const unsigned wanted = CFile::NewFileMode();
        if ((written.st_mode & 07777) != wanted)
            (void)::chmod(target.c_str(), static_cast<mode_t>(wanted));
    } catch (const CFileException& e) {
        // Named as the failure names it: the notice's own file may be another.
        done.cause = CFileException::MessageFor(e.m_cause, e.m_strFileName.empty() ? target : e.m_strFileName);
        done.writing = true;
        return;
    }
    done.outcome = Outcome::made;
}

// The bytes of the file open as descriptor, from its start.
bool ReadWhole(int descriptor, std::string& bytes, std::string& cause)
{
    bytes.clear();
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        cause = std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cause = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Makes target of the picture (a regular file, as st says) with the codec.
void MakeFrom(const std::string& picture, const std::string& target, IImageCodec& codec,
              const ThumbnailRequest& request, Done& done, const NamingNotice* notice = nullptr)
{
    std::string bytes;
    {
        // Never waits, not even on a FIFO put there since the look before.
        const Descriptor descriptor(::open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (descriptor.fd < 0) {
            done.cause = std::strerror(errno);
            return;
        }
        switch (codec.MakeThumbnail(descriptor.fd, SuffixOf(target), request, bytes, done.cause)) {
        case CodecOutcome::made: break;
        case CodecOutcome::asIs:
            if (!ReadWhole(descriptor.fd, bytes, done.cause))
                return;
            break;
        case CodecOutcome::failed: return;
        case CodecOutcome::cancelled: done.outcome = Outcome::cancelled; return;
        }
    }
    WriteMade(target, bytes, done, notice);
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

// A file of target's own with the bytes of source.
void CopyBytes(const std::string& source, const std::string& target, Done& done, const NamingNotice* notice)
{
    const Descriptor descriptor(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    std::string bytes;
    if (descriptor.fd < 0) {
        done.cause = std::strerror(errno);
        return;
    }
    if (!ReadWhole(descriptor.fd, bytes, done.cause))
        return;
    WriteMade(target, bytes, done, notice);
}

// The original picture at target: a second name for the same file where
// the file system allows (no bytes written), else a copy. Either is put in
// place under a temporary name first, so target is never half there.
void PlaceOriginal(const std::string& picture, const std::string& target, Done& done, const NamingNotice* notice)
{
    // The link's temporary name is one a sweep of leftovers knows, its
    // unique end made here as link() makes no name of its own.
    static std::atomic<std::uint64_t> counter { 0 };
    const std::string pattern = CFileReplacement::TemporaryPattern(target, CFileReplacement::kNewFileTag);
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t seed = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter++ ^
                             static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::string temporary = pattern;
        for (std::size_t i = temporary.size() - 6; i < temporary.size(); ++i, seed /= kDigits.size())
            temporary[i] = kDigits[seed % kDigits.size()];
        if (::link(picture.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            break; // another file system, or no links there: a copy
        }
        try {
            if (notice && *notice) {
                const std::optional<FileIdentity> linked = CFile::IdentityOf(temporary);
                if (!linked)
                    throw CFileException::FromErrno(errno, target);
                (*notice)(target, *linked);
            }
            CFile::Rename(temporary, target);
        } catch (const CFileException& e) {
            ::unlink(temporary.c_str());
            done.cause = CFileException::MessageFor(e.m_cause, e.m_strFileName.empty() ? target : e.m_strFileName);
            done.writing = true;
            return;
        }
        done.outcome = Outcome::made;
        return;
    }
    CopyBytes(picture, target, done, notice);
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
    if (job.kind == ImageJob::Kind::original) {
        PlaceOriginal(job.source, job.target, done, notice);
        return done;
    }
    if (job.kind == ImageJob::Kind::copy) {
        CopyBytes(job.source, job.target, done, notice);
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
TakenDate FileTime(const struct stat& st)
{
    TakenDate taken;
    taken.source = TakenDate::Source::fileTime;
    taken.instant = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    std::tm utc {};
    char text[32];
    if (::gmtime_r(&st.st_mtim.tv_sec, &utc) && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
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
        metadata.cause = "not a file";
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
        metadata.taken = FileTime(st);
    return metadata;
}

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
    std::vector<PhotoMetadata> results(pictures.size());
    if (pictures.empty())
        return results;
    const LoadedCodec& loaded = LoadCodec();
    // Each picture's result goes straight to its own place; the outcomes
    // the pool hands back tell only which were read. A header takes a few
    // microseconds from the page cache, and a few milliseconds from a slow
    // disk: sixteen queued for each thread keep it busy either way and stop
    // soon after a cancel.
    constexpr std::size_t kHeadersQueuedPerThread = 16;
    std::vector<bool> read(pictures.size());
    for (const Done& done : RunPictures(
             pictures.size(), 0, kHeadersQueuedPerThread, loaded,
             [&](std::size_t index) {
                 results[index] = ReadOne(pictures[index], loaded.codec, loaded.failure);
                 return Done{index, Outcome::made, {}};
             },
             progress, cancel))
        read[done.index] = true;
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
