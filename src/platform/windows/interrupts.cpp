// SPDX-License-Identifier: MIT
// Ctrl-C, Ctrl-Break, the console closing and a failed allocation: the
// temporaries of the outputs being written are removed, then the
// registered clean-ups run, before the process ends.
#include "platform/windows/layer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <new>

namespace {

// The named temporaries of the outputs being written, so that Ctrl-C or
// Ctrl-Break (or the console closing) can remove them: the console
// handler's table, with pendingLock and handler_installed the process's
// only mutable state here. Fixed storage: the
// handler runs on a thread of its own while the program goes on. The lock
// holds the handler off while a finished output is moved into place, so
// that it finds either the old file or the new one.
constexpr int max_pending = 4;
constexpr std::size_t max_temporary = 4096;
wchar_t pendingTemporaries[max_pending][max_temporary];

} // namespace

SRWLOCK pendingLock = SRWLOCK_INIT;

namespace {

BOOL WINAPI remove_temporaries(DWORD)
{
    AcquireSRWLockExclusive(&pendingLock);
    for (const wchar_t* name : pendingTemporaries)
        if (name[0] != L'\0') DeleteFileW(name);
    ReleaseSRWLockExclusive(&pendingLock);
    run_interrupt_clean_ups();
    // Not handled: the default handler ends the process.
    return FALSE;
}

} // namespace

void watch_temporary(const std::wstring& name)
{
    AcquireSRWLockExclusive(&pendingLock);
    for (wchar_t* slot : pendingTemporaries) {
        if (slot[0] != L'\0' || name.size() >= max_temporary) continue;
        name.copy(slot, name.size());
        slot[name.size()] = L'\0';
        break;
    }
    ReleaseSRWLockExclusive(&pendingLock);
    catch_interrupts();
}

void catch_interrupts()
{
    static bool handler_installed = false;
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(remove_temporaries, TRUE) != 0;
}

// Called with the lock held.
void forget_temporary(const std::wstring& name)
{
    for (wchar_t* slot : pendingTemporaries)
        if (name == slot) slot[0] = L'\0';
}

void prepare_standard_streams()
{
    // The messages are the same bytes as elsewhere: "\n" ends a line.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// A failed allocation, on any thread: the temporaries are removed, as for
// Ctrl-C, the clean-ups run, and the process fails with one line. The lock
// is never let go, so that no other temporary is made or moved into place
// before the end.
[[noreturn]] void out_of_memory()
{
    AcquireSRWLockExclusive(&pendingLock);
    for (const wchar_t* name : pendingTemporaries)
        if (name[0] != L'\0') DeleteFileW(name);
    run_interrupt_clean_ups();
    std::fputs("out of memory\n", stdout);
    std::fflush(stdout);
    std::_Exit(-1);
}

} // namespace

void report_out_of_memory() { std::set_new_handler(out_of_memory); }
