// SPDX-License-Identifier: MIT
// Progress of a long conversion, on one line of standard error that is
// rewritten: percent done and time left. Shown only when standard error is
// a terminal, and only once the conversion has taken a second.
#pragma once

#include <chrono>

struct progress_line {
    bool terminal = false;
    bool shown = false;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point last_shown;
};

progress_line start_progress();
// done: the fraction of the work done, 0 to 1.
void show_progress(progress_line& line, double done);
// Clears the line, if one was shown.
void end_progress(progress_line& line);
