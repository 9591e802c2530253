// SPDX-License-Identifier: MIT
// Progress of a long conversion, on one line of standard error that is
// rewritten: percent done and time left. Shown only when standard error is
// a terminal, and only once the conversion has taken a second.
#pragma once

#include <chrono>

// The fraction done at a moment, in seconds since the start.
struct progress_mark {
    double seconds;
    double done;
};

struct progress_line {
    bool terminal = false;
    bool shown = false;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point last_shown;
    // The last lines shown, oldest first: the pace of late is taken from
    // them.
    static constexpr int kept_marks = 8;
    progress_mark marks[kept_marks] = {};
    int mark_count = 0;
};

progress_line start_progress();
// done: the fraction of the work done, 0 to 1.
void show_progress(progress_line& line, double done);
// Clears the line, if one was shown.
void end_progress(progress_line& line);

// Ends the line however the work ends, a failure's exception included.
struct progress_ending {
    progress_line& line;
    ~progress_ending() { end_progress(line); }
};

// Clears the line, if one is shown, from a handler of an interrupt that
// ends the process; async-signal-safe.
void clear_progress_in_handler();

// The seconds left at the pace since the oldest mark kept, or since the
// start where no mark is kept; the marks the fraction has fallen below (the
// work turned out larger) no longer count. Keeps now as a mark.
double seconds_left(progress_line& line, progress_mark now);
