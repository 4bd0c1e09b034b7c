/* SPDX-License-Identifier: BSD-2-Clause
 * <enkripsi/text.h> on its own, compiled as C and as C++ with the strict warnings a program may
 * build with (tests/textapi/CMakeLists.txt): it brings in nothing beyond <stddef.h>, twice
 * included is once, and every declaration is usable as declared. */
#include <enkripsi/text.h>

#if defined(EOF) || defined(EXIT_SUCCESS) || defined(EDOM) || defined(INT32_MAX)
#error "enkripsi/text.h brought in a header beyond <stddef.h>"
#endif

int text_header_use(enkripsi_text_cipher* cipher, const enkripsi_text_span* items, size_t count,
                    enkripsi_text_buffer* outs);
int text_header_use(enkripsi_text_cipher* cipher, const enkripsi_text_span* items, size_t count,
                    enkripsi_text_buffer* outs) {
  enkripsi_text_error error;
  enkripsi_text_status status = ENKRIPSI_TEXT_OK;
  int rc = enkripsi_text_encrypt_many(cipher, items, count, outs, &error);
  if (rc == (int)status && error.index == ENKRIPSI_TEXT_NO_INDEX) {
    enkripsi_text_buffers_free(outs, count);
  }
  return rc + (int)sizeof error.message + (int)ENKRIPSI_TEXT_PRIVATE_FILE +
         ENKRIPSI_TEXT_ABI_VERSION + (int)enkripsi_text_status_message(rc)[0];
}
