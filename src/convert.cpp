// SPDX-License-Identifier: MIT
#include "convert.h"

#include "buffers.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "source_check.h"
#include "platform/source_map.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <thread>


namespace {

// The samples past the header: as many as the source's length at its
// opening holds, up to the cap.
std::int64_t sample_count(std::int64_t size, std::int64_t length)
{
    return std::min(length, std::max<std::int64_t>(0, size - header_size));
}

// A conversion's blocks: the buffers, and where each slot's samples are,
// in wavebuf or mapped from the source.
struct stream_slots {
    stream_buffers buffers;
    const std::uint8_t* samples[slot_count] = {};
    mapped_block maps[slot_count];
    std::int64_t count[slot_count] = {}; // samples in each slot
};

// The next block of samples, as many of the remaining ones as fit, for
// slot: read into wavebuf[slot], or where mapping is asked for and the file
// allows it, mapped in place, which spares copying it. Returns how many
// arrived, or -1 on a read error or where the file ended before them: it
// was cut short since it was opened.
std::int64_t read_block(source_file& source, stream_slots& slots, int slot, std::int64_t& remaining, bool mapping)
{
    const std::int64_t wanted = std::min(remaining, block_samples);
    if (mapping) {
        const std::int64_t offset = ftello(source.stream);
        if (map_block(fileno(source.stream), offset, wanted, slots.maps[slot]) &&
            fseeko(source.stream, offset + wanted, SEEK_SET) == 0) {
            slots.samples[slot] = slots.maps[slot].bytes;
            remaining -= wanted;
            return wanted;
        }
        unmap_block(slots.maps[slot]);
    }
    std::uint8_t* into = slots.buffers.wavebuf[slot].bytes;
    slots.samples[slot] = into;
    const auto arrived = static_cast<std::int64_t>(std::fread(into, 1, static_cast<std::size_t>(wanted), source.stream));
    if (std::ferror(source.stream) || arrived < wanted) return -1;
    remaining -= arrived;
    return arrived;
}

// Waits until done(value of counter) holds, and returns that value.
// Meanwhile help() does some other work, if there is any, and returns
// whether it did; with none left the thread sleeps until the counter
// changes. Spinning before it slept, and taking on part of the coder's
// lanes meanwhile, cost more on most sources than they gained on a few,
// and were left out (docs/constants.md#waiting).
template <class condition, class helping = bool (*)()>
std::int64_t await(const std::atomic<std::int64_t>& counter, condition done, helping help = [] { return false; })
{
    for (;;) {
        const std::int64_t value = counter.load(std::memory_order_acquire);
        if (done(value)) return value;
        if (!help()) sleep_while(counter, value);
    }
}

void publish(std::atomic<std::int64_t>& counter, std::int64_t value)
{
    counter.store(value, std::memory_order_release);
    wake(counter);
}

// Coding runs on a thread of its own while this one reads blocks ahead into
// free slots and writes out the coded ones, in order; the slots left to
// read into even out the two threads' uneven pace.
struct coder_thread {
    stream_slots& slots;
    std::thread thread {};
    // Blocks read so far, plus reading_ended once no more will come.
    std::atomic<std::int64_t> read {0};
    // Blocks coded so far.
    std::atomic<std::int64_t> coded {0};
    // One coder for the whole source, each block going on from the last.
    default_coder lanes = make_default_coder();
};

constexpr std::int64_t reading_ended = std::int64_t {1} << 62;

void code_slot(coder_thread& coder, std::int64_t block)
{
    const int slot = static_cast<int>(block % slot_count);
    stream_slots& slots = coder.slots;
    encode_default(coder.lanes, slots.buffers.adpbuf[slot].bytes, slots.samples[slot], slots.count[slot]);
}

void code_read_blocks(coder_thread& coder)
{
    for (std::int64_t block = 0;; ++block) {
        const std::int64_t read = await(coder.read, [block](std::int64_t value) {
            return (value & ~reading_ended) > block || (value & reading_ended) != 0;
        });
        if ((read & ~reading_ended) <= block) return;
        code_slot(coder, block);
        publish(coder.coded, block + 1);
    }
}

void start_coder(coder_thread& coder)
{
    // On one processor the two threads would only take turns.
    if (processor_count() < 2) return;
    try {
        coder.thread = std::thread(code_read_blocks, std::ref(coder));
    } catch (const std::system_error&) {
        // With no thread to be had, each block is coded here as it is read.
    }
}

// Counts in a block just read; without the coder's thread, codes it here.
void hand_over(coder_thread& coder, std::int64_t blocks_read, bool last)
{
    if (coder.thread.joinable()) {
        publish(coder.read, blocks_read | (last ? reading_ended : 0));
    } else {
        code_slot(coder, blocks_read - 1);
        coder.coded.store(blocks_read, std::memory_order_relaxed);
    }
}

// Ends the coder's thread once it has coded the blocks up to read (all of
// them, or none more where the conversion failed).
void stop_coder(coder_thread& coder, std::int64_t read)
{
    if (!coder.thread.joinable()) return;
    publish(coder.read, read | reading_ended);
    coder.thread.join();
}

// Streams the samples past the header: each block is coded from where the
// previous one left the coder, so the codes are those of one pass over the
// whole source.
conversion_result stream_codes(source_file& source, code_sink sink, void* context, bool (*idle)(void*))
{
    if (fseeko(source.stream, header_size, SEEK_SET) != 0) return conversion_result::cant_read_source;
    std::int64_t remaining = sample_count(source.info.size, source.length);
    // A source of one block is read: mapping would cost as much as the copy.
    const bool mapping = remaining > block_samples;
    stream_slots slots;
    coder_thread coder {.slots = slots};
    std::int64_t read = 0, written = 0, code_bytes = 0;
    conversion_result result = conversion_result::converted;
    for (;;) {
        // Reading ahead comes first, so that the coder always has work.
        if (remaining > 0 && read < written + slot_count) {
            const int slot = static_cast<int>(read % slot_count);
            const std::int64_t arrived = read_block(source, slots, slot, remaining, mapping);
            if (arrived < 0) {
                result = conversion_result::cant_read_source;
                break;
            }
            slots.count[slot] = arrived;
            // A source of one block is coded with no second thread.
            if (read == 0 && remaining > 0) start_coder(coder);
            hand_over(coder, ++read, remaining == 0);
            continue;
        }
        if (written == read) break;
        // Waiting for the coder, this thread takes on some of the sink's work.
        await(coder.coded, [written](std::int64_t coded) { return coded > written; },
              [&] { return idle != nullptr && idle(context); });
        const int slot = static_cast<int>(written % slot_count);
        // Pages of a source that shrank while mapped were coded as zeros.
        if (block_shrank(slots.maps[slot])) {
            result = conversion_result::cant_read_source;
            break;
        }
        const std::int64_t arrived = slots.count[slot];
        if (arrived >= 2) result = sink(context, slots.buffers.adpbuf[slot].bytes, static_cast<std::size_t>(arrived / 2));
        if (result != conversion_result::converted) break;
        unmap_block(slots.maps[slot]);
        code_bytes += arrived / 2;
        ++written;
    }
    // After a failure the coder takes no more blocks.
    stop_coder(coder, result == conversion_result::converted ? read : 0);
    for (mapped_block& map : slots.maps) unmap_block(map);
    if (result != conversion_result::converted) return result;
    return write_zero_fill(code_bytes, sample_count(source.info.size, source.length), source.length, sink, context);
}

// The least-squares coder reads the samples itself, some stretches more
// than once, straight from the file.
struct best_file {
    source_file* source;
    code_sink sink;
    void* context;
    conversion_result result;
    std::int64_t code_bytes;
};

bool read_samples(void* context, std::int64_t first, std::uint8_t* samples, std::int64_t count)
{
    std::FILE* stream = static_cast<best_file*>(context)->source->stream;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t got =
            read_at(stream, samples + done, static_cast<std::size_t>(count - done), header_size + first + done);
        // Short of the length it had when opened: the source was cut short.
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

bool pass_codes_on(void* context, const std::uint8_t* codes, std::size_t count)
{
    auto& file = *static_cast<best_file*>(context);
    file.result = file.sink(file.context, codes, count);
    file.code_bytes += static_cast<std::int64_t>(count);
    return file.result == conversion_result::converted;
}

conversion_result stream_best_codes(source_file& source, code_sink sink, void* context)
{
    const std::int64_t samples = sample_count(source.info.size, source.length);
    best_file file {&source, sink, context, conversion_result::converted, 0};
    const bool coded = code_best_shown({read_samples, &file, samples}, {pass_codes_on, &file});
    if (!coded) return file.result != conversion_result::converted ? file.result : conversion_result::cant_read_source;
    // The coder reads stretches more than once: a source written to
    // meanwhile, even at the same length, gave codes of neither version.
    file_identity now {};
    if (!open_file_status(source.stream, now) || !same_version(now, source.info))
        return conversion_result::cant_read_source;
    return write_zero_fill(file.code_bytes, samples, source.length, sink, context);
}

// The output file, opened once the first block is coded: a source that
// fails at once leaves no output behind.
struct output_sink {
    const char* name;
    const file_identity* source_info;
    output_file output;
};

conversion_result open_sink(output_sink& sink)
{
    sink.output = open_output(sink.name, sink.source_info);
    if (output_ok(sink.output)) return conversion_result::converted;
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

// Starts writing out what has been written, so that replacing the old file
// at the end has less to wait for.
bool start_writing_out(void* context) { return start_write_out(static_cast<output_sink*>(context)->output); }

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
    if (size < 0 || !open_file_status(source.stream, source.info) || fseeko(source.stream, 0, SEEK_SET) != 0)
        return close_source(source, conversion_result::cant_open_source);
    source.length = std::min(size, length_cap);

    // The header is only looked at, for a warning; it is never coded.
    std::uint8_t header[header_size];
    const std::size_t header_bytes = std::fread(header, 1, sizeof header, source.stream);
    if (std::ferror(source.stream) || static_cast<std::int64_t>(header_bytes) < std::min(size, header_size))
        return close_source(source, conversion_result::cant_read_source);
    warn_about_source(name, source_warning(header, header_bytes, sample_count(size, source.length)));
    return conversion_result::converted;
}

conversion_result code_samples(source_file& source, code_sink sink, void* context, bool (*idle)(void*),
                               coder_choice coder)
{
    if (coder == coder_choice::least_squares) return close_source(source, stream_best_codes(source, sink, context));
    return close_source(source, stream_codes(source, sink, context, idle));
}

conversion_result code_source(const char* source_name, code_sink sink, void* context, coder_choice coder)
{
    source_file source {};
    const conversion_result opened = open_source_file(source_name, source);
    if (opened != conversion_result::converted) return opened;
    return code_samples(source, sink, context, nullptr, coder);
}

conversion_result convert(const char* source_name, const char* tag, coder_choice coder)
{
    source_file source {};
    const conversion_result opened = open_source_file(source_name, source);
    if (opened != conversion_result::converted) return opened;

    const std::string output_name = std::string(tag) + ".dat";
    const conversion_result checked = check_output_name(source.stream, source.info, source_name, output_name.c_str());
    if (checked != conversion_result::converted) return close_source(source, checked);

    output_sink sink {output_name.c_str(), &source.info, {}};
    conversion_result result = code_samples(source, write_codes, &sink, start_writing_out, coder);
    // An output with no bytes at all is opened only now.
    if (result == conversion_result::converted && !output_ok(sink.output)) result = open_sink(sink);
    if (result != conversion_result::converted) {
        discard_output(sink.output);
        return result;
    }
    return commit_output(sink.output) ? conversion_result::converted : conversion_result::cant_write_output;
}
