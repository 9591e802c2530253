// SPDX-License-Identifier: MIT
#include "sound_libraries.h"

#if ADPCM8_SOUND_FILES
#include "platform/library.h"

namespace {

template <class function>
bool look_up(void* library, const char* name, function& into)
{
    into = reinterpret_cast<function>(shared_library_function(library, name));
    return into != nullptr;
}

} // namespace

bool sound_files_supported() { return true; }

std::string open_sound_libraries(sound_libraries& l)
{
    std::string why;
    l.sndfile = open_shared_library("sndfile", 1, why);
    if (!l.sndfile) return why;
    l.soxr = open_shared_library("soxr", 0, why);
    if (!l.soxr) {
        close_sound_libraries(l);
        return why;
    }
    const bool all =
        look_up(l.sndfile, "sf_open", l.sf_open) && look_up(l.sndfile, "sf_readf_float", l.sf_readf_float) &&
        look_up(l.sndfile, "sf_writef_float", l.sf_writef_float) && look_up(l.sndfile, "sf_command", l.sf_command) &&
        look_up(l.sndfile, "sf_error", l.sf_error) && look_up(l.sndfile, "sf_strerror", l.sf_strerror) &&
        look_up(l.sndfile, "sf_close", l.sf_close) && look_up(l.soxr, "soxr_create", l.soxr_create) &&
        look_up(l.soxr, "soxr_process", l.soxr_process) && look_up(l.soxr, "soxr_delete", l.soxr_delete) &&
        look_up(l.soxr, "soxr_io_spec", l.soxr_io_spec) && look_up(l.soxr, "soxr_quality_spec", l.soxr_quality_spec) &&
        look_up(l.soxr, "soxr_runtime_spec", l.soxr_runtime_spec);
    if (!all) {
        close_sound_libraries(l);
        return "libsndfile or libsoxr: a function is missing";
    }
    return {};
}

// The libraries stay loaded: a program opens them once, near its end, and
// their codecs keep what they allocate as they load until the process ends
// (unloaded, that memory would be left behind unreachable).
void close_sound_libraries(sound_libraries& l) { l = {}; }

#else

bool sound_files_supported() { return false; }
std::string open_sound_libraries(sound_libraries&) { return "this build has no sound-file libraries"; }
void close_sound_libraries(sound_libraries& l) { l = {}; }

#endif
