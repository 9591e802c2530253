// SPDX-License-Identifier: MIT
#include "platform/system.h"

#include "platform/calls.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <fcntl.h>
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

standard_error_hidden::standard_error_hidden()
{
    std::fflush(stderr);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved >= 0 && dup2(nowhere, STDERR_FILENO) < 0) {
        close(saved);
        saved = -1;
    }
    close(nowhere);
}

standard_error_hidden::~standard_error_hidden()
{
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

void print_manual_page_line(const char* program) { std::printf("\t manual page : man %s\n", program); }

// The C++ library's atomic wait: the futex on Linux.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value)
{
    counter.wait(value, std::memory_order_acquire);
}

void wake(std::atomic<std::int64_t>& counter) { counter.notify_one(); }
