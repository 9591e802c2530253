// SPDX-License-Identifier: MIT
#include "progress.h"

#include "platform/interrupts.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Keeps one line of standard error current from the start and last-draw times held in
// progress_line, which start_progress must fill first; a redraw returns to column one, and
// end_progress blanks it.
constexpr auto quiet_for = std::chrono::seconds(1);
constexpr auto shown_every = std::chrono::milliseconds(250);

// What clears the line: it is at most this wide.
const char clearLine[] = "\r                              \r";

// The interrupts' handler's table: whether a line stands on standard error.
volatile std::sig_atomic_t lineShown = 0;

} // namespace

void clear_progress_in_handler()
{
    if (lineShown) {
        [[maybe_unused]] const auto written = write(STDERR_FILENO, clearLine, sizeof clearLine - 1);
        lineShown = 0;
    }
}

progress_line start_progress()
{
    progress_line line;
    line.terminal = isatty(STDERR_FILENO) == 1;
    line.started = std::chrono::steady_clock::now();
    return line;
}

double seconds_left(progress_line& line, progress_mark now)
{
    // The least-squares coder's pace changes as it goes (a stretch redone
    // on one thread after chunks coded on many): the recent pace tells the
    // time left better than the average since the start.
    while (line.mark_count > 0 && line.marks[line.mark_count - 1].done >= now.done) --line.mark_count;
    const progress_mark since = line.mark_count > 0 ? line.marks[0] : progress_mark {0, 0};
    if (line.mark_count == progress_line::kept_marks) {
        std::copy(line.marks + 1, line.marks + line.mark_count, line.marks);
        --line.mark_count;
    }
    line.marks[line.mark_count++] = now;
    const double pace = (now.done - since.done) / std::max(now.seconds - since.seconds, 1e-9);
    return pace > 0 ? (1 - now.done) / pace : 0;
}

void show_progress(progress_line& line, double done)
{
    if (!line.terminal || done <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - line.started < quiet_for || (line.shown && now - line.last_shown < shown_every)) return;
    const double elapsed = std::chrono::duration<double>(now - line.started).count();
    const auto left = static_cast<long>(seconds_left(line, {elapsed, done}) + 0.5);
    // An interrupt that ends the process clears the line too: its handler
    // is in place, and knows of the line, before the line is there.
    on_interrupt(clear_progress_in_handler);
    lineShown = 1;
    std::fprintf(stderr, "\r%3d%% done, %ld:%02ld left ", static_cast<int>(done * 100), left / 60, left % 60);
    std::fflush(stderr);
    line.shown = true;
    line.last_shown = now;
}

void end_progress(progress_line& line)
{
    if (!line.shown) return;
    lineShown = 0;
    std::fputs(clearLine, stderr);
    std::fflush(stderr);
    line.shown = false;
}
