// Bits nobody can foresee, from the operating system's entropy source: for starts that must
// differ from one run to the next, even between runs started at the same moment.
#pragma once

#include <cstdint>

namespace fogloom::platform {

// 32 bits from the system's entropy source. Just after boot it may wait until the source
// is ready.
std::uint32_t entropy32();

}  // namespace fogloom::platform
