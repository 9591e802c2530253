// SPDX-License-Identifier: MIT
#include "source_map.h"
#include "platform.h"

#include <atomic>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The address range of each mapped block, for the handler; 0 to 0 when none.
std::atomic<std::uintptr_t> mappedBegin[mapped_block_count], mappedEnd[mapped_block_count];
std::atomic<bool> shrank {false};
std::uintptr_t pageSize = 0;

// A page past the end of a shrunk file reads as zeros from here on; any
// other bus error ends the process as it would without this handler.
void on_bus_error(int, siginfo_t* info, void*)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int slot = 0; slot < mapped_block_count; ++slot) {
        if (address < mappedBegin[slot].load() || address >= mappedEnd[slot].load()) continue;
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        shrank.store(true);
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

} // namespace

bool map_block(int fd, std::int64_t offset, std::int64_t count, int slot, mapped_block& block)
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
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | populate, fd, start);
    if (base == MAP_FAILED) return false;
    block = {base, length, static_cast<const std::uint8_t*>(base) + (offset - start)};
    mappedBegin[slot].store(reinterpret_cast<std::uintptr_t>(base));
    mappedEnd[slot].store(reinterpret_cast<std::uintptr_t>(base) + length);
    return true;
}

void unmap_block(int slot, mapped_block& block)
{
    if (block.base == nullptr) return;
    mappedBegin[slot].store(0);
    mappedEnd[slot].store(0);
    munmap(block.base, block.length);
    block = {};
}

bool mapped_file_shrank() { return shrank.load(); }
void forget_shrinking() { shrank.store(false); }
