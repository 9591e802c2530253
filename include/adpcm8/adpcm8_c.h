/* SPDX-License-Identifier: MIT */
/* adpcm8 as a C library: the coders, the preview and adpcm8-embed's C text
 * over samples in memory. The page in web/ calls nothing else; its bytes are
 * those of the programs.
 *
 * Samples are unsigned 8-bit, 0 to 255, mono; or float, a sound prepared at
 * the device's rate, x in -1 to 1. A sound's "dat" is what adpcm8 writes to
 * <tag>.dat for a canonical WAVE file holding the 8-bit samples, or for a
 * mono float WAVE file at the rate R holding the float ones, given
 * "--rate R --lowpass off --peak off": the codes, then the zero fill. Every
 * object here is owned by its caller; none shares anything with another.
 * No function lets a C++ exception out: what can fail says so in its
 * result. */
#ifndef ADPCM8_C_H
#define ADPCM8_C_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header, the project's: adpcm8 --version prints
 * ADPCM8_VERSION_STRING. */
#define ADPCM8_VERSION_MAJOR 1
#define ADPCM8_VERSION_MINOR 0
#define ADPCM8_VERSION_PATCH 0
#define ADPCM8_VERSION_STRING "1.0"
#define ADPCM8_VERSION_NUMBER (ADPCM8_VERSION_MAJOR * 10000 + ADPCM8_VERSION_MINOR * 100 + ADPCM8_VERSION_PATCH)

#ifdef __cplusplus
#define ADPCM8_NOEXCEPT noexcept
extern "C" {
#else
#define ADPCM8_NOEXCEPT
#endif

/* What a call that can fail did. */
enum adpcm8_result {
    ADPCM8_OK = 0,
    ADPCM8_STOPPED,       /* the progress said stop; the output is unfinished */
    ADPCM8_OUT_OF_MEMORY, /* memory could not be had */
    ADPCM8_REFUSED,       /* the header can't be made: adpcm8_header_message says why */
    ADPCM8_FAILED         /* anything else, such as a thread that could not be started */
};

/* The version of the library linked, which may be newer than this header:
 * its ADPCM8_VERSION_STRING and ADPCM8_VERSION_NUMBER. */
const char *adpcm8_version(void) ADPCM8_NOEXCEPT;
unsigned adpcm8_version_number(void) ADPCM8_NOEXCEPT;

/* The byte count of the dat of sample_count samples: 22 + sample_count / 2,
 * up to the 52,428,800 bytes that adpcm8 writes at most. Of more than
 * 104,857,600 samples, the first 104,857,600 are coded, as adpcm8 codes
 * them. */
size_t adpcm8_dat_size(size_t sample_count) ADPCM8_NOEXCEPT;

/* Codes the samples with the default coder into dat, which has room for
 * adpcm8_dat_size(sample_count) bytes: adpcm8's bytes. ADPCM8_OUT_OF_MEMORY,
 * dat unfinished, when the coder's scratch can't be had. */
enum adpcm8_result adpcm8_encode(const uint8_t *samples, size_t sample_count, uint8_t *dat) ADPCM8_NOEXCEPT;

/* The same for float samples: each is coded as the level
 * round(128 + 128 x), clamped to 0..255. */
enum adpcm8_result adpcm8_encode_float(const float *samples, size_t sample_count, uint8_t *dat) ADPCM8_NOEXCEPT;

/* The least-squares coder (adpcm8 --best). threads: 1 codes on the
 * caller's thread; more codes long sounds on that many threads, with the
 * same bytes. Null when its memory can't be had. */
struct adpcm8_best;
struct adpcm8_best *adpcm8_best_new(int threads) ADPCM8_NOEXCEPT;
void adpcm8_best_free(struct adpcm8_best *coder) ADPCM8_NOEXCEPT;

/* Told how much of the work is done, from 0 to 1, now and then on the
 * caller's thread; returns nonzero to go on, 0 to stop the coding. */
typedef int (*adpcm8_progress)(void *context, double done);

/* Codes the samples as adpcm8 --best does into dat, as adpcm8_encode.
 * progress may be null. Returns ADPCM8_OK when coded; ADPCM8_STOPPED when
 * progress stopped it, ADPCM8_OUT_OF_MEMORY or ADPCM8_FAILED when the
 * coder's scratch or threads could not be had, dat then unfinished. A
 * coder codes one sound after another, the next one whole after either. */
enum adpcm8_result adpcm8_best_encode(struct adpcm8_best *coder, const uint8_t *samples, size_t sample_count,
                                      uint8_t *dat, adpcm8_progress progress, void *context) ADPCM8_NOEXCEPT;

/* The same for float samples, against the targets 128 + 128 x, clamped to
 * 0..255, in sixteenths of a level: the least squared error against the
 * float samples themselves, as adpcm8 --best --rate finds it. */
enum adpcm8_result adpcm8_best_encode_float(struct adpcm8_best *coder, const float *samples, size_t sample_count,
                                            uint8_t *dat, adpcm8_progress progress, void *context) ADPCM8_NOEXCEPT;

/* What the device plays: 2 * dat_bytes samples decoded by the device
 * decoder (device/adpcm8_device.c), the zero fill included, as
 * adpcm8-decode writes them. */
void adpcm8_preview(const uint8_t *dat, size_t dat_bytes, uint8_t *samples) ADPCM8_NOEXCEPT;

/* adpcm8-embed's name of a sound given as path, into name (room for
 * strlen(path) + 1 characters): "Door Bell.mp3" gives "door_bell".
 * ADPCM8_OUT_OF_MEMORY, name untouched, when its memory can't be had. */
enum adpcm8_result adpcm8_name(const char *path, char *name) ADPCM8_NOEXCEPT;

/* One header of every sound, as "adpcm8-embed [--best] <header_name> -
 * <path>..." writes it from sounds whose dats are those given, in order.
 * Null, or for a sound ADPCM8_OUT_OF_MEMORY and the sound left out, when
 * memory can't be had. */
struct adpcm8_header;
struct adpcm8_header *adpcm8_header_new(const char *header_name) ADPCM8_NOEXCEPT;
void adpcm8_header_free(struct adpcm8_header *header) ADPCM8_NOEXCEPT;
enum adpcm8_result adpcm8_header_add(struct adpcm8_header *header, const char *path, const uint8_t *dat,
                                     size_t dat_bytes) ADPCM8_NOEXCEPT;

/* Sounds prepared at rate samples a second: the header defines it, as
 * "adpcm8-embed [--best] --rate <rate> ..." writes it. 0, the start: none. */
void adpcm8_header_set_rate(struct adpcm8_header *header, int rate) ADPCM8_NOEXCEPT;

/* The header's text, NUL-terminated, in *text and its length in *length
 * (may be null); valid until the header is changed or freed. ADPCM8_REFUSED
 * when two sounds give one C name, or one gives a name the device header
 * declares: adpcm8_header_message says so, as adpcm8-embed would;
 * ADPCM8_OUT_OF_MEMORY when the text's memory can't be had. Not ADPCM8_OK,
 * *text (text is not null) is null and *length 0. */
enum adpcm8_result adpcm8_header_text(struct adpcm8_header *header, const char **text,
                                      size_t *length) ADPCM8_NOEXCEPT;
const char *adpcm8_header_message(const struct adpcm8_header *header) ADPCM8_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
