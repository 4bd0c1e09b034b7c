/* SPDX-License-Identifier: BSD-2-Clause
 * A program built against the C interface of the texts the way a project that uses it builds it:
 * only the installed header <enkripsi/text.h> and libenkripsi-text (found through CMake's
 * enkripsi::text or pkg-config's enkripsi-text). It prints the encryption of "Hello, enkripsi"
 * under the key text "example", its decryption, and the library's version. */
#include <enkripsi/text.h>
#include <stdio.h>

int main(void) {
  enkripsi_text_cipher* cipher = NULL;
  enkripsi_text_buffer text = {NULL, 0}, back = {NULL, 0};
  enkripsi_text_error error;
  int ok = enkripsi_text_cipher_new("example", 7, &cipher, &error) == ENKRIPSI_TEXT_OK &&
           enkripsi_text_encrypt_alloc(cipher, "Hello, enkripsi", 15, &text, &error) ==
               ENKRIPSI_TEXT_OK &&
           enkripsi_text_decrypt_alloc(cipher, (const char*)text.data, text.size, &back, &error) ==
               ENKRIPSI_TEXT_OK;
  if (ok) {
    printf("encrypted %s\ndecrypted %s\nversion %s\n", (const char*)text.data,
           (const char*)back.data, enkripsi_text_version());
  } else {
    fprintf(stderr, "text_consumer: %s\n", error.message);
  }
  enkripsi_text_buffer_free(&text);
  enkripsi_text_buffer_free(&back);
  enkripsi_text_cipher_free(cipher);
  return ok ? 0 : 1;
}
