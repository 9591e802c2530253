// SPDX-License-Identifier: MIT
#include "platform/library.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

// The Windows build reads no sound files, and opens no library at run time.
void* open_shared_library(const char* name, int, std::string& why)
{
    why = std::string(name) + ": this build opens no library at run time";
    return nullptr;
}

void* shared_library_function(void*, const char*) { return nullptr; }

standard_error_hidden::standard_error_hidden()
{
    std::fflush(stderr);
    const int nowhere = _open("NUL", _O_WRONLY);
    if (nowhere < 0) return;
    saved = _dup(2);
    if (saved >= 0 && _dup2(nowhere, 2) != 0) {
        _close(saved);
        saved = -1;
    }
    _close(nowhere);
}

void standard_error_hidden::show()
{
    if (saved < 0) return;
    std::fflush(stderr);
    _dup2(saved, 2);
    _close(saved);
    saved = -1;
}
