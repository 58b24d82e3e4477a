/* Preloaded (LD_PRELOAD) into a program under test, this makes every file system look like
 * one without unnamed files: opening with O_TMPFILE fails with EOPNOTSUPP, as it does on
 * such a file system, and everything else goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

static mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || unnamed(flags) ? va_arg(arguments, mode_t) : 0;
}

#define OPEN_AT(name)                                        \
    int name(int folder, const char* path, int flags, ...) { \
        va_list arguments;                                   \
        va_start(arguments, flags);                          \
        const mode_t mode = modeOf(flags, arguments);        \
        va_end(arguments);                                   \
        if (unnamed(flags)) {                                \
            errno = EOPNOTSUPP;                              \
            return -1;                                       \
        }                                                    \
        static OpenAt real;                                  \
        if (!real) real = (OpenAt)dlsym(RTLD_NEXT, #name);   \
        return real(folder, path, flags, mode);              \
    }

/* open(path, ...) is openat(AT_FDCWD, path, ...): the check above serves both. */
#define OPEN(name)                                    \
    int name(const char* path, int flags, ...) {      \
        va_list arguments;                            \
        va_start(arguments, flags);                   \
        const mode_t mode = modeOf(flags, arguments); \
        va_end(arguments);                            \
        return openat(AT_FDCWD, path, flags, mode);   \
    }

OPEN_AT(openat)
OPEN_AT(openat64)
OPEN(open)
OPEN(open64)
