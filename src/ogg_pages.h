// SPDX-License-Identifier: MIT
// What the pages of an Ogg file (Vorbis, Opus, FLAC in Ogg) say of its end,
// which libsndfile does not: it reads a stream cut short up to the cut, and
// of a chained file only the first stream, without a word.
#pragma once

enum class ogg_ending {
    whole,     // every stream ends in a page marked as its last
    cut_short, // a stream has no last page: the file was cut short
    chained,   // another stream begins after one has begun (a chained file)
};

// Walks the pages of the Ogg file name, reading only their headers. A file
// that can't be opened again as a regular file (a FIFO, read once) is taken
// as whole.
ogg_ending ogg_file_ending(const char* name);
