/* SPDX-License-Identifier: BSD-2-Clause
 * A shared object that links the C interface in from enkripsi_text_api_static, as a binding or
 * a database extension does: it exports its own function alone (static_probe_check reports
 * whether the known answer of enkripsi.vec comes out), none of the library's. */
#include <enkripsi/text.h>
#include <string.h>

__attribute__((visibility("default"))) int static_probe_check(void);

int static_probe_check(void) {
  enkripsi_text_cipher* cipher = NULL;
  char text[32];
  size_t size = 0;
  int ok;
  if (enkripsi_text_cipher_new("example", 7, &cipher, NULL) != ENKRIPSI_TEXT_OK) return 0;
  ok = enkripsi_text_encrypt(cipher, "Hello, enkripsi", 15, text, sizeof text, &size, NULL) ==
           ENKRIPSI_TEXT_OK &&
       size == 20 && memcmp(text, "atVS0o5yFqUwjPRsPCEd", 20) == 0;
  enkripsi_text_cipher_free(cipher);
  return ok;
}
