// SPDX-License-Identifier: MIT
// What the converter's threads need of the system: how many processors it
// may use, how much room new threads have, and a thread sleeping until a
// counter changes. One implementation for each system, in
// platform/<system>/threads.cpp.
#pragma once

#include <atomic>
#include <cstdint>

// The processors this process may run on.
int processor_count();

// The address space this process may still take for new threads, in bytes,
// under a limit on it (ulimit -v): 0 where its use can't be told, -1 where
// there is no limit. Under such a limit the allocator keeps one arena for all threads
// from then on (glibc would reserve 64 MB of address space for each one's
// own, where it can), so that a thread takes its stack and what it
// allocates, and no more.
std::int64_t address_space_for_threads();

// The address space each new thread takes for its stack.
std::int64_t thread_stack_bytes();

// Sleeps until counter may have changed from value; wake wakes the thread
// that sleeps on it.
void sleep_while(const std::atomic<std::int64_t>& counter, std::int64_t value);
void wake(std::atomic<std::int64_t>& counter);
