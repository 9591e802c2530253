#include "convert.h"

#include "buffers.h"
#include "codec/adpcm.h"
#include "files.h"
#include "source_check.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The zero fill at the end of the output is written from here.
constexpr std::size_t zero_block_size = 4096;
const std::uint8_t zeroBlock[zero_block_size] = {};

// Reads the next block of samples into wavebuf[pair]: as many of the
// remaining ones as fit. Returns how many arrived, or -1 on a read error. A
// short count is the end of the file, and leaves none remaining.
std::int64_t read_block(std::FILE* source, int pair, std::int64_t& remaining)
{
    const std::int64_t wanted = std::min(remaining, block_samples);
    const auto arrived =
        static_cast<std::int64_t>(std::fread(wavebuf[pair], 1, static_cast<std::size_t>(wanted), source));
    if (std::ferror(source)) return -1;
    remaining = arrived < wanted ? 0 : remaining - arrived;
    return arrived;
}

// A hint to the processor that this thread is waiting on another.
void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// Coding runs on a thread of its own, a block behind the reading: while it
// codes one block, this thread reads the next and writes out the one
// before. Blocks take turns in the two pairs of buffers.
struct coder_thread {
    std::thread thread;
    std::atomic<bool> handed {false}, coded {false};
    int pair = 0;
    std::int64_t count = 0; // samples in wavebuf[pair]; -1 ends the thread
    adpcm_state state = start_state;
};

// The handovers between the two threads: give raises a flag, take waits
// for it and lowers it. The taker spins for a millisecond or two before it
// sleeps, since a sleeping thread can take longer to wake than the other one
// takes over a block.
void give(std::atomic<bool>& flag)
{
    flag.store(true, std::memory_order_release);
    flag.notify_one();
}

void take(std::atomic<bool>& flag)
{
    for (int spins = 0; !flag.load(std::memory_order_acquire); ++spins) {
        if (spins < 50'000)
            pause_briefly();
        else
            flag.wait(false, std::memory_order_acquire);
    }
    flag.store(false, std::memory_order_relaxed);
}

void code_block(coder_thread& coder)
{
    encode_lanes(adpbuf[coder.pair], wavebuf[coder.pair], coder.count, coder.state);
    give(coder.coded);
}

void code_handed_blocks(coder_thread& coder)
{
    for (take(coder.handed); coder.count >= 0; take(coder.handed)) code_block(coder);
}

void start_coder(coder_thread& coder)
{
    // On one processor the two threads would only take turns.
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) < 2) return;
    try {
        coder.thread = std::thread(code_handed_blocks, std::ref(coder));
    } catch (const std::system_error&) {
        // With no thread to be had, each block is coded here in turn.
    }
}

// Hands a block to the coder; without its thread, codes it here and now.
void hand_over(coder_thread& coder, int pair, std::int64_t count)
{
    coder.pair = pair;
    coder.count = count;
    if (coder.thread.joinable())
        give(coder.handed);
    else
        code_block(coder);
}

// Ends the coder's thread, which must have coded all it was handed.
void stop_coder(coder_thread& coder)
{
    if (!coder.thread.joinable()) return;
    coder.count = -1;
    give(coder.handed);
    coder.thread.join();
}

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

// Streams the samples past the header: each block is coded from where the
// previous one left the coder, so the codes are those of one pass over the
// whole source.
conversion_result stream_codes(source_file& source, code_sink sink, void* context)
{
    if (fseeko(source.stream, header_size, SEEK_SET) != 0) return conversion_result::cant_read_source;
    std::int64_t remaining = source.length;
    std::int64_t arrived = read_block(source.stream, 0, remaining);
    if (arrived < 0) return conversion_result::cant_read_source;
    coder_thread coder;
    // A source of one block is coded with no second thread.
    if (remaining > 0) start_coder(coder);
    hand_over(coder, 0, arrived);

    conversion_result result = conversion_result::converted;
    std::int64_t code_bytes = 0;
    for (int pair = 0;; pair = 1 - pair) {
        const std::int64_t next = remaining > 0 ? read_block(source.stream, 1 - pair, remaining) : 0;
        take(coder.coded);
        if (next < 0) {
            result = conversion_result::cant_read_source;
            break;
        }
        if (next > 0) hand_over(coder, 1 - pair, next);
        if (arrived >= 2) result = sink(context, adpbuf[pair], static_cast<std::size_t>(arrived / 2));
        code_bytes += arrived / 2;
        if (result != conversion_result::converted) {
            if (next > 0) take(coder.coded);
            break;
        }
        if (next == 0) break;
        arrived = next;
    }
    stop_coder(coder);
    if (result != conversion_result::converted) return result;
    // The output is half the length with the header counted, not half the
    // samples: zeros make up the difference.
    return write_zeros(source.length / 2 - code_bytes, sink, context);
}

