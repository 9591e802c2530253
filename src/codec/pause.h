// A hint to the processor that this thread is spinning while it waits on
// another, so that it yields its resources and does not flood the memory
// bus with loads.
#pragma once

inline void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}
