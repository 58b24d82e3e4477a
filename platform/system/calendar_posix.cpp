// The local calendar on POSIX systems.
#include "platform/system/calendar.h"

namespace fogloom::platform {

std::tm localCalendarTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace fogloom::platform
