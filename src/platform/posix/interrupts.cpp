// SPDX-License-Identifier: MIT
// The interrupts and a failed allocation: the outputs being written are
// cleaned up, then the registered clean-ups run, before the process ends.
#include "platform/posix/layer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace {

// What an interrupt must clean up: the named temporaries of the outputs
// being written, and the regular files being written in place. The
// handler's table, as are writingThread, handlers_installed and
// outputsLock below: the process's only mutable state here. Fixed
// storage: the handler may not allocate. A program writes one or two
// outputs at a time.
struct pending_output {
    bool used;
    bool in_place;
    int folder;         // a temporary: its folder, and its name in name
    int fd;             // a file written in place: its descriptor, and its name as given
    dev_t device;
    ino_t inode;
    char name[PATH_MAX];
};
constexpr int max_pending = 4;
pending_output pendingOutputs[max_pending];

// The signals whose default is to end the process, other than the faults
// (a fault in the middle of a write says nothing about the file system) and
// SIGPIPE and SIGXFSZ, which the programs ignore.
const int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

} // namespace

// Empties a regular file being written in place and removes it, if its name
// still stands for it; async-signal-safe.
void drop_in_place(int fd, const char* name, dev_t device, ino_t inode)
{
    if (fd >= 0) ftruncate(fd, 0);
    struct stat named {};
    if (lstat(name, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == device && named.st_ino == inode) {
        if (fd < 0) truncate(name, 0);
        unlink(name);
    }
}

namespace {

// Removes the named temporaries and empties and removes the files written
// in place; async-signal-safe.
void drop_pending_outputs()
{
    for (const pending_output& pending : pendingOutputs) {
        if (!pending.used) continue;
        if (pending.in_place) drop_in_place(pending.fd, pending.name, pending.device, pending.inode);
        else unlinkat(pending.folder, pending.name, 0);
    }
}

// The thread that writes the outputs. The interrupts' clean-up runs there
// alone: on another thread, the writer could write again after a file in
// place was emptied, or rename while a temporary is removed.
pthread_t writingThread;

extern "C" void remove_outputs_and_stop(int signal_number)
{
    // Taken by another thread (the coder's): passed on to the writing one,
    // which takes it after the write it is in, or once it lets the
    // interrupts in again.
    if (!pthread_equal(pthread_self(), writingThread)) {
        const int saved_errno = errno;
        pthread_kill(writingThread, signal_number);
        errno = saved_errno;
        return;
    }
    drop_pending_outputs();
    run_interrupt_clean_ups();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Has the interrupts that would end the process clean up first, from the
// first time that outputs are held on. Signals the caller chose to ignore or
// catch stay as they are. Installed before anything is made that they must
// clean up: another thread, which does not hold them back, would otherwise
// take one in between and end the process with the new file left behind.
void install_interrupt_handlers()
{
    static bool handlers_installed = false;
    if (handlers_installed) return;
    handlers_installed = true;
    writingThread = pthread_self();
    for (const int signal_number : interruptSignals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(signal_number, remove_outputs_and_stop);
    }
}

} // namespace

void catch_interrupts()
{
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (const int signal_number : interruptSignals) sigaddset(&interrupts, signal_number);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    install_interrupt_handlers();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::recursive_mutex outputsLock;

outputs_held::outputs_held()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal_number : interruptSignals) sigaddset(&interrupts, signal_number);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    outputsLock.lock();
    install_interrupt_handlers();
}

outputs_held::~outputs_held()
{
    const int saved_errno = errno;
    outputsLock.unlock();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved_errno;
}

// Remembers an output for the interrupts. Called with the outputs held.
void watch_output(const output_file& output)
{
    const std::string& name = output.state->in_place ? output.state->name : output.state->temporary;
    for (pending_output& slot : pendingOutputs) {
        if (slot.used || name.size() >= PATH_MAX) continue;
        slot.in_place = output.state->in_place;
        slot.folder = output.state->folder;
        slot.fd = output.state->fd;
        slot.device = output.state->opened.st_dev;
        slot.inode = output.state->opened.st_ino;
        name.copy(slot.name, name.size());
        slot.name[name.size()] = '\0';
        slot.used = true;
        break;
    }
}

// Called with the outputs held.
void forget_output(const output_file& output)
{
    for (pending_output& slot : pendingOutputs) {
        if (!slot.used || slot.in_place != output.state->in_place) continue;
        if (output.state->in_place ? slot.fd == output.state->fd && output.state->name == slot.name
                            : slot.folder == output.state->folder && output.state->temporary == slot.name)
            slot.used = false;
    }
}

// The lock is never let go, so that the writing thread makes or writes in
// place no other file before the end; the exit runs nothing that the other
// threads may still be using.
[[noreturn]] void out_of_memory()
{
    outputsLock.lock();
    drop_pending_outputs();
    run_interrupt_clean_ups();
    std::fputs("out of memory\n", stdout);
    std::fflush(stdout);
    std::_Exit(-1);
}

void report_out_of_memory() { std::set_new_handler(out_of_memory); }

void prepare_standard_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
