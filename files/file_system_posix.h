// What the POSIX systems' files calls share (Linux's and the browser's): the descriptor behind
// a handle, the errno of a failed call, and the devices that take every write at once.
#pragma once

#include <sys/types.h>

#include <cerrno>

#include "files/file_system.h"

namespace fogloom::files::system {

inline int descriptor(const Handle& handle) { return static_cast<int>(handle.native()); }

inline int failure() { return errno != 0 ? errno : EIO; }

// Whether `device` is /dev/null, /dev/zero or /dev/full, whatever their numbers on this system.
bool isSink(dev_t device);

}  // namespace fogloom::files::system
