// Deterministic signals of n unsigned 8-bit samples (8000 Hz in mind), made
// here for the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> tone(std::size_t n, double period = 37.0, double amplitude = 100.0);
// Uniform white noise over 0..255.
std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed = 1);
std::vector<std::uint8_t> speech_like(std::size_t n, std::uint32_t seed = 7);
