#pragma once

#include <system_error>
#include <thread>
#include <utility>

// The threads the program's own work runs on besides the caller's:
// publishing builds, lists and finishes on helper threads, and thumbnails
// are made on a pool. LUMIGROVE_THREADS (a whole number from 1) caps them;
// 1 runs publishing on the calling thread alone and makes thumbnails one at
// a time, for debugging. Unset or empty: as the work and the cores call for.
class CWorkThreads
{
public:
    static constexpr const char* kVariable = "LUMIGROVE_THREADS";

    // The cap LUMIGROVE_THREADS sets, 0 for none; a value that is not a
    // whole number from 1 throws CSettingException, naming the variable.
    static unsigned Limit();
    // Limit(), where a value that cannot be read counts as none: the front
    // ends tell of it once at start.
    static unsigned LimitOrNone() noexcept;

    // Starts work on a helper thread; an empty (not joinable) thread when
    // work runs on the caller's thread alone, or when the system has no
    // thread to spare: then the caller does the work itself.
    template <class F>
    static std::thread StartHelper(F&& work)
    {
        if (LimitOrNone() == 1)
            return {};
        try {
            return std::thread(std::forward<F>(work));
        } catch (const std::system_error&) {
            return {};
        }
    }
};
