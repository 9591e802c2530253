// SPDX-License-Identifier: MIT
/* One path of the decoder alone, so that its flash can be read off the
 * symbols: the buffer path (adpcm8_decode), or with SIZE_CODE_PATH the
 * code-at-a-time path (adpcm8_decode_code), as a player in an interrupt
 * would link it. */
#include "adpcm8_device.h"

static uint8_t codes[16];
static uint8_t samples[2 * sizeof codes];

int main(void)
{
    struct adpcm8_decoder d;
    adpcm8_decoder_init(&d);
#ifdef SIZE_CODE_PATH
    samples[0] = adpcm8_decode_code(&d, codes[0]);
#else
    adpcm8_decode(&d, codes, sizeof codes, samples);
#endif
    return samples[0];
}
