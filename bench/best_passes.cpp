// SPDX-License-Identifier: MIT
// Which ways the least-squares coder takes through a sound, for
// bench/best_speed.sh: whether the 16-bit pass proved it (or was given up:
// disproven, or its survivors not meeting within the window), how many
// windows the survivors met in, and how many long stretches were worked out
// from their end back; on one thread, with the default kernel.
//
//   best_passes <8-bit mono WAVE file>
#include "codec/best.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    // The corpus's files have the plain 44-byte header.
    if (file.size() < 46) return 2;
    const std::vector<std::uint8_t> samples(file.begin() + 44, file.end());
    std::vector<std::uint8_t> codes(samples.size() / 2);
    best_coder coder = make_best_coder();
    encode_best(coder, codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    const best_statistics& s = coder.statistics;
    const char* narrow = !coder.kernel.narrow    ? "none"
                         : s.narrow_passes > 0   ? "proven"
                         : s.narrow_disproven > 0 ? "disproven"
                         : s.narrow_unmet > 0     ? "unmet"
                                                  : "not tried";
    std::printf("16-bit %s, %lld windows met, %lld long stretches\n", narrow, static_cast<long long>(s.merges),
                static_cast<long long>(s.redone_stretches));
    return 0;
}
