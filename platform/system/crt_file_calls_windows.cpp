// The shipped programs make no file call of the C runtime: its POSIX layer over Windows' own
// calls is not faithful (msvcrt's access() refuses X_OK, its stat and findfirst stop at 259
// characters, its narrow names are read in the ANSI code page), and every file the programs
// touch goes through Windows' wide calls instead (files/file_system_windows.cpp).
//
// CLI11, which reads both programs' options, carries file validators and a configuration-file
// reader that the programs never use; being a header library, it builds them into every
// program that includes it, and with them libstdc++'s file streams and a stat. The programs
// are linked with those calls wrapped (CMake's fogloom_shipped_program) into these, which
// fail, so that no such call can happen unseen and the .exe files import none of them
// (scripts/test-windows.sh checks the import tables).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace {

FILE* noWideOpen(const wchar_t*, const wchar_t*) {
    errno = ENOSYS;
    return nullptr;
}

}  // namespace

extern "C" {

FILE* __wrap_fopen(const char*, const char*) {
    errno = ENOSYS;
    return nullptr;
}

FILE* __wrap__wfopen(const wchar_t* name, const wchar_t* mode) { return noWideOpen(name, mode); }

// libstdc++'s file streams reach _wfopen through its import address, not its name.
FILE* (*__wrap___imp__wfopen)(const wchar_t*, const wchar_t*) = noWideOpen;

int __wrap__stat64(const char*, struct _stat64*) {
    errno = ENOSYS;
    return -1;
}

}  // extern "C"
