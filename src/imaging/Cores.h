#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

// The processors this process may run on, which the image work sizes itself
// by (pictures at once, libvips' threads for each, whether to make vector
// code): fewer than the machine has under taskset, in a container given some
// of them, or on a build machine that pins its jobs, where
// std::thread::hardware_concurrency() still counts every processor there is.
// Inline, so the image module, which links nothing of ours, counts alike.
inline unsigned UsableCores() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        if (const int count = CPU_COUNT(&set); count > 0)
            return static_cast<unsigned>(count);
    // More processors than a cpu_set_t holds: all of them, as the system counts.
    return std::max(1u, std::thread::hardware_concurrency());
}
