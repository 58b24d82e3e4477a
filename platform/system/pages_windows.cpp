// Pages on Windows: reserved and committed at once, released whole.
#include <windows.h>

#include "platform/system/pages.h"

namespace fogloom::platform {

void* takePages(std::size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void givePages(void* pages, std::size_t bytes) {
    (void)bytes;  // a release takes back the whole reservation
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace fogloom::platform
