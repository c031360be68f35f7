// Loaded before libvips (LD_PRELOAD) by the stress test of thumbnails: it
// stands in front of the two calls by which libvips compiles and frees its
// vector code in liborc, and counts those that begin while another thread
// is inside either. liborc's code memory is not safe for that, so the
// image module makes them one at a time; an overlap is that rule broken.

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<int> g_inside { 0 };
std::atomic<int> g_calls { 0 };
std::atomic<int> g_overlaps { 0 };
thread_local int t_depth = 0; // a call made from inside another is not another

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

struct Inside
{
    Inside()
    {
        if (t_depth++ > 0)
            return;
        g_calls.fetch_add(1);
        if (g_inside.fetch_add(1) > 0)
            g_overlaps.fetch_add(1);
    }
    ~Inside()
    {
        if (--t_depth == 0)
            g_inside.fetch_sub(1);
    }
};

} // namespace

extern "C" {

int orc_program_compile(void* program)
{
    static const auto real = Next<int (*)(void*)>("orc_program_compile");
    const Inside inside;
    return real(program);
}

void orc_program_free(void* program)
{
    static const auto real = Next<void (*)(void*)>("orc_program_free");
    const Inside inside;
    real(program);
}

__attribute__((visibility("default"))) int lumigrove_vector_code_calls()
{
    return g_calls.load();
}

__attribute__((visibility("default"))) int lumigrove_vector_code_overlaps()
{
    return g_overlaps.load();
}

} // extern "C"
