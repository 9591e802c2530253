// SPDX-License-Identifier: MIT
#include "conversion.h"

#include "platform/files.h"
#include "platform/threads.h"
#include "progress.h"

#include <algorithm>

namespace {

// The zero fill at the end of the output is written from here.
constexpr std::size_t zero_block_size = 4096;
const std::uint8_t zeroBlock[zero_block_size] = {};

conversion_result write_zeros(std::int64_t count, code_sink sink, void* context)
{
    conversion_result result = conversion_result::converted;
    while (count > 0 && result == conversion_result::converted) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(count, zero_block_size));
        result = sink(context, zeroBlock, piece);
        count -= static_cast<std::int64_t>(piece);
    }
    return result;
}

void show_best_progress(void* context, double done) { show_progress(*static_cast<progress_line*>(context), done); }

} // namespace

conversion_result write_zero_fill(std::int64_t code_bytes, std::int64_t samples, std::int64_t length, code_sink sink,
                             void* context)
{
    if (code_bytes != samples / 2) return conversion_result::codes_missing;
    // The output is half the length with the header counted, not half the
    // samples: zeros make up the difference.
    return write_zeros(length / 2 - code_bytes, sink, context);
}

conversion_result check_output_name(std::FILE* source, const file_identity& info, const char* source_name,
                                    const char* output_name)
{
    if (other_name_of_source(source, info, source_name, output_name)) return conversion_result::output_is_source;
    if (!output_name_usable(output_name)) return conversion_result::cant_open_output;
    return conversion_result::converted;
}

int conversion_best_threads()
{
    const int wanted = best_thread_count(processor_count());
    const std::int64_t left = address_space_for_threads();
    if (wanted < 2 || left < 0) return wanted;
    // Each worker: its stack, its coder's scratch and two slices' results
    // (codes, and costs at its cuts), with room for what the allocator
    // keeps around them; the caller's join needs some more once.
    const std::int64_t slice = best_coder {}.slice;
    constexpr std::int64_t worker_window = 1024, room = 4 << 20; // a worker's window, as the coder makes it
    const std::int64_t slice_bytes = slice + (slice / worker_window + 2) * static_cast<std::int64_t>(sizeof(best_costs));
    const std::int64_t per_thread = thread_stack_bytes() + best_scratch_bytes(worker_window, 1) + 2 * slice_bytes + room;
    const std::int64_t fits = (left - 2 * room - slice_bytes) / per_thread;
    return fits < 2 ? 1 : static_cast<int>(std::min<std::int64_t>(wanted, fits));
}

bool code_best_shown(const best_source& source, const best_sink& sink)
{
    // The threads are counted once the coder's scratch is had: they take what
    // address space is left beside it.
    best_coder coder = make_sound_coder(source.sample_count);
    const int threads = conversion_best_threads();
    progress_line progress = start_progress();
    const progress_ending ending {progress};
    const best_progress line {show_best_progress, &progress};
    return code_best(coder, source, sink, threads, &line);
}
