// SPDX-License-Identifier: MIT
// ns per sample of the coders and of the decoder on generated signals, and
// a yardstick for the signals coded one sample at a time.
//
//   build/bench/codec_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
//
// encode codes the whole signal in one call, as the library (adpcm8.h)
// does; encode_lanes in consecutive blocks of 1, 2, 4 and 8 times the
// converter's block (1,044,480 samples), each continuing from the last
// one's end, as the converter calls it.
#include "adpcm8/adpcm8.h"
#include "buffers.h"
#include "codec/lane_coder.h"
#include "signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr std::size_t sample_count = 16 * 1'048'576;

// 440 Hz at 8 kHz; speech-like; uniform white noise; a loud 216 Hz tone in
// slope overload; then signals on which tracks that start apart never
// meet: a 16-bit square wave read as bytes, a loud 2 kHz tone, a loud 1 kHz
// tone (23 survivors), and a loud tone near 2 kHz whose phase drifts (up to
// 147), the worst found for the lanes; last the 2 kHz tone (4 survivors)
// and the square (6) with sox's dither, as sox makes them.
const char* signalName[] = {"tone",           "speech",         "noise",
                            "overload_tone",  "square_16bit_as_bytes", "loud_2khz_tone",
                            "loud_1khz_tone", "drifting_loud_tone",    "dithered_loud_2khz_tone",
                            "dithered_square_16bit_as_bytes"};

const std::vector<std::uint8_t>& signal(int kind)
{
    static const std::vector<std::uint8_t> signals[] = {
        tone(sample_count, 18.18, 100.0), speech_like(sample_count),     noise(sample_count),
        tone(sample_count, 37.0, 100.0),  square_16bit_as_bytes(sample_count), loud_2khz_tone(sample_count),
        tone(sample_count, 8.0, 100.0),   tone(sample_count, 4.0001, 127.0), dithered_loud_2khz_tone(sample_count),
        dithered_square_16bit_as_bytes(sample_count)};
    return signals[kind];
}
constexpr int signal_count = static_cast<int>(std::size(signalName));

void per_sample(benchmark::State& bench, std::size_t samples_per_run, const char* counter = "per_sample")
{
    // Shown as time per sample (or per what the counter names), in ns.
    const double samples = static_cast<double>(bench.iterations()) * static_cast<double>(samples_per_run);
    bench.counters[counter] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The default coder as the library gives it: a fresh coder each run, as
// in a new process.
void run_encode(benchmark::State& bench)
{
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    std::vector<std::uint8_t> dat(adpcm8::dat_size(samples.size()));
    bench.SetLabel(signalName[bench.range(0)]);
    for (auto _ : bench) {
        adpcm8::encode(samples, dat.data());
        benchmark::DoNotOptimize(dat.data());
        benchmark::ClobberMemory();
    }
    per_sample(bench, samples.size());
}

// range(0): the signal; range(1): the block in converter's blocks. Each run
// codes the signal as a new process would, with a fresh coder.
void run_lanes(benchmark::State& bench)
{
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    const auto total = static_cast<std::int64_t>(samples.size());
    const std::int64_t block = bench.range(1) * block_samples;
    std::vector<std::uint8_t> codes(samples.size() / 2);
    bench.SetLabel(signalName[bench.range(0)]);
    for (auto _ : bench) {
        lane_coder coder = make_lane_coder();
        adpcm_state state = start_state;
        for (std::int64_t done = 0; done < total; done += block)
            encode_lanes(coder, codes.data() + done / 2, samples.data() + done, std::min(block, total - done), state);
        benchmark::DoNotOptimize(codes.data());
        benchmark::ClobberMemory();
    }
    per_sample(bench, samples.size());
}

void run_serial(benchmark::State& bench)
{
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    std::vector<std::uint8_t> codes(samples.size() / 2);
    bench.SetLabel(signalName[bench.range(0)]);
    for (auto _ : bench) {
        adpcm_state state = start_state;
        encode_serial(codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()), state);
        benchmark::DoNotOptimize(codes.data());
        benchmark::ClobberMemory();
    }
    per_sample(bench, samples.size());
}

