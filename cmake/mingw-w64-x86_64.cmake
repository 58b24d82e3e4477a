# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need). The libraries built for it (see scripts/build-windows.sh)
# are found through CMAKE_FIND_ROOT_PATH, given on the command line; the test programs run
# through the emulator given as CMAKE_CROSSCOMPILING_EMULATOR (Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FOGLOOM_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${FOGLOOM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FOGLOOM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FOGLOOM_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${FOGLOOM_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${FOGLOOM_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP ${FOGLOOM_MINGW_TRIPLET}-strip CACHE FILEPATH "")

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${FOGLOOM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first: the programs are single files that need no DLL of ours.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)
