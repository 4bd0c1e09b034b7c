# SPDX-License-Identifier: BSD-2-Clause
# 64-bit Windows with Debian's MinGW-w64 toolchain (package g++-mingw-w64-x86-64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
# The posix-threads flavour provides std::thread and std::call_once.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-posix ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-posix ${triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and tools built here run under Wine, which starts 64-bit programs through its 64-bit
# loader (Debian's wine64).
find_program(ENKRIPSI_WINE NAMES wine)
if(ENKRIPSI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ENKRIPSI_WINE})
endif()
