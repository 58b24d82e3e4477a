/*
 * Answers the test_system.h questions for POSIX systems. Folders come from mkdtemp, which fills in
 * the XXXXXX in place. Root (effective uid 0) ignores folder permissions and may mount tmpfs.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "test_system.h"

namespace fogloom::testing {

std::string newTemporaryFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

bool folderPermissionsBind() { return ::geteuid() != 0; }

bool pathsOfPosixLength() { return true; }

std::vector<bool> temporaryKinds() { return {true, false}; }

bool mayMountTmpfs() { return ::geteuid() == 0; }

}  // namespace fogloom::testing
