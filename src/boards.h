// SPDX-License-Identifier: MIT
// The AVR boards the Arduino library's player plays on, with the flash a
// sketch may take on each and what the player and the core take of it (the
// page's figures, checked against real builds), and the flash that sounds
// take as adpcm8-embed lays them out on AVR.
#pragma once

#include "embed.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct avr_board {
    const char* name; // as the page names it
    const char* fqbn; // as the Arduino IDE and arduino-cli name it
    std::size_t flash; // bytes a sketch may take
    std::size_t player; // bytes the player, the decoder and the core take
};

std::span<const avr_board> avr_boards();

// The board named by its FQBN, by the FQBN without "arduino:avr:"
// ("uno", "mega:cpu=atmega1280"), or by that without its options ("mega",
// the first board listed with that part); nullptr when none is.
const avr_board* find_avr_board(std::string_view name);

// The bytes of flash the sounds take on AVR: their codes, their entries in
// the table, their names, and the pieces' functions.
std::size_t avr_sounds_bytes(const std::vector<embedded_sound>& sounds);

// n with its thousands set apart by commas: "40,123".
std::string grouped_digits(std::size_t n);
