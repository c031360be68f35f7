#pragma once

#include <cstdlib>
#include <filesystem>

// Where the benchmarks keep the photographs they generate, outside the
// work tree, from one run to the next: LUMIGROVE_BENCH_CACHE, else
// lumigrove-bench in the user's cache folder (as the bench scripts have it).
inline std::filesystem::path BenchCacheFolder()
{
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("LUMIGROVE_BENCH_CACHE"); env && *env)
        return env;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return fs::path(xdg) / "lumigrove-bench";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "lumigrove-bench";
    return fs::temp_directory_path() / "lumigrove-bench";
}
