// SPDX-License-Identifier: MIT
/* Built by embed_test against adpcm8-embed's output: decodes every sound of
   the table, found through its accessors, through the device decoder into
   <name>.raw, in small chunks. */
#include <stdio.h>

#include SOUNDS_HEADER

#define SIZE_OF_(sound) sound##_size
#define SIZE_OF(sound) SIZE_OF_(sound)

/* A size is a constant of the header, which a file-scope array's length may
   take. */
typedef uint8_t first_sound_copy[SIZE_OF(FIRST_SOUND) + 1];

int main(void)
{
    size_t i;
    if (sizeof(first_sound_copy) != SIZE_OF(FIRST_SOUND) + 1 || sound_size(0) != SIZE_OF(FIRST_SOUND) ||
        sound_codes(0) != FIRST_SOUND || adpcm8_sound_byte(FIRST_SOUND, 0) != FIRST_SOUND[0])
        return 2;
    /* Off AVR the table is a plain array, as it always was. */
    if (sound_table[0].codes != FIRST_SOUND || sound_table[0].size != SIZE_OF(FIRST_SOUND)) return 2;
    for (i = 0; i < sound_count; ++i) {
        const uint8_t *const codes = sound_codes(i);
        const size_t size = sound_size(i);
        struct adpcm8_decoder decoder;
        uint8_t samples[2 * 7];
        size_t done;
        char name[300];
        FILE *raw;
        snprintf(name, sizeof name, "%s.raw", sound_name(i));
        raw = fopen(name, "wb");
        if (!raw) return 1;
        adpcm8_decoder_init(&decoder);
        for (done = 0; done < size; done += 7) {
            const size_t chunk = size - done < 7 ? size - done : 7;
            adpcm8_decode(&decoder, codes + done, chunk, samples);
            if (fwrite(samples, 1, 2 * chunk, raw) != 2 * chunk) return 1;
        }
        if (fclose(raw) != 0) return 1;
    }
    return 0;
}
