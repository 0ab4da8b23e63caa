// The heap memory a process holds right now: allocated and not yet freed. Flood tests compare it before and
// after pushing a large stream through a parser to show that the parser keeps no share of the stream. It
// counts what the code keeps, unlike the resident size, which also holds freed blocks that the allocator (or
// a sanitizer's quarantine) has not given back yet.
#pragma once

#include <cstddef>
#include <cstdio>
#include <unistd.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORV_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORV_TEST_SANITIZER_HEAP 1
#endif
#endif

#ifdef CORV_TEST_SANITIZER_HEAP
// Part of every sanitizer runtime; GCC installs no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// A test that reads the resident size places this once at file scope: under AddressSanitizer it keeps no freed
// block in quarantine (256 MB by default), which would otherwise stay resident and be counted as kept. Options
// given in ASAN_OPTIONS still apply; this only sets the default of the quarantine.
#if defined(__SANITIZE_ADDRESS__)
#define CORV_TEST_RESIDENT_SIZE_WITHOUT_QUARANTINE() \
    extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }
#else
#define CORV_TEST_RESIDENT_SIZE_WITHOUT_QUARANTINE()
#endif

namespace corv::test {

inline std::size_t LiveHeapBytes()
{
#ifdef CORV_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks in use, and blocks mapped on their own
#endif
}

// The resident set of this process in bytes: what the system gives it in memory right now, the figure a
// user sees grow. Tests of memory given back after a burst read it.
inline std::size_t ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0;
    long resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace corv::test
