// Pages on POSIX systems: anonymous private mappings.
#include <sys/mman.h>

#include "platform/system/pages.h"

namespace fogloom::platform {

void* takePages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void givePages(void* pages, std::size_t bytes) { munmap(pages, bytes); }

}  // namespace fogloom::platform
