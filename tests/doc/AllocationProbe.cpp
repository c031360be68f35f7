#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_watching { false };
std::atomic<std::size_t> g_largest { 0 };

} // namespace

namespace allocation_probe {

void Start()
{
    g_largest = 0;
    g_watching = true;
}

std::size_t Stop()
{
    g_watching = false;
    return g_largest;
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
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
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
    std::free(p);
}
