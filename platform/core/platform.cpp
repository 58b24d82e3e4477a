/*
 * Keeps the installed platform in one file-level pointer: install sets it, current reads it and
 * ends the program if it is unset, and InstalledPlatform swaps a platform in and later back.
 */
#include "platform/core/platform.h"

#include <cstdio>
#include <cstdlib>

namespace fogloom::platform {
namespace {

Platform* installed = nullptr;

}  // namespace

void install(Platform& platform) { installed = &platform; }

Platform& current() {
    if (installed == nullptr) {
        std::fputs("platform::current() was called before platform::install()\n", stderr);
        std::abort();
    }
    return *installed;
}

InstalledPlatform::InstalledPlatform(Platform& platform) : previous_(installed) { installed = &platform; }

// This puts back whatever was installed at construction, so nested objects have to end in reverse
// order, as scoped ones do.
InstalledPlatform::~InstalledPlatform() { installed = previous_; }

}  // namespace fogloom::platform
