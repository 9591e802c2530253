// SPDX-License-Identifier: MIT
#include "platform/threads.h"

#include "platform/calls.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#if ADPCM8_LINUX_CALLS
#include <sched.h>
#endif

int processor_count()
{
#if ADPCM8_LINUX_CALLS
    // The affinity mask: a process pinned by taskset has only those.
    cpu_set_t processors;
    return sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
#else
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

std::int64_t address_space_for_threads()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, 1);
#endif
#if ADPCM8_LINUX_CALLS
    // The first figure of statm: the pages the process has mapped.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    long long pages = -1;
    const bool read = std::fscanf(statm, "%lld", &pages) == 1;
    std::fclose(statm);
    if (!read) return 0;
    const std::int64_t used = pages * sysconf(_SC_PAGESIZE);
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(limit.rlim_cur) - used);
#else
    // Where the use can't be told, none is taken to be left.
    return 0;
#endif
}

std::int64_t thread_stack_bytes()
{
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_attr_init(&attributes) != 0) return 8 << 20;
    if (pthread_attr_getstacksize(&attributes, &size) != 0) size = 8 << 20;
    pthread_attr_destroy(&attributes);
    return static_cast<std::int64_t>(size);
}

// The C++ library's atomic wait: the futex on Linux.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value)
{
    counter.wait(value, std::memory_order_acquire);
}

void wake(std::atomic<std::int64_t>& counter) { counter.notify_one(); }
