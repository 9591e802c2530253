// SPDX-License-Identifier: MIT
#include "platform/threads.h"

#include <algorithm>
#include <thread>
#include <windows.h>

int processor_count() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// A job object's memory limit is not looked at: the threads' share is
// small beside it.
std::int64_t address_space_for_threads() { return -1; }

// What the programs link with, the mingw default.
std::int64_t thread_stack_bytes() { return 2 << 20; }

// With mingw-w64's GCC 12 the C++ library's atomic wait can miss a wake-up
// (a conversion hung now and then under wine), so this waits on the
// address itself.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value)
{
    WaitOnAddress(const_cast<std::atomic<std::int64_t>*>(&counter), &value, sizeof value, INFINITE);
}

void wake(std::atomic<std::int64_t>& counter) { WakeByAddressSingle(&counter); }
