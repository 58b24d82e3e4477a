// What the tests need from the system they run on, one file per system
// (test_system_posix.cpp, test_system_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace fogloom::testing {

// A new empty folder for one test in the system's temporary folder, its path in UTF-8; ""
// when none could be made.
std::string newTemporaryFolder(const std::string& stem);
// Whether a folder's permission bits keep this process from writing in it: not so for root
// on POSIX systems, nor on Windows, where they only set a read-only flag that folders ignore.
bool folderPermissionsBind();
// Whether paths as long as POSIX allows (4095 bytes) work: not on Windows, whose paths end at
// 259 characters unless long paths are turned on, which neither Wine nor a default Windows does.
bool pathsOfPosixLength();

// The temporaries whole files are written through here: unnamed ones (true) where the
// system has them, and named ones (false) everywhere.
std::vector<bool> temporaryKinds();

// Whether the tests may mount a small tmpfs to fill (root on Linux).
bool mayMountTmpfs();

}  // namespace fogloom::testing
