// SPDX-License-Identifier: MIT
// Shared libraries opened at run time, in a file of their own so that only
// a program that opens one links the loader's calls.
#include "platform/system.h"

#include <dlfcn.h>

void* open_shared_library(const char* name, int version, std::string& why)
{
#ifdef __APPLE__
    const std::string file = "lib" + std::string(name) + "." + std::to_string(version) + ".dylib";
#else
    const std::string file = "lib" + std::string(name) + ".so." + std::to_string(version);
#endif
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        why = file + ": " + (error ? error : "not found");
    }
    return library;
}

void* shared_library_function(void* library, const char* function) { return dlsym(library, function); }
