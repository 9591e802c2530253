// SPDX-License-Identifier: MIT
#include "platform/source_map.h"
#include "platform/calls.h"

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The signal handler's table, the process's only mutable state of this
// kind: the address range of each mapped block (0 to 0 when none), whether
// its file shrank, and whether a block holds the entry.
std::atomic<std::uintptr_t> mappedBegin[mapped_block_count], mappedEnd[mapped_block_count];
std::atomic<bool> mappedShrank[mapped_block_count];
std::atomic<bool> entryTaken[mapped_block_count];
std::uintptr_t pageSize = 0;

// A page past the end of a shrunk file reads as zeros from here on; any
// other bus error ends the process as it would without this handler.
void on_bus_error(int, siginfo_t* info, void*)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int entry = 0; entry < mapped_block_count; ++entry) {
        if (address < mappedBegin[entry].load() || address >= mappedEnd[entry].load()) continue;
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        mappedShrank[entry].store(true);
        return;
    }
    std::signal(SIGBUS, SIG_DFL);
}

bool catch_bus_errors()
{
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
}

int claim_entry()
{
    for (int entry = 0; entry < mapped_block_count; ++entry)
        if (!entryTaken[entry].exchange(true)) return entry;
    return -1;
}

} // namespace

bool map_block(int fd, std::int64_t offset, std::int64_t count, mapped_block& block)
{
    static const bool catching = catch_bus_errors();
    if (!catching || count <= 0) return false;
    const auto start = static_cast<off_t>(offset) & ~static_cast<off_t>(pageSize - 1);
    const auto length = static_cast<std::size_t>(offset + count - start);
    // Populated now, on the reading thread, rather than page by page as the
    // coder reaches them.
#if ADPCM8_LINUX_CALLS
    const int populate = MAP_POPULATE;
#else
    const int populate = 0;
#endif
    const int entry = claim_entry();
    if (entry < 0) return false;
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | populate, fd, start);
    if (base == MAP_FAILED) {
        entryTaken[entry].store(false);
        return false;
    }
    block = {base, length, static_cast<const std::uint8_t*>(base) + (offset - start), entry};
    mappedShrank[entry].store(false);
    mappedBegin[entry].store(reinterpret_cast<std::uintptr_t>(base));
    mappedEnd[entry].store(reinterpret_cast<std::uintptr_t>(base) + length);
    return true;
}

void unmap_block(mapped_block& block)
{
    if (block.base == nullptr) return;
    mappedBegin[block.entry].store(0);
    mappedEnd[block.entry].store(0);
    munmap(block.base, block.length);
    entryTaken[block.entry].store(false);
    block = {};
}

bool block_shrank(const mapped_block& block) { return block.base != nullptr && mappedShrank[block.entry].load(); }
