# Cross-builds the 64-bit Windows modules on Debian with mingw-w64 (posix threads):
#   cmake -S . -B build/windows --toolchain Builds/Toolchain-Windows-x64.cmake
# What differs on Windows is in Builds/Windows.cmake, which this file hands to the build.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TORVALE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVALE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVALE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVALE_MINGW_TRIPLET}-windres)

# Headers and libraries only from the Windows sysroot; programs (juceaide, wine) from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TORVALE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(TORVALE_PLATFORM_FILE "${CMAKE_CURRENT_LIST_DIR}/Windows.cmake")
