# Cross-builds the Win32 host with Debian's mingw-w64 (x86_64) and runs its tests under wine:
#   cmake -S host/win32 -B build-win32 -G Ninja --toolchain cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QP_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: GCC 12's default win32 model has no std::thread or std::mutex, which
# the test framework uses.
set(CMAKE_C_COMPILER ${QP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QP_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's wine (no wine64 on PATH); CTest runs every test through it.
find_program(QP_WINE wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QP_WINE})
