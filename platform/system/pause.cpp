#include "platform/system/pause.h"

#include <chrono>

namespace fogloom::platform {

double monotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace fogloom::platform
