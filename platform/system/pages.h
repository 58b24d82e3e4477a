// Memory straight from the system, in whole pages, for blocks of megabytes that are made and
// released again and again: released, they go back to the system at once instead of staying
// with the process as a general-purpose heap would keep them.
#pragma once

#include <cstddef>

namespace fogloom::platform {

// `bytes` of zeroed memory, page-aligned (so 64-byte aligned too); nullptr when there is none.
void* takePages(std::size_t bytes);
// Gives back what takePages(bytes) returned.
void givePages(void* pages, std::size_t bytes);

}  // namespace fogloom::platform
