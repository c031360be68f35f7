// Thumbnails of a folder of generated photographs, timed as a whole
// process would see them; bench/thumbs-bench.sh sets the result beside
// other thumbnailers run over the same files, and bench/export-bench.sh
// takes its photos of both sizes from generate.
//
//   thumbs_bench generate DIR COUNT [WIDTHxHEIGHT]
//                                     make COUNT photos of 1600x1067 (or the
//                                     size given) in DIR, unless an earlier
//                                     run made them all
//   thumbs_bench make [-t THREADS] [-s SIZE] [-r REPETITIONS] DIR
//                                     thumbnails of every photo in DIR, the
//                                     old ones deleted before each run
//   thumbs_bench                      both, on 1,000 photos in the cache
//                                     folder, three runs

#include "BenchCache.h"
#include "imaging/ThumbnailMaker.h"

#include <vips/vips8>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vips::VImage;

namespace {

// Both dimensions are also part of the default folder's name, so changing them makes the plain run
// generate a fresh set. A DIR named on the command line that already holds a matching marker keeps
// its old photos.
constexpr int kWidth = 1600;
constexpr int kHeight = 1067;

fs::path DefaultFolder(int count)
{
    return BenchCacheFolder() /
           ("thumbs-" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "-" + std::to_string(count));
}

// Something a camera might have seen: a sky-to-ground gradient, soft shapes
// at two scales and fine grain, different for every seed, so the files
// cost what photographs cost to decode (about 450 KB at quality 90 for
// 1600x1067). The shapes keep their place in the frame at any size, as a
// camera of more pixels sees the same scene; the grain stays a pixel's.
class CPhotoMaker
{
public:
    CPhotoMaker(int width, int height)
        : m_width(width), m_height(height),
          // Gaussian noise costs more than the rest together: one field of
          // grain, shifted for each photo.
          m_field(VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 6.0))
                      .cast(VIPS_FORMAT_CHAR)
                      .copy_memory())
    {
    }

    VImage Photo(int seed) const
    {
        const double scale = double(m_width) / kWidth;
        const auto perlin = [&](int cell, int salt) {
            return VImage::perlin(m_width, m_height,
                                  VImage::option()
                                      ->set("cell_size", std::max(1, int(cell * scale + 0.5)))
                                      ->set("seed", seed * 7 + salt));
        };
        const VImage rows = VImage::xyz(m_width, m_height)[1] / double(m_height); // 0 at the top, 1 at the bottom
        const VImage large = perlin(512, 0);
        const VImage middle = perlin(96, 1);
        const VImage fine = perlin(16, 2);
        const double warm = 40.0 * ((seed % 5) - 2);
        const double top[3] = {110 + warm, 150, 220 - warm};
        const double bottom[3] = {90 - warm / 2, 110, 60};
        // Each band mixes the same shapes differently, which gives them hues.
        const double mix[3][3] = {{60, 30, 12}, {-45, 35, 10}, {30, -40, 14}};
        std::vector<VImage> bands;
        for (int b = 0; b < 3; ++b)
            bands.push_back(rows * (bottom[b] - top[b]) + top[b] + large * mix[b][0] + middle * mix[b][1] +
                            fine * mix[b][2]);
        const VImage grain =
            m_field.wrap(VImage::option()->set("x", seed * 397 % m_width)->set("y", seed * 131 % m_height));
        VImage photo = VImage::bandjoin(bands) + grain;
        return photo.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    }

private:
    int m_width;
    int m_height;
    VImage m_field;
};

std::string PhotoName(int i)
{
    std::string digits = std::to_string(i);
    // Padding to five digits makes name order equal number order up to 99999: 42 gives
    // photo00042.jpg. The size test keeps the unsigned subtraction from wrapping for longer
    // numbers.
    return "photo" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits + ".jpg";
}

