// ns per sample of the two coders and of the decoder on generated signals.
#include "codec/adpcm.h"
#include "signals.h"

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t sample_count = 16 * 1'048'576;

const std::vector<std::uint8_t>& signal(int kind)
{
    // 440 Hz at 8 kHz; speech-like; uniform white noise; a loud 216 Hz tone
    // in slope overload, on which tracks that start apart rarely meet, so
    // most lanes are coded again one sample at a time.
    static const std::vector<std::uint8_t> signals[] = {tone(sample_count, 18.18, 100.0), speech_like(sample_count),
                                                        noise(sample_count), tone(sample_count, 37.0, 100.0)};
    return signals[kind];
}

const char* signalName[] = {"tone", "speech", "noise", "overload_tone"};

template <void (*coder)(std::uint8_t*, const std::uint8_t*, std::int64_t, adpcm_state&)>
void run_coder(benchmark::State& bench)
{
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    std::vector<std::uint8_t> codes(samples.size() / 2);
    bench.SetLabel(signalName[bench.range(0)]);
    for (auto _ : bench) {
        adpcm_state state = start_state;
        coder(codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()), state);
        benchmark::DoNotOptimize(codes.data());
        benchmark::ClobberMemory();
    }
    // Shown as time per sample, in ns.
    const double samples_coded = static_cast<double>(bench.iterations()) * static_cast<double>(samples.size());
    bench.counters["per_sample"] =
        benchmark::Counter(samples_coded, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run_decoder(benchmark::State& bench)
{
    const auto& samples = signal(static_cast<int>(bench.range(0)));
    std::vector<std::uint8_t> codes(samples.size() / 2), rebuilt(samples.size());
    encode(codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    bench.SetLabel(signalName[bench.range(0)]);
    for (auto _ : bench) {
        decode(rebuilt.data(), codes.data(), static_cast<std::int64_t>(codes.size()));
        benchmark::DoNotOptimize(rebuilt.data());
        benchmark::ClobberMemory();
    }
    const double samples_rebuilt = static_cast<double>(bench.iterations()) * static_cast<double>(rebuilt.size());
    bench.counters["per_sample"] =
        benchmark::Counter(samples_rebuilt, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(run_coder<encode_scalar>)->Name("encode_scalar")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(run_coder<encode_lanes>)->Name("encode_lanes")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK(run_decoder)->Name("decode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
