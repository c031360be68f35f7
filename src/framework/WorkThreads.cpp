#include "framework/WorkThreads.h"

#include "framework/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

unsigned CWorkThreads::Limit()
{
    const char* value = std::getenv(kVariable);
    if (!value || !*value)
        return 0;
    const std::string_view text(value);
    // More threads than this are no cap at all.
    constexpr unsigned kMost = 4096;
    unsigned limit = 0;
    if (text.find_first_not_of("0123456789") == std::string_view::npos) {
        for (const char digit : text)
            limit = std::min(limit * 10 + static_cast<unsigned>(digit - '0'), kMost);
    }
    if (limit == 0) {
        throw CSettingException(std::string(kVariable) + " is '" + std::string(text) +
                                "': it takes a whole number of threads from 1, such as 1 to work on one.");
    }
    return limit;
}

unsigned CWorkThreads::LimitOrNone() noexcept
{
    try {
        return Limit();
    } catch (...) {
        return 0;
    }
}
