// SPDX-License-Identifier: MIT
// libsndfile and libsoxr, opened only when a program reads a sound file, so
// that a plain conversion starts without loading them and the codecs they
// bring.
#pragma once

#if ADPCM8_SOUND_FILES
#include <sndfile.h>
#include <soxr.h>
#endif

#include <string>

struct sound_libraries {
    void* sndfile = nullptr;
    void* soxr = nullptr;
#if ADPCM8_SOUND_FILES
    decltype(&::sf_open) sf_open = nullptr;
    decltype(&::sf_readf_float) sf_readf_float = nullptr;
    decltype(&::sf_writef_float) sf_writef_float = nullptr;
    decltype(&::sf_command) sf_command = nullptr;
    decltype(&::sf_error) sf_error = nullptr;
    decltype(&::sf_strerror) sf_strerror = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
    decltype(&::soxr_create) soxr_create = nullptr;
    decltype(&::soxr_process) soxr_process = nullptr;
    decltype(&::soxr_delete) soxr_delete = nullptr;
    decltype(&::soxr_io_spec) soxr_io_spec = nullptr;
    decltype(&::soxr_quality_spec) soxr_quality_spec = nullptr;
    decltype(&::soxr_runtime_spec) soxr_runtime_spec = nullptr;
#endif
};

// Whether this build can read sound files at all: false where it was built
// without the libraries' headers (the Windows build).
bool sound_files_supported();

// Opens both libraries into libraries. Returns an empty string, or why it
// could not: the loader's own message.
std::string open_sound_libraries(sound_libraries& libraries);
// Forgets them; they stay loaded until the process ends.
void close_sound_libraries(sound_libraries& libraries);
