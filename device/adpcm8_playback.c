/* SPDX-License-Identifier: MIT-0 */
/* adpcm8 playback; see adpcm8_playback.h. */
#include "adpcm8_playback.h"

/* Produces one output level a call from a three-state machine. Start puts it in playing, next
   takes codes through take_byte and the decoder, and the last code or a stop leads to ramping, or
   straight to resting if the level is already 128. The field level carries the output across these
   changes, so init must run before the other calls. resting must stay 0, since
   adpcm8_playback_busy tests state against 0. */
enum { resting = 0, playing = 1, ramping = 2, rest_level = 128, ramp_step = 2 };

void adpcm8_playback_init(struct adpcm8_playback *p)
{
    adpcm8_decoder_init(&p->decoder);
    p->sound = 0;
    p->left = 0;
    p->piece_left = 0;
    p->piece = 0;
    p->byte = 0;
    p->low_next = 0;
    p->level = rest_level;
    p->offset = 0;
    p->state = resting;
}

void adpcm8_playback_start(struct adpcm8_playback *p, const struct adpcm8_sound *s)
{
    const adpcm8_length size = adpcm8_sound_size(s);
    adpcm8_decoder_init(&p->decoder);
    p->sound = s;
    p->low_next = 0;
    /* The new sound starts from 128; the output is at level. */
    p->offset = (int16_t)(p->level - rest_level);
    /* With no codes to read, left must not reach take_byte, which would wrap it below 0; only the
       way back to 128 remains. */
    if (size == 0) {
        p->state = p->offset ? ramping : resting;
        return;
    }
    p->left = size;
#ifdef __AVR__
    p->piece = 0;
    p->next = adpcm8_sound_piece(s, 0);
    p->piece_left = size < ADPCM8_PIECE_BYTES ? (uint16_t)size : (uint16_t)ADPCM8_PIECE_BYTES;
#else
    p->next = adpcm8_sound_codes(s);
#endif
    p->state = playing;
}

void adpcm8_playback_stop(struct adpcm8_playback *p)
{
    /* level is kept, so the ramp goes on from the last output; while ramping or resting, a stop
       changes nothing. */
    if (p->state == playing) p->state = p->level == rest_level ? resting : ramping;
}

/* Reads the byte at next and moves on, to the next piece at a piece's end. */
static uint8_t take_byte(struct adpcm8_playback *p)
{
#ifdef __AVR__
    const uint8_t byte = adpcm8_program_byte(p->next);
    ++p->next;
    /* left still counts the byte just read. A sound of exactly 16384 bytes has left at 1 here, so
       no piece 1 is asked for; with 16385, left is 2 and piece 1 opens with piece_left 1. */
    if (--p->piece_left == 0 && p->left > 1) {
        const adpcm8_length after = p->left - 1;
        p->next = adpcm8_sound_piece(p->sound, ++p->piece);
        p->piece_left = after < ADPCM8_PIECE_BYTES ? (uint16_t)after : (uint16_t)ADPCM8_PIECE_BYTES;
    }
#else
    const uint8_t byte = *p->next++;
#endif
    --p->left;
    return byte;
}

uint8_t adpcm8_playback_next(struct adpcm8_playback *p)
{
    if (p->state == playing) {
        uint8_t code;
        if (p->low_next) {
            /* The high bits can stay, as the decoder ignores them. */
            code = p->byte;
            p->low_next = 0;
        } else {
            p->byte = take_byte(p);
            code = (uint8_t)(p->byte >> 4);
            p->low_next = 1;
        }
        const uint8_t sample = adpcm8_decode_code(&p->decoder, code);
        uint8_t level = sample;
        if (p->offset) {
            /* Started at level 200, offset is 72: a sample of 128 gives 200, and the next is moved
               by 70. The sum can leave 0 to 255, hence the clamp. */
            const int16_t moved = (int16_t)(sample + p->offset);
            level = moved < 0 ? 0 : moved > 255 ? 255 : (uint8_t)moved;
            p->offset = p->offset > ramp_step ? (int16_t)(p->offset - ramp_step)
                        : p->offset < -ramp_step ? (int16_t)(p->offset + ramp_step) : 0;
        }
        /* left is already 0 while the last byte's high code plays; low_next holds the end back
           until its low code is done. */
        if (!p->low_next && p->left == 0) p->state = level == rest_level ? resting : ramping; /* the last code */
        return p->level = level;
    }
    if (p->state == ramping) {
        uint8_t level = p->level;
        /* From 131 the levels are 129, then 128: within 2 it snaps, so it can't step past. */
        if (level > rest_level + ramp_step) level = (uint8_t)(level - ramp_step);
        else if (level < rest_level - ramp_step) level = (uint8_t)(level + ramp_step);
        else level = rest_level;
        if (level == rest_level) p->state = resting;
        return p->level = level;
    }
    return rest_level;
}
