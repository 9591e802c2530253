// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include "platform/calls.h"

#include <algorithm>
#include <cstdio>
#include <thread>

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

void print_manual_page_line(const char* program) { std::printf("\t manual page : man %s\n", program); }

const char* sound_file_hint() { return " (--rate HZ reads it as a sound file)"; }

// The C++ library's atomic wait: the futex on Linux.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value)
{
    counter.wait(value, std::memory_order_acquire);
}

void wake(std::atomic<std::int64_t>& counter) { counter.notify_one(); }