// The output file, opened once the first block is coded: a source that
// fails at once leaves no output behind.
struct output_sink {
    const char* name;
    const struct stat* source_info;
    std::int64_t size; // the whole output's
    output_file output;
};

conversion_result open_sink(output_sink& sink)
{
    sink.output = open_output(sink.name, sink.source_info);
    if (output_ok(sink.output)) {
        reserve_output(sink.output, sink.size);
        return conversion_result::converted;
    }
    // Written in place, the output would overwrite the source being read.
    if (sink.output.refused) return conversion_result::output_is_source;
    return conversion_result::cant_open_output;
}

conversion_result write_codes(void* context, const std::uint8_t* bytes, std::size_t count)
{
    auto& sink = *static_cast<output_sink*>(context);
    if (!output_ok(sink.output)) {
        const conversion_result opened = open_sink(sink);
        if (opened != conversion_result::converted) return opened;
    }
    return write_output(sink.output, bytes, count) ? conversion_result::converted
                                                   : conversion_result::cant_write_output;
}

// Whether <tag>.dat is the source reached another way: through a symbolic
// link, or as another hard link of it. Writing it would destroy the source.
// The source's own name is the plain case of coding a file over itself,
// which works: the source is read in full before the new file replaces it.
bool output_is_other_name_of_source(const source_file& source, const char* source_name,
                                    const std::string& output_name)
{
    struct stat output {}, named_source {}, named_output {};
    if (stat(output_name.c_str(), &output) != 0 || !same_file(output, source.info)) return false;
    const bool same_entry = lstat(source_name, &named_source) == 0 && lstat(output_name.c_str(), &named_output) == 0 &&
                            !S_ISLNK(named_source.st_mode) && !S_ISLNK(named_output.st_mode) &&
                            named_output.st_nlink == 1;
    return !same_entry;
}

conversion_result close_source(source_file& source, conversion_result result)
{
    std::fclose(source.stream);
    source.stream = nullptr;
    return result;
}

} // namespace

conversion_result open_source_file(const char* name, source_file& source)
{
    source.stream = open_source(name);
    if (!source.stream) return conversion_result::cant_open_source;
    const std::int64_t size = file_length(source.stream);
    if (size < 0 || fstat(fileno(source.stream), &source.info) != 0 || fseeko(source.stream, 0, SEEK_SET) != 0)
        return close_source(source, conversion_result::cant_open_source);
    source.length = std::min(size, length_cap);

    // The header is only looked at, for a warning; it is never coded.
    std::uint8_t header[header_size];
    const std::size_t header_bytes = std::fread(header, 1, sizeof header, source.stream);
    if (std::ferror(source.stream)) return close_source(source, conversion_result::cant_read_source);
    const std::int64_t sample_count = std::min(source.length, std::max<std::int64_t>(0, size - header_size));
    warn_about_source(name, source_warning(header, header_bytes, sample_count));
    return conversion_result::converted;
}

conversion_result code_samples(source_file& source, code_sink sink, void* context)
{
    return close_source(source, stream_codes(source, sink, context));
}

conversion_result code_source(const char* source_name, code_sink sink, void* context)
{
    source_file source {};
    const conversion_result opened = open_source_file(source_name, source);
    if (opened != conversion_result::converted) return opened;
    return code_samples(source, sink, context);
}

conversion_result convert(const char* source_name, const char* tag)
{
    source_file source {};
    const conversion_result opened = open_source_file(source_name, source);
    if (opened != conversion_result::converted) return opened;

    const std::string output_name = std::string(tag) + ".dat";
    if (output_is_other_name_of_source(source, source_name, output_name))
        return close_source(source, conversion_result::output_is_source);

    output_sink sink {output_name.c_str(), &source.info, source.length / 2, {}};
    conversion_result result = code_samples(source, write_codes, &sink);
    // An output with no bytes at all is opened only now.
    if (result == conversion_result::converted && !output_ok(sink.output)) result = open_sink(sink);
    if (result != conversion_result::converted) {
        discard_output(sink.output);
        return result;
    }
    return commit_output(sink.output) ? conversion_result::converted : conversion_result::cant_write_output;
}

void adp_encode(const char* source_name, const char* tag)
{
    switch (convert(source_name, tag)) {
    case conversion_result::converted: return;
    case conversion_result::cant_open_source: fail("can't open %s\n", source_name);
    case conversion_result::cant_read_source: fail("can't read %s\n", source_name);
    case conversion_result::cant_open_output: fail("can't open %s\n", tag);
    case conversion_result::cant_write_output: fail("can't write %s\n", tag);
    case conversion_result::output_is_source: fail("%s.dat is the source file\n", tag);
    }
}
