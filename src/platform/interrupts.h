// SPDX-License-Identifier: MIT
// The interrupts that end the process, and a failed allocation: both first
// drop the unfinished outputs, then run the clean-ups registered here (as
// the progress line's clearing), so that the layer calls nothing above it.
#pragma once

// Makes the standard streams alike on every system: a failed write is a
// failure that the program reports (a file-size limit would otherwise kill
// it with SIGXFSZ, and a closed standard output with SIGPIPE), and on
// Windows a message's bytes reach them as they are, "\n" ending a line.
// Called first thing by each program.
void prepare_standard_streams();

// Has a failed allocation, on any thread, end the process as a failure
// does: the unfinished outputs dropped, the clean-ups run, "out of memory"
// on standard output, status -1. Called first thing by each program.
void report_out_of_memory();

// Has the interrupts that would end the process first drop the unfinished
// outputs and run the clean-ups; done by the first output anyway. Called on
// the thread that writes the outputs.
void catch_interrupts();

// What an interrupt or a failed allocation runs before the process ends;
// async-signal-safe.
using interrupt_clean_up = void (*)();

// Registers clean_up, once however often it is given, and catches the
// interrupts from now on (as catch_interrupts does), so that the handler is
// in place before anything that it must clean up is there. Called on the
// thread that writes the outputs. Holds a few; one past them is ignored.
void on_interrupt(interrupt_clean_up clean_up);

// Runs the registered clean-ups; async-signal-safe. For the system's
// handlers.
void run_interrupt_clean_ups();
