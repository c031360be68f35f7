#pragma once

#include "imaging/ImageWorker.h"
#include "imaging/PhotoMetadata.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The pictures' metadata read in worker processes (lumigrove-image-worker),
// as many as processes, each answer handed to take on the calling thread as
// it comes in, by the picture's index. A worker that ends without
// answering is replaced: the picture it was on, once another worker ended
// on it too, is answered unread with a cause, and the others it had are
// read by the next. A cancel stops the work within moments, the workers
// killed. Gives the number of workers started; when one could not be
// started, or started and ended before it greeted, the pictures not taken
// are left to the caller, as they are after a cancel.
unsigned ReadInWorkers(const std::vector<std::string>& pictures, unsigned processes,
                       const std::function<void(std::size_t, image_worker::Answer&)>& take,
                       const std::atomic<bool>* cancel);

// The cause of a picture a worker ended on.
inline constexpr std::string_view kReaderStoppedOnIt = "the metadata reader stopped on it";

// Which way ReadPhotoMetadata takes: automatic is its own choice (the
// calling process for a handful of pictures or a single core, workers
// otherwise). workersStarted, when given, is told how many were.
enum class MetadataReading { automatic, inProcess, workers };
std::vector<PhotoMetadata> ReadPhotoMetadataBy(MetadataReading how, const std::vector<std::string>& pictures,
                                               const ThumbnailProgress& progress, const std::atomic<bool>* cancel,
                                               unsigned* workersStarted = nullptr);
