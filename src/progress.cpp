// SPDX-License-Identifier: MIT
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Keeps one line of standard error current from the start and last-draw times held in
// progress_line, which start_progress must fill first; a redraw returns to column one, and
// end_progress blanks it.
constexpr auto quiet_for = std::chrono::seconds(1);
constexpr auto shown_every = std::chrono::milliseconds(250);

} // namespace

progress_line start_progress()
{
    progress_line line;
    line.terminal = isatty(STDERR_FILENO) == 1;
    line.started = std::chrono::steady_clock::now();
    return line;
}

void show_progress(progress_line& line, double done)
{
    if (!line.terminal || done <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - line.started < quiet_for || (line.shown && now - line.last_shown < shown_every)) return;
    const double elapsed = std::chrono::duration<double>(now - line.started).count();
    // Time left assumes a steady pace: 30 s elapsed at 0.25 done gives 30 * 0.75 / 0.25 = 90,
    // shown as 1:30.
    const auto left = static_cast<long>(elapsed * (1 - done) / done + 0.5);
    std::fprintf(stderr, "\r%3d%% done, %ld:%02ld left ", static_cast<int>(done * 100), left / 60, left % 60);
    std::fflush(stderr);
    line.shown = true;
    line.last_shown = now;
}

void end_progress(progress_line& line)
{
    if (!line.shown) return;
    std::fprintf(stderr, "\r%*s\r", 30, "");
    std::fflush(stderr);
    line.shown = false;
}