// Each kernel this processor runs, on the whole signal.
void run_kernel(benchmark::State& bench)
{
    const lane_kernel_list kernels = available_lane_kernels();
    if (bench.range(1) >= kernels.count) {
        bench.SkipWithError("not on this processor");
        return;
    }
    const lane_kernels& kernel = *kernels.kernels[bench.range(1)];
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    std::vector<std::uint8_t> codes(samples.size() / 2);
    bench.SetLabel(std::string(signalName[bench.range(0)]) + " " + kernel.name);
    for (auto _ : bench) {
        lane_coder coder = make_lane_coder(kernel);
        adpcm_state state = start_state;
        encode_lanes(coder, codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()), state);
        benchmark::DoNotOptimize(codes.data());
        benchmark::ClobberMemory();
    }
    per_sample(bench, samples.size());
}

// The decoder that adpcm8-decode runs; the library's preview runs the
// device's instead.
void run_decoder(benchmark::State& bench)
{
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    std::vector<std::uint8_t> dat(adpcm8::dat_size(samples.size())), rebuilt(samples.size());
    adpcm8::encode(samples, dat.data());
    bench.SetLabel(signalName[bench.range(0)]);
    for (auto _ : bench) {
        decode(rebuilt.data(), dat.data(), static_cast<std::int64_t>(samples.size() / 2));
        benchmark::DoNotOptimize(rebuilt.data());
        benchmark::ClobberMemory();
    }
    per_sample(bench, rebuilt.size());
}

// What a sample costs at least where the coder goes one sample at a time:
// the table coder's states form a chain of loads, each address taken from
// the load before it. This is such a chain alone, through 4 KiB that stay
// in the first-level cache, one 64-byte line a link in a shuffled cycle so
// that no prefetch runs ahead of it.
void run_load_chain(benchmark::State& bench)
{
    constexpr int lines = 64;
    constexpr std::int64_t loads = 1 << 24;
    alignas(64) static std::uint32_t links[lines * 16];
    std::vector<int> order(lines);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin() + 1, order.end(), std::mt19937(1));
    for (int i = 0; i < lines; ++i) links[order[i] * 16] = static_cast<std::uint32_t>(order[(i + 1) % lines] * 64);
    const auto* const base = reinterpret_cast<const unsigned char*>(links);
    std::uint32_t at = 0;
    for (auto _ : bench) {
        for (std::int64_t i = 0; i < loads; ++i) std::memcpy(&at, base + at, sizeof at);
        benchmark::DoNotOptimize(at);
    }
    per_sample(bench, loads, "per_load");
}

double maximum(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

void signals_and_blocks(benchmark::internal::Benchmark* bench)
{
    for (int kind = 0; kind < signal_count; ++kind)
        for (const int blocks : {1, 2, 4, 8}) bench->Args({kind, blocks});
}

void signals_only(benchmark::internal::Benchmark* bench)
{
    for (int kind = 0; kind < signal_count; ++kind) bench->Args({kind, 0});
}

void signals_and_kernels(benchmark::internal::Benchmark* bench)
{
    for (int kind = 0; kind < signal_count; ++kind)
        for (int kernel = 0; kernel < static_cast<int>(std::size(lane_kernel_list {}.kernels)); ++kernel)
            bench->Args({kind, kernel});
}

} // namespace

BENCHMARK(run_serial)->Name("encode_serial")->Apply(signals_only)->ComputeStatistics("max", maximum)->Unit(benchmark::kMillisecond);
BENCHMARK(run_encode)->Name("encode")->DenseRange(0, signal_count - 1)->ComputeStatistics("max", maximum)->Unit(benchmark::kMillisecond);
BENCHMARK(run_lanes)->Name("encode_lanes")->Apply(signals_and_blocks)->ComputeStatistics("max", maximum)->Unit(benchmark::kMillisecond);
BENCHMARK(run_kernel)->Name("lane_kernel")->Apply(signals_and_kernels)->ComputeStatistics("max", maximum)->Unit(benchmark::kMillisecond);
BENCHMARK(run_load_chain)->Name("load_chain")->ComputeStatistics("max", maximum)->Unit(benchmark::kMillisecond);
BENCHMARK(run_decoder)->Name("decode")->DenseRange(0, 2)->ComputeStatistics("max", maximum)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
