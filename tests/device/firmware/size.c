/* The buffer path alone: what a firmware that decodes whole buffers links,
 * so that its flash can be read off the symbols. */
#include "adpcm8_device.h"

static uint8_t codes[16];
static uint8_t samples[2 * sizeof codes];

int main(void)
{
    struct adpcm8_decoder d;
    adpcm8_decoder_init(&d);
    adpcm8_decode(&d, codes, sizeof codes, samples);
    return samples[0];
}
