/* SPDX-License-Identifier: BSD-2-Clause
 * A Win32 host that links enkripsi.dll through its import library and the header's
 * prototypes, as a C host built against the DLL does (the stdcall names of the header must
 * reach the undecorated exports). Run with ENKRIPSI_KEY_TEXT=example. */
#include <stdio.h>
#include <string.h>

#include "enkripsi.h"

int main(void) {
  union {
    enkripsi_count align;
    unsigned char bytes[ENKRIPSI_TEXT_STORAGE(15)];
  } buf;
  char* out = NULL;
  static const char want[] = "atVS0o5yFqUwjPRsPCEd"; /* enkripsi.vec, key text "example" */
  enkripsi(&out, enkripsi_const_text(buf.bytes, "Hello, enkripsi", 15));
  if (!out || enkripsi_text_length(out) != strlen(want) || memcmp(out, want, strlen(want)) != 0) {
    fprintf(stderr, "win32_linked: got \"%s\", want \"%s\"\n", out ? out : "", want);
    return 1;
  }
  printf("win32_linked: passed\n");
  return 0;
}
