// SPDX-License-Identifier: MIT
/* Adpcm8Player; see adpcm8_player.h. On boards it does not play on, this
 * file compiles to nothing, so that the library's decoder still builds
 * there. */
#include "adpcm8_timers.h"

#ifdef ADPCM8_TIMERS_PIN

#include "adpcm8_player.h"

#include <avr/interrupt.h>
#include <util/atomic.h>

// The playback that the sample interrupt serves: an interrupt can reach no
// object but through a pointer of the file. begin() sets it.
static struct adpcm8_playback *volatile served;

ISR(ADPCM8_TIMERS_VECTOR)
{
    struct adpcm8_playback *const p = served;
    adpcm8_timers_level(adpcm8_playback_next(p));
    if (!adpcm8_playback_busy(p)) adpcm8_timers_interrupt(0);
}

Adpcm8Player::Adpcm8Player(const struct adpcm8_sound *sounds, size_t count)
    : sounds_(sounds), count_(count), begun_(false)
{
    adpcm8_playback_init(&playback_);
}

bool Adpcm8Player::begin(unsigned long rate)
{
    if (rate < ADPCM8_TIMERS_LOWEST_RATE || rate > ADPCM8_TIMERS_HIGHEST_RATE) return false;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        adpcm8_timers_interrupt(0);
        adpcm8_playback_init(&playback_);
        served = &playback_;
        adpcm8_timers_begin(rate);
    }
    begun_ = true;
    return true;
}

bool Adpcm8Player::play(size_t index)
{
    if (!begun_ || index >= count_) return false;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        adpcm8_playback_start(&playback_, &sounds_[index]);
        adpcm8_timers_interrupt(adpcm8_playback_busy(&playback_));
    }
    return true;
}

bool Adpcm8Player::playing() const { return adpcm8_playback_busy(&playback_); }

void Adpcm8Player::stop()
{
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) { adpcm8_playback_stop(&playback_); }
}

#endif
