#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<bool> g_watching { false };
std::atomic<std::size_t> g_largest { 0 };
// Bytes taken minus bytes given back while watching. Blocks taken before are
// not told apart, so giving one back lowers the figure: the peak is exact as
// long as little of the older heap is freed, as when reading into a new
// document.
std::atomic<long long> g_live { 0 };
std::atomic<long long> g_peak { 0 };

void Raise(std::atomic<long long>& value, long long to)
{
    long long seen = value.load();
    while (to > seen && !value.compare_exchange_weak(seen, to)) {
    }
}

void Release(void* p)
{
    if (p && g_watching)
        g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

namespace allocation_probe {

void Start()
{
    g_largest = 0;
    g_live = 0;
    g_peak = 0;
    g_watching = true;
}

Usage Stop()
{
    g_watching = false;
    return { g_largest, static_cast<std::size_t>(g_peak.load()) };
}

} // namespace allocation_probe

// The replacement sees every plain and array request of the test program.
void* operator new(std::size_t size)
{
    if (g_watching) {
        std::size_t seen = g_largest.load();
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size ? size : 1)) {
        if (g_watching)
            Raise(g_peak, g_live += static_cast<long long>(malloc_usable_size(p)));
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    Release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}

// The nothrow form too (std::stable_sort asks for its buffer that way): every
// form that reaches the deletes above must come from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
