// SPDX-License-Identifier: MIT
/* Start-up and semihosting for the Cortex-M test firmware: the vector
 * table, the copy of .data and clearing of .bss, and the host calls. */
#include "semihosting.h"

#include <stddef.h>
#include <stdint.h>

// Boots the firmware and carries its output to the host through semihosting breakpoints. Reset
// prepares memory and calls main; sample bytes then collect in a static buffer that goes to the
// host when full and once more at the end. The file is opened at the first flush, not at the first
// byte. A failed write or close only sets a flag that decides the exit status, while a failed open
// ends the run at once.
extern uint32_t _stack_top, _data_load, _data_start, _data_end, _bss_start, _bss_end;
int main(void);

enum {
    sys_open = 0x01,
    sys_close = 0x02,
    sys_write0 = 0x04,
    sys_write = 0x05,
    sys_get_cmdline = 0x15,
    sys_exit = 0x18,
    application_exit = 0x20026,
    run_time_error = 0x20023,
    open_wb = 5,
};

// The host takes the operation from r0 and the argument from r1, and leaves its result in r0. The
// memory clobber makes the compiler store argument blocks and buffers before the breakpoint.
static int semihost(int operation, const void *argument)
{
    register int r0 __asm__("r0") = operation;
    register const void *r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

static void fail(void)
{
    semihost(sys_exit, (const void *)run_time_error);
    for (;;) {
    }
}

static int output = -1;
static uint8_t pending[256];
static size_t pending_bytes;
static int failed;

static void flush(void)
{
    if (output < 0) {
        static char path[256];
        const uint32_t cmdline[2] = {(uint32_t)path, sizeof path};
        if (semihost(sys_get_cmdline, cmdline) != 0) fail();
        size_t length = 0;
        while (path[length]) ++length;
        const uint32_t open[3] = {(uint32_t)path, open_wb, length};
        output = semihost(sys_open, open);
        if (output < 0) fail();
    }
    const uint32_t write[3] = {(uint32_t)output, (uint32_t)pending, pending_bytes};
    // The host returns the number of bytes left unwritten, so 0 is success.
    if (semihost(sys_write, write) != 0) failed = 1;
    pending_bytes = 0;
}

void semihosting_put(uint8_t byte)
{
    pending[pending_bytes++] = byte;
    if (pending_bytes == sizeof pending) flush();
}

void semihosting_report(const char *name, unsigned value)
{
    // Holds at most 40 + 2 + 10 + 7 characters and the final zero, 60 bytes.
    char line[64];
    size_t n = 0;
    while (*name && n < 40) line[n++] = *name++;
    line[n++] = ':';
    line[n++] = ' ';
    char digits[10];
    size_t d = 0;
    do {
        digits[d++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (d) line[n++] = digits[--d];
    for (const char *unit = " bytes\n"; *unit;) line[n++] = *unit++;
    line[n] = 0;
    semihost(sys_write0, line);
}

void semihosting_finish(void)
{
    flush();
    const uint32_t close[1] = {(uint32_t)output};
    if (semihost(sys_close, close) != 0) failed = 1;
    semihost(sys_exit, (const void *)(failed ? run_time_error : application_exit));
    for (;;) {
    }
}

static void reset(void)
{
    // Must run before main: the -1 in output and the 0 in pending_bytes hold only after these two
    // loops.
    for (uint32_t *from = &_data_load, *to = &_data_start; to < &_data_end;) *to++ = *from++;
    for (uint32_t *to = &_bss_start; to < &_bss_end;) *to++ = 0;
    main();
    semihosting_finish();
}

/* Initial stack, reset, then NMI and the faults, which all end the run. */
__attribute__((section(".vectors"), used)) static const uintptr_t vectors[] = {
    (uintptr_t)&_stack_top, (uintptr_t)reset, (uintptr_t)fail, (uintptr_t)fail,
    (uintptr_t)fail,        (uintptr_t)fail,  (uintptr_t)fail,
};
