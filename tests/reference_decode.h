// SPDX-License-Identifier: MIT
// The reference decoder's samples of codes from the start state: what the
// device decoder and the playback core are held to.
#pragma once

#include "codec/adpcm.h"
#include "support.h"

inline bytes reference_decode(const bytes& codes)
{
    bytes samples(2 * codes.size());
    adpcm_state state = start_state;
    decode_from(samples.data(), codes.data(), static_cast<std::int64_t>(codes.size()), state);
    return samples;
}