int Generate(const fs::path& folder, int count, int width = kWidth, int height = kHeight)
{
    const fs::path marker = folder / (".complete-" + std::to_string(count));
    if (fs::exists(marker)) {
        std::cerr << "photos: " << folder.string() << " (made earlier)\n";
        return 0;
    }
    fs::create_directories(folder);
    const CPhotoMaker maker(width, height);
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> pool;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < count && !failed; i = next++) {
                const fs::path path = folder / PhotoName(i);
                const fs::path temporary = folder / ("." + PhotoName(i) + ".part");
                try {
                    maker.Photo(i).jpegsave(temporary.c_str(), VImage::option()->set("Q", 90));
                    fs::rename(temporary, path);
                } catch (const std::exception& e) {
                    std::cerr << path.string() << ": " << e.what() << "\n";
                    failed = true;
                }
            }
            vips_thread_shutdown();
        });
    for (std::thread& t : pool)
        t.join();
    if (failed)
        return 1;
    std::ofstream(marker) << count << "\n";
    std::cerr << "photos: " << folder.string() << " (" << count << " made)\n";
    return 0;
}

std::vector<std::string> Pictures(const fs::path& folder)
{
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".jpg") && !name.starts_with("tn_") && !name.starts_with("."))
            pictures.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting gives every run the same sequence of work.
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

void DeleteThumbnails(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("tn_"))
            fs::remove(entry.path());
}

// repetitions must be at least 1, because the median is read from the list of times without an
// emptiness check. Both calls in main ensure this.
int Make(const fs::path& folder, const ThumbnailOptions& options, int repetitions)
{
    const std::vector<std::string> pictures = Pictures(folder);
    if (pictures.empty()) {
        std::cerr << "no photos in " << folder.string() << "\n";
        return 1;
    }
    std::vector<double> seconds;
    for (int r = 0; r < repetitions; ++r) {
        // Deleting happens before the clock starts, so its cost stays out of the measured time.
        DeleteThumbnails(folder);
        const auto start = std::chrono::steady_clock::now();
        const ThumbnailResult result = MakeThumbnails(pictures, options);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const ThumbnailFailure& f : result.failed)
            std::cerr << f.picture << ": " << f.cause << "\n";
        // A run that made fewer thumbnails did less work, so its time is not reported and the
        // benchmark stops.
        if (result.made != static_cast<int>(pictures.size())) {
            std::cerr << "made " << result.made << " of " << pictures.size() << "\n";
            return 1;
        }
        std::cout << "run " << r + 1 << ": " << pictures.size() << " thumbnails in " << seconds.back() << " s\n";
    }
    // With three runs the median is index 1; with an even number it is the upper of the middle
    // two, index 2 of four.
    std::sort(seconds.begin(), seconds.end());
    std::cout << "median: " << seconds[seconds.size() / 2] << " s ("
              << 1000.0 * seconds[seconds.size() / 2] / static_cast<double>(pictures.size()) << " ms a photo, "
              << (options.threads ? options.threads : static_cast<int>(std::thread::hardware_concurrency()))
              << " threads)\n";
    return 0;
}

int Usage()
{
    std::cerr << "usage: thumbs_bench generate DIR COUNT [WIDTHxHEIGHT]\n"
                 "       thumbs_bench make [-t THREADS] [-s SIZE] [-r REPETITIONS] DIR\n"
                 "       thumbs_bench\n";
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]) != 0) {
        std::cerr << "libvips: " << vips_error_buffer() << "\n";
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty()) {
            const fs::path folder = DefaultFolder(1000);
            if (const int status = Generate(folder, 1000))
                return status;
            return Make(folder, ThumbnailOptions{}, 3);
        }
        if (args[0] == "generate" && args.size() == 3)
            return Generate(args[1], std::stoi(args[2]));
        if (args[0] == "generate" && args.size() == 4) {
            int width = 0;
            int height = 0;
            char end = 0;
            if (std::sscanf(args[3].c_str(), "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1)
                return Usage();
            return Generate(args[1], std::stoi(args[2]), width, height);
        }
        if (args[0] == "make" && args.size() >= 2) {
            ThumbnailOptions options;
            options.mode = ThumbnailOptions::Mode::force;
            int repetitions = 1;
            std::size_t i = 1;
            for (; i + 1 < args.size() && args[i].size() == 2 && args[i][0] == '-'; i += 2) {
                const int value = std::stoi(args[i + 1]);
                switch (args[i][1]) {
                case 't': options.threads = value; break;
                case 's': options.size = value; break;
                case 'r': repetitions = std::max(1, value); break;
                default: return Usage();
                }
            }
            if (i + 1 != args.size())
                return Usage();
            return Make(args[i], options, repetitions);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return Usage();
}
