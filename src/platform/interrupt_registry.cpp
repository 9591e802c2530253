// SPDX-License-Identifier: MIT
// The clean-ups that the interrupts run, the same on every system.
#include "platform/interrupts.h"

#include <atomic>

namespace {

// The handlers' table of clean-ups: with the systems' tables of outputs, the
// process's only mutable state in the layer. Fixed storage: a handler may
// not allocate.
constexpr int max_clean_ups = 4;
std::atomic<interrupt_clean_up> cleanUps[max_clean_ups];

} // namespace

void on_interrupt(interrupt_clean_up clean_up)
{
    for (std::atomic<interrupt_clean_up>& slot : cleanUps) {
        const interrupt_clean_up held = slot.load();
        if (held == clean_up) break;
        if (!held) {
            slot.store(clean_up);
            break;
        }
    }
    catch_interrupts();
}

void run_interrupt_clean_ups()
{
    for (const std::atomic<interrupt_clean_up>& slot : cleanUps)
        if (const interrupt_clean_up clean_up = slot.load()) clean_up();
}
