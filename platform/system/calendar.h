// The calendar time of the place the program runs in.
#pragma once

#include <ctime>

namespace fogloom::platform {

// `seconds` since 1970 as the local date and time, in the time zone the system is set to.
std::tm localCalendarTime(std::time_t seconds);

}  // namespace fogloom::platform
