// SPDX-License-Identifier: MIT
// Checks what a player wrote to its PWM duty register, as avr_pwm recorded
// it, against adpcm8-decode's previews of the sounds it played.
//
//   check_pwm [--not-before <cycle>] <writes file> <clock hz> <rate> <preview.wav> [<preview.wav> ...]
//
// The writes must begin with the idle level 128 that the player sets up,
// then, for each preview in turn, its samples and the ramp back to 128 (2
// a sample at most, and none after a sample at 128 already), write for
// write; later writes (a sketch that goes on playing) are not looked at.
// Across the sounds the writes must come clock / rate cycles apart on
// average, to within 1 %, and from the last sample of one sound back to
// the 128 the next starts from no step may be larger than 2. With --not-before, the
// first sound's first sample must come at that cycle or later (a sound
// started by a button press). Prints what it found.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct write {
    std::uint64_t cycle;
    int value;
};

std::vector<int> preview_samples(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The 8-bit samples are the data chunk's.
    const std::size_t data = bytes.find("data", 12);
    if (!file.good() && !file.eof()) return {};
    if (data == std::string::npos || data + 8 > bytes.size()) return {};
    std::vector<int> samples;
    for (std::size_t i = data + 8; i < bytes.size(); ++i) samples.push_back(static_cast<unsigned char>(bytes[i]));
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t not_before = 0;
    if (argc > 2 && std::string(argv[1]) == "--not-before") {
        not_before = std::strtoull(argv[2], nullptr, 0);
        argv += 2;
        argc -= 2;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: check_pwm [--not-before <cycle>] <writes file> <clock hz> <rate> <preview.wav> ...\n");
        return 2;
    }
    std::vector<write> writes;
    if (FILE* file = std::fopen(argv[1], "r")) {
        write w;
        while (std::fscanf(file, "%" SCNu64 " %d", &w.cycle, &w.value) == 2) writes.push_back(w);
        std::fclose(file);
    }
    const double clock = std::atof(argv[2]);
    const double rate = std::atof(argv[3]);

    std::vector<int> expected = {128};
    std::vector<std::size_t> firsts, lasts; // where each sound's first and last samples are
    for (int i = 4; i < argc; ++i) {
        const std::vector<int> samples = preview_samples(argv[i]);
        if (samples.empty()) {
            std::printf("no samples in %s\n", argv[i]);
            return 1;
        }
        firsts.push_back(expected.size());
        expected.insert(expected.end(), samples.begin(), samples.end());
        lasts.push_back(expected.size() - 1);
        for (int level = samples.back(); level != 128;) {
            level = level > 130 ? level - 2 : level < 126 ? level + 2 : 128;
            expected.push_back(level);
        }
    }
    if (writes.size() < expected.size()) {
        std::printf("%zu writes, fewer than the %zu of the previews and their ramps\n", writes.size(), expected.size());
        return 1;
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (writes[i].value != expected[i]) {
            std::printf("write %zu is %d, not %d\n", i, writes[i].value, expected[i]);
            return 1;
        }
    }
    // From each sound's last sample, through its ramp, to the 128 where the
    // next one starts, as from silence (its first step is its own, as in
    // its preview).
    int junction_step = 0;
    for (std::size_t s = 0; s + 1 < firsts.size(); ++s)
        for (std::size_t i = lasts[s]; i + 1 < firsts[s + 1]; ++i)
            junction_step = std::max(junction_step, std::abs(expected[i + 1] - expected[i]));
    // The sounds' writes, from the first sample to the last ramp's end.
    const std::size_t first = firsts.front(), last = expected.size() - 1;
    const double apart = static_cast<double>(writes[last].cycle - writes[first].cycle) / static_cast<double>(last - first);
    const double period = clock / rate;
    std::printf("%zu writes as in the previews and their ramps, %.2f cycles apart (clock / rate: %.2f)",
                expected.size(), apart, period);
    if (firsts.size() > 1) std::printf(", steps between sounds of %d at most", junction_step);
    std::printf("\n");
    if (writes[first].cycle < not_before) {
        std::printf("the first sound started at cycle %" PRIu64 ", before %" PRIu64 "\n", writes[first].cycle, not_before);
        return 1;
    }
    if (std::abs(apart - period) > 0.01 * period) {
        std::printf("not clock / rate apart\n");
        return 1;
    }
    if (junction_step > 2) {
        std::printf("a step of more than 2 between sounds\n");
        return 1;
    }
    return 0;
}
