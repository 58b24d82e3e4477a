// The system's entropy on Linux: getrandom(2), else /dev/urandom.
#include "platform/system/entropy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace fogloom::platform {
namespace {

bool readAll(int fd, unsigned char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::uint32_t entropy32() {
    std::uint32_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t done = 0;
    while (done < sizeof value) {
        const ssize_t got = ::getrandom(bytes + done, sizeof value - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done == sizeof value) return value;
    // A kernel without getrandom(2).
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool whole = readAll(fd, bytes, sizeof value);
        ::close(fd);
        if (whole) return value;
    }
    // No source at all: the finest clock and the process's number still differ from run to run.
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32)) ^ (static_cast<std::uint32_t>(::getpid()) * 2654435761u);
}

}  // namespace fogloom::platform
