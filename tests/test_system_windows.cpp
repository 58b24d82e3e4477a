/*
 * Answers the test_system.h questions for Windows. A temporary folder gets a random numeric
 * suffix, and every other capability is reported absent.
 */
#include <windows.h>

#include <random>

#include "test_system.h"

namespace fogloom::testing {

std::string newTemporaryFolder(const std::string& stem) {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    // Zero means failure. A length above MAX_PATH is the buffer size needed, so base was not
    // filled.
    if (length == 0 || length > MAX_PATH) return "";
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder =
            std::wstring(base, length) + std::wstring(stem.begin(), stem.end()) + L"-" + std::to_wstring(device());
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(size), '\0');
            WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, utf8.data(), size, nullptr, nullptr);
            utf8.pop_back();  // the terminating zero
            return utf8;
        }
        // A name that is already taken retries with a new number, up to 100 times; any other error
        // gives up.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

bool folderPermissionsBind() { return false; }

bool pathsOfPosixLength() { return false; }

std::vector<bool> temporaryKinds() { return {false}; }

bool mayMountTmpfs() { return false; }

}  // namespace fogloom::testing
