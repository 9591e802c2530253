// SPDX-License-Identifier: MIT
// Writes what the test firmware must write, decoded on the host by the
// reference decoder (decode_from), and the generated sound's codes that
// the firmware decodes:
//   device_expected <sound_codes.h> <expected samples>
#include "codec/adpcm.h"
#include "signals.h"
#include "vectors.h"

#include <cstdio>
#include <fstream>
#include <vector>

using bytes = std::vector<std::uint8_t>;

namespace {

// Half a second of speech-like sound at 8000 Hz and the zero fill that ends
// every .dat.
bytes sound_codes()
{
    const bytes samples = speech_like(4000);
    bytes codes(samples.size() / 2);
    encode(codes.data(), samples.data(), static_cast<std::int64_t>(samples.size()));
    // The 4000 samples pack two to a byte into 2000 code bytes, so the fill makes 2022: seven full
    // chunks of 256 for the firmware to time and an untimed rest of 230.
    codes.insert(codes.end(), 22, 0x00);
    return codes;
}

// Each call decodes from the start state, as the firmware sets up its decoder anew before each
// stream, so nothing carries over from one input to the next.
void append_decoded(bytes& out, const bytes& codes)
{
    bytes samples(2 * codes.size());
    adpcm_state state = start_state;
    decode_from(samples.data(), codes.data(), static_cast<std::int64_t>(codes.size()), state);
    out.insert(out.end(), samples.begin(), samples.end());
}

// The source is a copy that advances with each byte, so the same seed yields the same bytes on
// every call.
bytes stream(struct vector_source source, std::size_t n)
{
    bytes codes(n);
    for (auto& code : codes) code = vector_code_byte(&source);
    return codes;
}

// The order must match the calls in the firmware's main, since the outputs are compared byte for
// byte with no separators. The triples come first, five bytes each: 256 x 10 x 16 x 5 = 204800.
bytes expected(const bytes& sound)
{
    bytes out;
    for (int predicted = 0; predicted <= max_sample; ++predicted) {
        for (int step_index = 0; step_index <= max_step_index; ++step_index) {
            for (int code = 0; code < 16; ++code) {
                adpcm_state one = {predicted, step_index};
                apply_code(one, code);
                out.push_back(static_cast<std::uint8_t>(one.predicted));
                out.push_back(static_cast<std::uint8_t>(one.step_index));

                adpcm_state two = {predicted, step_index};
                // The same code in both halves, 0xA giving 0xAA, so the second sample depends on
                // the state that the first code left.
                const std::uint8_t byte = static_cast<std::uint8_t>(code << 4 | code);
                std::uint8_t samples[2];
                decode_from(samples, &byte, 1, two);
                out.insert(out.end(), samples, samples + 2);
                out.push_back(static_cast<std::uint8_t>(two.step_index));
            }
        }
    }
    append_decoded(out, stream(vector_start(vector_random_seed, 0), vector_stream_bytes));
    append_decoded(out, stream(vector_start(vector_small_seed, 1), vector_stream_bytes));
    append_decoded(out, sound);
    const bytes chunk = stream(vector_start(vector_random_seed, 0), vector_chunk_bytes);
    // Added twice because the firmware decodes this chunk once through each call, both times from
    // the start state.
    append_decoded(out, chunk);
    append_decoded(out, chunk);
    return out;
}

bool write_header(const char* path, const bytes& codes)
{
    std::ofstream out(path);
    out << "/* The generated sound's codes, made by device_expected. */\n"
           "#include <stdint.h>\n"
           "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#else\n#define PROGMEM\n#endif\n"
           "static const uint8_t soundCodes["
        << codes.size() << "] PROGMEM = {";
    // As int the codes print as numbers; a uint8_t would come out as a character.
    for (std::size_t i = 0; i < codes.size(); ++i) out << (i % 16 ? " " : "\n    ") << int{codes[i]} << ",";
    out << "\n};\n";
    return static_cast<bool>(out.flush());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <sound_codes.h> <expected samples>\n", argv[0]);
        return 2;
    }
    const bytes sound = sound_codes();
    const bytes out = expected(sound);
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Flushing here brings out a failed open or buffered write while the status can still report
    // it.
    if (!write_header(argv[1], sound) || !file.flush()) {
        std::fprintf(stderr, "can't write the vectors\n");
        return 1;
    }
    return 0;
}
