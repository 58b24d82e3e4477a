// The local calendar on Windows.
#include "platform/system/calendar.h"

namespace fogloom::platform {

std::tm localCalendarTime(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace fogloom::platform
