// SPDX-License-Identifier: MIT
// The lane coder against the serial reference: same code bytes, same end
// state, nothing written past the codes; for every kernel this processor
// runs and both ways of resolving wrong guesses; and the paths that each
// signal takes.
#include "codec/lane_coder.h"
#include "signals.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>

namespace {

bytes square_wave(std::size_t n, std::size_t period)
{
    bytes samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = (i / (period / 2)) % 2 ? 0 : 255;
    return samples;
}

// A loud 1 kHz tone at 8 kHz: exactly periodic, and in slope overload, so
// tracks that start apart settle on different cycles and never meet.
bytes locked_tone(std::size_t n) { return tone(n, 8.0, 100.0); }

// The first samples of one signal, with its last rest.size() samples
// replaced by rest.
bytes ending_in(bytes samples, const bytes& rest)
{
    std::copy(rest.begin(), rest.end(), samples.end() - static_cast<std::ptrdiff_t>(rest.size()));
    return samples;
}

// Never-meeting tracks in pairs, then speech, on which they stop.
bytes square_then_speech(std::size_t n) { return ending_in(dithered_square_16bit_as_bytes(n), speech_like(n / 2)); }

// Tracks that never meet, and too many to follow, then noise, on which they
// meet again: the coder goes one sample at a time for a while, and must see
// when to stop.
bytes drifting_tone_then_noise(std::size_t n) { return ending_in(tone(n, 4.0001, 127.0), noise(n / 2)); }

// A signal, and the paths by which a coder with guessed starts codes
// 2,097,152 samples of it, by paths_taken's names; with a kernel that does
// not look for tracks meeting again, those of unlooked where given.
struct signal_case {
    const char* name;
    bytes (*make)(std::size_t);
    const char* paths;
    const char* unlooked = nullptr;
};

// Shown by name in the test's output, not as a dump of its bytes.
void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

const signal_case signalCases[] = {
    {"silence", [](std::size_t n) { return bytes(n, 128); }, "lanes"},
    {"zeros", [](std::size_t n) { return bytes(n, 0); }, "lanes"},
    {"tone", [](std::size_t n) { return tone(n, 18.18, 100.0); }, "lanes repairs"},
    {"quiet_tone", [](std::size_t n) { return tone(n, 37.0, 3.0); }, "lanes"},
    {"square_wave", [](std::size_t n) { return square_wave(n, 40); }, "lanes"},
    {"speech", [](std::size_t n) { return speech_like(n); }, "lanes"},
    {"noise", [](std::size_t n) { return noise(n); }, "lanes repairs one_at_a_time"},
    {"locked_tone", locked_tone, "lanes"},
    {"square_16bit_as_bytes", [](std::size_t n) { return square_16bit_as_bytes(n); }, "lanes pairs one_at_a_time"},
    {"loud_2khz_tone", loud_2khz_tone, "lanes"},
    {"dithered_loud_2khz_tone", [](std::size_t n) { return dithered_loud_2khz_tone(n); },
     "lanes survivors one_at_a_time"},
    {"dithered_square_16bit_as_bytes", [](std::size_t n) { return dithered_square_16bit_as_bytes(n); },
     "lanes pairs one_at_a_time"},
    {"square_then_speech", square_then_speech, "lanes survivors pairs one_at_a_time"},
    // Its phase drifts, so the never-meeting tracks are many (up to 147).
    {"drifting_loud_tone", [](std::size_t n) { return tone(n, 4.0001, 127.0); }, "lanes repairs table one_at_a_time"},
    {"drifting_tone_then_noise", drifting_tone_then_noise, "lanes repairs table", "lanes repairs table one_at_a_time"},
};

// The names of the paths that coded any samples.
std::string paths_taken(const lane_path_counts& counts)
{
    const std::pair<const char*, std::int64_t> paths[] = {
        {"lanes", counts.lanes},         {"repairs", counts.repairs}, {"survivors", counts.survivors},
        {"pairs", counts.pairs},         {"table", counts.table},     {"one_at_a_time", counts.one_at_a_time},
    };
    std::string names;
    for (const auto& [name, count] : paths)
        if (count > 0) names += (names.empty() ? "" : " ") + std::string(name);
    return names;
}

// Up to 32,768 samples take the plain loop. Above, chunks of even size up
// to 2^20 samples are cut into segments of whole 32-sample tiles (one tile
// less where that would make them a multiple of 2,048): 128 segments, or
// fewer of 4,096 samples and more below 524,288 samples. A chunk leaves the
// rest, under 8,192 samples, to the next chunk or to the plain loop.
const std::int64_t lengthCases[] = {
    0,         1,         2,         3,         101,       4'096,     32'767,    32'768,    32'769,
    32'770,    36'863,    36'864,    65'536,    131'071,   131'072,   262'144,   262'145,   524'287,
    524'288,   1'044'479, 1'044'480, 1'048'575, 1'048'576, 1'048'577, 1'052'671, 2'097'153,
};
const adpcm_state startCases[] = {start_state, {0, 9}, {255, 0}, {77, 4}};

const lane_path pathCases[] = {lane_path::guess_and_repair, lane_path::candidates};

std::string path_name(lane_path path) { return path == lane_path::candidates ? "candidates" : "guess_and_repair"; }

// Codes length samples from start with a fresh coder of the kernels and
// path given, and compares the codes, with the 8 guard bytes after them, and
// the end state with the serial coder's; every sample must be counted once.
testing::AssertionResult lanes_match(const bytes& samples, std::int64_t length, adpcm_state start,
                                     const bytes& expected, adpcm_state serial_end, const lane_kernels& kernels,
                                     lane_path path)
{
    bytes actual(expected.size(), 0xAA);
    adpcm_state lane_end = start;
    lane_coder coder = make_lane_coder(kernels);
    coder.path = path;
    encode_lanes(coder, actual.data(), samples.data(), length, lane_end);
    if (actual != expected) return testing::AssertionFailure() << "codes differ";
    if (coder.counts.total() != std::max<std::int64_t>(length, 0))
        return testing::AssertionFailure() << "counted " << coder.counts.total() << " samples";
    if (lane_end.predicted != serial_end.predicted || lane_end.step_index != serial_end.step_index)
        return testing::AssertionFailure() << "ends at " << lane_end.predicted << "/" << lane_end.step_index
                                           << ", not " << serial_end.predicted << "/" << serial_end.step_index;
    return testing::AssertionSuccess();
}

class lanes_match_serial : public testing::TestWithParam<signal_case> {};

TEST_P(lanes_match_serial, for_every_kernel_path_length_and_start)
{
    const bytes samples = GetParam().make(static_cast<std::size_t>(lengthCases[std::size(lengthCases) - 1]));
    const lane_kernel_list kernels = available_lane_kernels();
    for (const std::int64_t length : lengthCases) {
        for (const adpcm_state start : startCases) {
            bytes expected(static_cast<std::size_t>(length / 2) + 8, 0xAA);
            adpcm_state serial_state = start;
            encode_serial(expected.data(), samples.data(), length, serial_state);

            for (int k = 0; k < kernels.count; ++k) {
                for (const lane_path path : pathCases) {
                    SCOPED_TRACE(std::string(kernels.kernels[k]->name) + ", " + path_name(path) + ", length " +
                                 std::to_string(length) + ", start " + std::to_string(start.predicted) + "/" +
                                 std::to_string(start.step_index));
                    ASSERT_TRUE(lanes_match(samples, length, start, expected, serial_state, *kernels.kernels[k], path));
                }
            }
        }
    }
}

// Which paths each signal takes, with every kernel: a change that quietly
// sends a signal past a path fails here. From every possible start, the
// survivor search codes most of every signal.
TEST_P(lanes_match_serial, takes_its_paths)
{
    constexpr std::int64_t length = 2'097'152;
    const bytes samples = GetParam().make(length);
    bytes codes(length / 2);
    const lane_kernel_list kernels = available_lane_kernels();
    for (int k = 0; k < kernels.count; ++k) {
        SCOPED_TRACE(kernels.kernels[k]->name);
        const bool looks = kernels.kernels[k]->lane_block < lane_count;
        const char* paths = looks || GetParam().unlooked == nullptr ? GetParam().paths : GetParam().unlooked;
        for (const lane_path path : pathCases) {
            lane_coder coder = make_lane_coder(*kernels.kernels[k]);
            coder.path = path;
            adpcm_state state = start_state;
            encode_lanes(coder, codes.data(), samples.data(), length, state);
            EXPECT_EQ(coder.counts.total(), length);
            if (path == lane_path::guess_and_repair)
                EXPECT_EQ(paths_taken(coder.counts), paths);
            else
                EXPECT_GT(coder.counts.survivors + coder.counts.pairs + coder.counts.table, length / 2)
                    << paths_taken(coder.counts);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(signals, lanes_match_serial, testing::ValuesIn(signalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Blocks of the drifting tone, which the coder codes one sample at a time,
// then noise: the look for tracks meeting again sends the noise back to the
// lanes, with each kernel that looks.
TEST(lanes, tracks_meeting_again_send_the_coder_back_to_the_lanes)
{
    constexpr std::int64_t block = 1'044'480, blocks = 24, noise_blocks = 8;
    const bytes samples = ending_in(tone(blocks * block, 4.0001, 127.0), noise(noise_blocks * block));
    bytes codes(samples.size() / 2);
    const lane_kernel_list kernels = available_lane_kernels();
    for (int k = 0; k < kernels.count; ++k) {
        if (kernels.kernels[k]->lane_block >= lane_count) continue;
        SCOPED_TRACE(kernels.kernels[k]->name);
        lane_coder coder = make_lane_coder(*kernels.kernels[k]);
        adpcm_state state = start_state;
        for (std::int64_t done = 0; done < blocks * block; done += block)
            encode_lanes(coder, codes.data() + done / 2, samples.data() + done, block, state);
        EXPECT_GT(coder.counts.table, (blocks - noise_blocks) * block / 2);
        EXPECT_GT(coder.counts.lanes + coder.counts.repairs, noise_blocks * block);
    }
}

// What one coder leaves behind never reaches another: after a coder that
// went one sample at a time by table, a new one codes noise as a new
// process would, by the same paths to the same codes.
TEST(lanes, coders_one_after_another_are_independent)
{
    const bytes drifting = tone(4 * 1'044'480, 4.0001, 127.0), samples = noise(2'000'000);
    bytes drifting_codes(drifting.size() / 2);
    struct run {
        lane_path_counts counts;
        bytes codes;
    } alone, after;
    for (run* r : {&alone, &after}) {
        if (r == &after) {
            lane_coder first = make_lane_coder();
            adpcm_state state = start_state;
            encode_lanes(first, drifting_codes.data(), drifting.data(), static_cast<std::int64_t>(drifting.size()), state);
            ASSERT_GT(first.counts.table, 0);
        }
        lane_coder coder = make_lane_coder();
        adpcm_state state = start_state;
        r->codes.resize(samples.size() / 2);
        encode_lanes(coder, r->codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()), state);
        r->counts = coder.counts;
    }
    EXPECT_TRUE(after.codes == alone.codes);
    EXPECT_EQ(paths_taken(after.counts), paths_taken(alone.counts));
    EXPECT_EQ(after.counts.lanes, alone.counts.lanes);
    EXPECT_EQ(after.counts.table, alone.counts.table);
}

// Codes length samples from start by table (filled by the first kernel)
// into a buffer of buffer_size guard bytes, and compares the buffer and the
// end state with the serial coder's.
testing::AssertionResult table_matches(serial_table& table, const bytes& samples, std::int64_t length,
                                       adpcm_state start, std::size_t buffer_size)
{
    const lane_kernels& kernels = *available_lane_kernels().kernels[0];
    bytes expected(buffer_size, 0xAA), actual(expected);
    adpcm_state serial_end = start, table_end = start;
    encode_serial(expected.data(), samples.data(), length, serial_end);
    encode_by_table(table, actual.data(), samples.data(), length, table_end, kernels);
    if (actual != expected) return testing::AssertionFailure() << "codes differ";
    if (table_end.predicted != serial_end.predicted || table_end.step_index != serial_end.step_index)
        return testing::AssertionFailure() << "ends at " << table_end.predicted << "/" << table_end.step_index
                                           << ", not " << serial_end.predicted << "/" << serial_end.step_index;
    return testing::AssertionSuccess();
}

// The coder by table against the serial reference, from every start, on
// every signal, odd lengths included.
TEST(lanes, table_coder_matches_serial)
{
    for (const signal_case& signal : signalCases) {
        const bytes samples = signal.make(20'001);
        const auto table = std::make_unique_for_overwrite<serial_table>();
        for (int index = 0; index <= max_step_index; ++index) {
            for (int predicted = 0; predicted <= max_sample; predicted += 17) {
                for (const std::int64_t length : {std::int64_t {20'001}, std::int64_t {20'000}, std::int64_t {1}}) {
                    SCOPED_TRACE(std::string(signal.name) + ", start " + std::to_string(predicted) + "/" +
                                 std::to_string(index) + ", length " + std::to_string(length));
                    ASSERT_TRUE(table_matches(*table, samples, length, {predicted, index}, 10'008));
                }
            }
        }
    }
}

// The table fills only so much of itself; noise from many starts meets more
// than that, and the samples past it are coded without the table.
TEST(lanes, table_coder_matches_serial_past_what_the_table_holds)
{
    const bytes samples = noise(1 << 20);
    const auto table = std::make_unique_for_overwrite<serial_table>();
    for (int start = 0; start < state_count; start += 97) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(table_matches(*table, samples, static_cast<std::int64_t>(samples.size()),
                                  {start & 0xFF, start >> 8}, samples.size() / 2 + 8));
    }
    EXPECT_EQ(table->groups_left, 0);
}

TEST(lanes, never_meeting_signals_keep_tracks_apart)
{
    // The fixture above only exercises the candidates where guesses cannot
    // be repaired if tracks from different starts really never meet.
    for (const bytes& samples : {locked_tone(200'000), square_16bit_as_bytes(200'000), loud_2khz_tone(200'000),
                                 dithered_loud_2khz_tone(200'000), dithered_square_16bit_as_bytes(200'000)}) {
        adpcm_state a = start_state, b = {0, 9};
        int apart = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            encode_sample(a, samples[i]);
            encode_sample(b, samples[i]);
            apart += a.predicted != b.predicted || a.step_index != b.step_index;
        }
        EXPECT_EQ(apart, static_cast<int>(samples.size()));
    }
}

TEST(lanes, step_matches_encode_sample_on_every_state_and_sample)
{
    constexpr std::size_t count = state_count * 256;
    bytes predicted(count), step_index(count), samples(count), codes(count);
    for (std::size_t i = 0; i < count; ++i) {
        predicted[i] = static_cast<std::uint8_t>(i & 0xFF);
        samples[i] = static_cast<std::uint8_t>(i >> 8 & 0xFF);
        step_index[i] = static_cast<std::uint8_t>(i >> 16);
    }
    const lane_kernel_list kernels = available_lane_kernels();
    for (int k = 0; k < kernels.count; ++k) {
        SCOPED_TRACE(kernels.kernels[k]->name);
        bytes p = predicted, index = step_index;
        kernels.kernels[k]->step(p.data(), index.data(), samples.data(), codes.data(), count);
        int wrong = 0;
        for (std::size_t i = 0; i < count; ++i) {
            adpcm_state state = {predicted[i], step_index[i]};
            const int code = encode_sample(state, samples[i]);
            wrong += code != codes[i] || state.predicted != p[i] || state.step_index != index[i];
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(lanes, states_with_one_code_keep_their_order)
{
    // Two lanes stand for every state between them only if, for each step
    // index and sample, the states that take one code are a run of
    // predicted values, and that code moves them on without reordering.
    int broken = 0;
    for (int index = 0; index <= max_step_index; ++index) {
        for (int sample = 0; sample <= max_sample; ++sample) {
            int last_code = -1, last_next = -1;
            bool seen[16] = {};
            for (int predicted = 0; predicted <= max_sample; ++predicted) {
                adpcm_state state = {predicted, index};
                const int code = encode_sample(state, sample);
                if (code != last_code) {
                    broken += seen[code];
                    seen[code] = true;
                } else {
                    broken += state.predicted < last_next;
                }
                last_code = code;
                last_next = state.predicted;
            }
        }
    }
    EXPECT_EQ(broken, 0);
}

TEST(lanes, encode_is_the_lane_coder_from_the_start_state)
{
    const bytes samples = speech_like(500'001);
    bytes expected(250'000), actual(250'000);
    adpcm_state state = start_state;
    encode_serial(expected.data(), samples.data(), 500'001, state);
    encode(actual.data(), samples.data(), 500'001);
    EXPECT_TRUE(actual == expected);
}

} // namespace
