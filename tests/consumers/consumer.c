/* SPDX-License-Identifier: BSD-2-Clause
 * A host program built the way a project that uses enkripsi builds it: only the installed
 * headers and library (found through CMake, pkg-config or the source tree). It prints the
 * encryption of "Hello, enkripsi", what msgAll answers and the header's version. It takes the
 * opt-in helpers' header, so a tree that lacks it fails here. */
#include <enkripsi_helpers.h>
#include <stdio.h>

int main(void) {
  static enkripsi_count storage[ENKRIPSI_TEXT_STORAGE(15) / sizeof(enkripsi_count) + 1];
  char* output = NULL;
  char* input = enkripsi_const_text(storage, "Hello, enkripsi", 15);
  int code = enkripsi_checked(enkripsi, &output, input);
  if (code != 0) {
    fprintf(stderr, "consumer: %s\n", enkripsi_error_message(code));
    return 1;
  }
  printf("encrypted %.*s\n", (int)enkripsi_text_length(output), output);
  /* Without a display (and in a build without the dialog) this returns 0 at once. */
  printf("msgAll %d\n", (int)msgAll(NULL, NULL, 1, 2, 2));
  printf("version %s\n", ENKRIPSI_VERSION_TEXT);
  return 0;
}
