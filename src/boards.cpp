// SPDX-License-Identifier: MIT
#include "boards.h"

namespace {

// boards.inc is made from the page's list when the build is configured, so
// that the page and adpcm8-embed give one set of figures.
#include "boards.inc"

} // namespace

std::span<const avr_board> avr_boards() { return avrBoards; }

const avr_board* find_avr_board(std::string_view name)
{
    constexpr std::string_view vendor = "arduino:avr:";
    for (const avr_board& board : avrBoards) {
        std::string_view fqbn = board.fqbn;
        if (name == fqbn) return &board;
        if (fqbn.substr(0, vendor.size()) != vendor) continue;
        fqbn.remove_prefix(vendor.size());
        if (name == fqbn || name == fqbn.substr(0, fqbn.find(':'))) return &board;
    }
    return nullptr;
}

std::size_t avr_sounds_bytes(const std::vector<embedded_sound>& sounds)
{
    std::size_t total = 0;
    for (const embedded_sound& sound : sounds) {
        // C has no empty arrays: an empty sound still takes a byte.
        const std::size_t codes = sound.size ? sound.size : 1;
        const std::size_t pieces = (codes + avr_piece_bytes - 1) / avr_piece_bytes;
        total += codes + avr_bytes_per_sound + (pieces - 1) * avr_bytes_per_piece + sound.name.size() + 1;
    }
    return total;
}

std::string grouped_digits(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
