/* SPDX-License-Identifier: BSD-2-Clause
 * enkripsi_helpers.h compiled as C and as C++ with the strict warnings a host may build with
 * (tests/hosts/CMakeLists.txt), for POSIX systems and for 32-bit Windows: MinGW's catch of the
 * failure and MSVC's. Every helper is used, so that each body is compiled. */
#include "enkripsi_helpers.h"

int helpers_header_use(char** output, char* input, const char** message);
int helpers_header_use(char** output, char* input, const char** message) {
  int code = enkripsi_call(enkripsi, output, input, message);
#if !defined(_WIN32)
  code += enkripsi_checked(enkripsi, output, input);
#endif
  enkripsi_release_text(output);
  return code;
}
