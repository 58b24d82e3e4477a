// The system's entropy in the browser build: the browser's cryptographic random numbers,
// which emscripten's getentropy reads.
#include "platform/system/entropy.h"

#include <unistd.h>

#include <chrono>

namespace fogloom::platform {

std::uint32_t entropy32() {
    std::uint32_t value = 0;
    if (::getentropy(&value, sizeof value) == 0) return value;
    // No source at all: the finest clock still differs from one page load to the next.
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

}  // namespace fogloom::platform
