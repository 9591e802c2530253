/* SPDX-License-Identifier: MIT-0 */
/* adpcm8 playback: plays the sounds of a table that adpcm8-embed wrote,
 * one level a sample, for a timer interrupt to write to a PWM's duty.
 *
 * Plain C99 beside adpcm8_device.h and adpcm8_device.c; the caller owns
 * the struct. Each call of adpcm8_playback_next gives the next level, 0 to
 * 255: a sound's samples, decoded one code a call straight from program
 * memory, then a ramp back to 128 of at most 2 a sample, after which the
 * output rests at 128. A sound started while another plays, or while the
 * output is still on its way back, starts at once: its first samples are
 * moved by the difference, which fades by 2 a sample, so the output never
 * jumps. Sounds played one after the other thus meet at 128.
 *
 * The struct is shared between the interrupt and the rest of the program:
 * call adpcm8_playback_start and adpcm8_playback_stop with the interrupt
 * held off. adpcm8_timers.h sets up the timers of the AVR chips it knows.
 */
#ifndef ADPCM8_PLAYBACK_H
#define ADPCM8_PLAYBACK_H

#include "adpcm8_device.h"

#ifdef __cplusplus
extern "C" {
#endif

struct adpcm8_playback {
    struct adpcm8_decoder decoder;
    const struct adpcm8_sound *sound; /* the table entry being played */
    adpcm8_address next;              /* the next byte of codes */
    adpcm8_length left;               /* bytes of codes after the one in byte */
    uint16_t piece_left;              /* bytes of the piece from next on */
    uint8_t piece;                    /* the piece next is in */
    uint8_t byte;                     /* the byte being played */
    uint8_t low_next;                 /* byte's low code comes next */
    uint8_t level;                    /* the last level given */
    int16_t offset;                   /* added to the samples, fading to 0 */
    volatile uint8_t state;           /* resting, playing, or ramping to 128 */
};

/* Resting at 128. */
void adpcm8_playback_init(struct adpcm8_playback *p);

/* Starts the sound of entry s (an entry of adpcm8-embed's table, in
 * program memory on AVR) from its first code. */
void adpcm8_playback_start(struct adpcm8_playback *p, const struct adpcm8_sound *s);

/* Ends the sound: the output ramps back to 128. */
void adpcm8_playback_stop(struct adpcm8_playback *p);

/* The next level. */
uint8_t adpcm8_playback_next(struct adpcm8_playback *p);

/* Whether a sound plays or the output is on its way back to 128: the
 * levels to come are not all 128. */
static inline int adpcm8_playback_busy(const struct adpcm8_playback *p) { return p->state != 0; }

#ifdef __cplusplus
}
#endif

#endif
