/* Built by embed_test against adpcm8-embed's output: decodes every sound of
   the table through the device decoder into <name>.raw, in small chunks. */
#include <stdio.h>

#include SOUNDS_HEADER

#define SIZE_OF_(sound) sound##_size
#define SIZE_OF(sound) SIZE_OF_(sound)

int main(void)
{
    size_t i;
    if (SIZE_OF(FIRST_SOUND) != sound_table[0].size || sound_table[0].codes != FIRST_SOUND) return 2;
    for (i = 0; i < sound_count; ++i) {
        const struct adpcm8_sound *sound = &sound_table[i];
        struct adpcm8_decoder decoder;
        uint8_t samples[2 * 7];
        size_t done;
        char name[300];
        FILE *raw;
        snprintf(name, sizeof name, "%s.raw", sound->name);
        raw = fopen(name, "wb");
        if (!raw) return 1;
        adpcm8_decoder_init(&decoder);
        for (done = 0; done < sound->size; done += 7) {
            const size_t chunk = sound->size - done < 7 ? sound->size - done : 7;
            adpcm8_decode(&decoder, sound->codes + done, chunk, samples);
            if (fwrite(samples, 1, 2 * chunk, raw) != 2 * chunk) return 1;
        }
        if (fclose(raw) != 0) return 1;
    }
    return 0;
}
