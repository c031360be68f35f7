// The metadata of a folder of photographs (or of the files given), read
// with ReadPhotoMetadata and timed as a whole process would see it;
// bench/metadata-bench.sh sets the result beside vipsheader over the same
// files. It links no image library: the image module is loaded at run time,
// as the programs load it, and that is part of what is timed.
//
//   metadata_bench [-r REPETITIONS] DIR      every photo in DIR (*.jpg, not tn_*)
//   metadata_bench [-r REPETITIONS] FILE...  those files
//   metadata_bench                           three runs over the photos
//                                            bench/metadata-bench.sh made in
//                                            the cache folder, when it has
//
// Each run prints its time; the last line tells how many pictures were
// readable, dated by their camera and captioned, and the status is 1 when
// any could not be read.

#include "BenchCache.h"
#include "imaging/PhotoMetadata.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Photos(const fs::path& folder)
{
    std::vector<std::string> photos;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".jpg") && !name.starts_with("tn_") && !name.starts_with("."))
            photos.push_back(entry.path().string());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

int Usage()
{
    std::cerr << "usage: metadata_bench [-r REPETITIONS] DIR|FILE...\n";
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int repetitions = 1;
    if (args.size() >= 2 && args[0] == "-r") {
        try {
            repetitions = std::max(1, std::stoi(args[1]));
        } catch (const std::exception&) {
            return Usage();
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() && repetitions == 1) {
        // As make bench runs every benchmark: the script's photos, once
        // they are there (exiftool gives them their metadata).
        const fs::path folder = BenchCacheFolder() / "metadata-1600x1067-1000";
        if (!fs::exists(folder / ".camera-exif")) {
            std::cout << "metadata_bench: no photos in " << folder.string()
                      << " yet; bench/metadata-bench.sh makes them\n";
            return 0;
        }
        args.push_back(folder.string());
        repetitions = 3;
    }
    if (args.empty())
        return Usage();
    const std::vector<std::string> pictures = args.size() == 1 && fs::is_directory(args[0]) ? Photos(args[0]) : args;
    if (pictures.empty()) {
        std::cerr << "no photos in " << args[0] << "\n";
        return 1;
    }

    std::vector<PhotoMetadata> read;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        read = ReadPhotoMetadata(pictures);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "run " << r + 1 << ": " << pictures.size() << " pictures in " << seconds << " s ("
                  << 1e6 * seconds / static_cast<double>(pictures.size()) << " us a picture)\n";
    }
    std::size_t readable = 0, dated = 0, captioned = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const PhotoMetadata& m = read[i];
        if (!m.readable)
            std::cerr << pictures[i] << ": " << m.cause << "\n";
        readable += m.readable;
        dated += m.taken.source == TakenDate::Source::original;
        captioned += !CaptionFromMetadata(m).empty();
    }
    std::cout << pictures.size() << " pictures: " << readable << " readable, " << dated << " dated by the camera, "
              << captioned << " captioned\n";
    return readable == pictures.size() ? 0 : 1;
}
