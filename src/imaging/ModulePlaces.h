#pragma once

#include "framework/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Where a part of the image work that comes beside the programs (the image
// module, the image worker) is looked for, in turn: the path the
// environment variable gives when it is set, and then only there; else
// beside an installed program (../lib/lumigrove/); else where the build
// left it (built, when given).
inline std::vector<std::string> ModulePlaces(const char* variable, std::string_view name, const char* built)
{
    if (const char* chosen = std::getenv(variable); chosen && *chosen)
        return { chosen };
    std::vector<std::string> places;
    char self[4096];
    if (const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0) {
        const std::string_view program(self, static_cast<std::size_t>(n));
        places.push_back(std::string(FolderWithSeparator(program, '/')) + "../lib/lumigrove/" + std::string(name));
    }
    if (built)
        places.push_back(built);
    return places;
}
