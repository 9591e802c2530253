// SPDX-License-Identifier: MIT
#include "platform/library.h"

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

void* open_shared_library(const char* name, int version, std::string& why)
{
#ifdef __APPLE__
    const std::string file = "lib" + std::string(name) + "." + std::to_string(version) + ".dylib";
#else
    const std::string file = "lib" + std::string(name) + ".so." + std::to_string(version);
#endif
    // RTLD_NOW makes a library with unresolved functions fail here, where why can tell of it, and
    // not at a later call.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        why = file + ": " + (error ? error : "not found");
    }
    return library;
}

void* shared_library_function(void* library, const char* function) { return dlsym(library, function); }

standard_error_hidden::standard_error_hidden()
{
    // Text already buffered belongs to the real standard error, so it goes out before the switch.
    std::fflush(stderr);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved >= 0 && dup2(nowhere, STDERR_FILENO) < 0) {
        close(saved);
        saved = -1;
    }
    close(nowhere);
}

void standard_error_hidden::show()
{
    if (saved < 0) return;
    // Notes still buffered are flushed while the descriptor leads nowhere; after the dup2 they
    // would appear.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Makes a second call, as from the destructor, do nothing.
    saved = -1;
}
