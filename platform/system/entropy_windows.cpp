// The system's entropy on Windows: the system's preferred random number generator.
#include <windows.h>

#include <bcrypt.h>

#include "platform/system/entropy.h"

namespace fogloom::platform {

std::uint32_t entropy32() {
    std::uint32_t value = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
        return value;
    // No source at all: the finest clock and the process's number still differ from run to run.
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    const auto t = static_cast<std::uint64_t>(ticks.QuadPart);
    return static_cast<std::uint32_t>(t ^ (t >> 32)) ^
           (static_cast<std::uint32_t>(GetCurrentProcessId()) * 2654435761u);
}

}  // namespace fogloom::platform
