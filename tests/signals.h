// SPDX-License-Identifier: MIT
// Deterministic signals of n unsigned 8-bit samples (8000 Hz in mind), made
// here for the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> tone(std::size_t n, double period = 37.0, double amplitude = 100.0);
// Uniform white noise over 0..255.
std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed = 1);
std::vector<std::uint8_t> speech_like(std::size_t n, std::uint32_t seed = 7);
// Signals on which tracks that start apart never meet. A full-scale square
// wave of 16-bit samples (8 kHz), read byte by byte as this program does;
// and a loud 2 kHz tone at 8 kHz, four samples a cycle.
std::vector<std::uint8_t> square_16bit_as_bytes(std::size_t n, double frequency = 216.0);
std::vector<std::uint8_t> loud_2khz_tone(std::size_t n);
// The same two as sox makes them, with its triangular dither of one least
// significant bit: the tone's peaks and troughs then wander by one, the
// square's low bytes by one or two.
std::vector<std::uint8_t> dithered_loud_2khz_tone(std::size_t n, std::uint32_t seed = 3);
std::vector<std::uint8_t> dithered_square_16bit_as_bytes(std::size_t n, std::uint32_t seed = 5);
