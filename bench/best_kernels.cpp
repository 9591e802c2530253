// SPDX-License-Identifier: MIT
// The least-squares coder's kernels side by side on one binary: each codes
// the same speech-like signal, in turns, several times; prints the median
// time a sample of each and its ratio to the default (last) kernel's:
// portable-16's shows what the portable build, which codes with it, costs.
//
//   best_kernels [samples] [runs]
#include "codec/best.h"
#include "signals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto samples = speech_like(n);
    std::vector<std::uint8_t> codes(n / 2);
    const auto kernels = best_kernels();
    std::vector<std::vector<double>> times(kernels.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < kernels.size(); ++k) {
            best_coder coder = make_best_coder(kernels[k]);
            const auto start = std::chrono::steady_clock::now();
            encode_best(coder, codes.data(), samples.data(), static_cast<std::int64_t>(n));
            times[k].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                               static_cast<double>(n));
        }
    }
    std::vector<double> medians;
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        medians.push_back(t[t.size() / 2]);
    }
    for (std::size_t k = 0; k < kernels.size(); ++k)
        std::printf("%-10s median %6.2f us a sample, max %6.2f, %5.2f x the default kernel\n", kernels[k].name,
                    medians[k], times[k].back(), medians[k] / medians.back());
    std::printf("scratch: %.1f MB for the default coder, %.1f MB for each thread's\n",
                static_cast<double>(best_scratch_bytes(4096, 1024)) / 1e6, static_cast<double>(best_scratch_bytes(1024, 1)) / 1e6);
    return 0;
}
