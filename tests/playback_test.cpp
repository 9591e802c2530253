// SPDX-License-Identifier: MIT
// The playback core on the host against the reference decoder: a sound
// from rest plays its samples then ramps back to 128; one started over
// another moves by no more than its own steps and 2, and is its own
// samples once the difference has faded; stop ramps; an empty sound plays
// nothing.
#include "adpcm8_playback.h"
#include "codec/adpcm.h"
#include "reference_decode.h"
#include "support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <random>

namespace {

bytes random_codes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    bytes codes(size);
    for (auto& c : codes) c = static_cast<std::uint8_t>(generator());
    return codes;
}

// Every level until the playback rests, at most limit of them.
bytes play_out(adpcm8_playback& p, std::size_t limit = 1 << 20)
{
    bytes levels;
    while (adpcm8_playback_busy(&p) && levels.size() < limit) levels.push_back(adpcm8_playback_next(&p));
    return levels;
}

bytes ramp_from(int level)
{
    bytes ramp;
    while (level != 128) {
        level = level > 130 ? level - 2 : level < 126 ? level + 2 : 128;
        ramp.push_back(static_cast<std::uint8_t>(level));
    }
    return ramp;
}

TEST(playback, from_rest_plays_the_samples_then_ramps_to_128)
{
    for (const std::size_t size : {1, 2, 501}) {
        const bytes codes = random_codes(size, static_cast<unsigned>(size));
        const adpcm8_sound sound = {"s", codes.data(), codes.size()};
        adpcm8_playback p;
        adpcm8_playback_init(&p);
        EXPECT_FALSE(adpcm8_playback_busy(&p));
        EXPECT_EQ(adpcm8_playback_next(&p), 128);
        adpcm8_playback_start(&p, &sound);
        bytes expected = reference_decode(codes);
        const bytes ramp = ramp_from(expected.back());
        expected.insert(expected.end(), ramp.begin(), ramp.end());
        EXPECT_EQ(play_out(p), expected) << size;
        EXPECT_EQ(adpcm8_playback_next(&p), 128);
    }
}

// A sound that climbs to 255 (every code +7), cut after 40 samples by
// another, which starts at once.
TEST(playback, a_sound_started_over_another_never_jumps_and_becomes_its_own)
{
    const bytes loud(200, 0x77);
    const bytes codes = random_codes(300, 7);
    const adpcm8_sound first = {"loud", loud.data(), loud.size()}, second = {"s", codes.data(), codes.size()};
    adpcm8_playback p;
    adpcm8_playback_init(&p);
    adpcm8_playback_start(&p, &first);
    int level = 128;
    for (int i = 0; i < 40; ++i) level = adpcm8_playback_next(&p);
    ASSERT_EQ(level, 255);
    adpcm8_playback_start(&p, &second);
    const bytes played = play_out(p);
    const bytes own = reference_decode(codes);
    ASSERT_GE(played.size(), own.size());
    int previous = level, own_previous = 128;
    for (std::size_t i = 0; i < own.size(); ++i) {
        EXPECT_LE(std::abs(played[i] - previous), std::abs(own[i] - own_previous) + 2) << i;
        previous = played[i];
        own_previous = own[i];
    }
    // 127 above, fading by 2 a sample: its own samples from the 64th on.
    EXPECT_TRUE(std::equal(own.begin() + 64, own.end(), played.begin() + 64));
}

TEST(playback, stop_ramps_back_to_128)
{
    const bytes loud(200, 0x77);
    const adpcm8_sound sound = {"loud", loud.data(), loud.size()};
    adpcm8_playback p;
    adpcm8_playback_init(&p);
    adpcm8_playback_start(&p, &sound);
    int level = 128;
    for (int i = 0; i < 40; ++i) level = adpcm8_playback_next(&p);
    adpcm8_playback_stop(&p);
    EXPECT_EQ(play_out(p), ramp_from(level));
    EXPECT_FALSE(adpcm8_playback_busy(&p));
}

TEST(playback, an_empty_sound_plays_nothing)
{
    const std::uint8_t none = 0;
    const adpcm8_sound sound = {"empty", &none, 0};
    adpcm8_playback p;
    adpcm8_playback_init(&p);
    adpcm8_playback_start(&p, &sound);
    EXPECT_FALSE(adpcm8_playback_busy(&p));
    EXPECT_EQ(adpcm8_playback_next(&p), 128);
}

} // namespace
