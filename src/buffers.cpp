#include "buffers.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The size of a transparent huge page on x86-64; both buffers start on one.
constexpr std::int64_t huge_page = 2 * 1'048'576;
// Below this a run faults in few pages anyway, and a huge page would only
// raise its memory use.
constexpr std::int64_t huge_page_threshold = 4 * huge_page;

void advise_huge_pages([[maybe_unused]] std::uint8_t* buffer, [[maybe_unused]] std::int64_t used)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::int64_t rounded = (used + huge_page - 1) / huge_page * huge_page;
    madvise(buffer, static_cast<std::size_t>(rounded), MADV_HUGEPAGE);
#endif
}

} // namespace

// Static storage starts zeroed and a process makes one conversion, so adpbuf
// already holds the zero fill past the coded bytes. Clearing it by hand would
// touch every page of both buffers even for a tiny source.
alignas(huge_page) std::uint8_t wavebuf[wavebuf_size];
alignas(huge_page) std::uint8_t adpbuf[adpbuf_size];

void prepare_buffers(std::int64_t source_length)
{
    if (source_length < huge_page_threshold) return;
    advise_huge_pages(wavebuf, source_length);
    advise_huge_pages(adpbuf, source_length / 2);
}
