# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-x86-64-posix), its tests run under Wine. The posix thread
# model, whose C++ library has std::thread and std::mutex (g++ 12's win32
# model has neither); a static link, so that a program needs none of the
# compiler's DLLs beside it (linked against them it does not start under
# Wine).
#
#   cmake --preset windows
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(piotest_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${piotest_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${piotest_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${piotest_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${piotest_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# ctest runs each program, and GoogleTest's discovery lists its tests,
# through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
