/* SPDX-License-Identifier: BSD-2-Clause
 * enkripsi.h on its own, compiled as C and as C++ with the strict warnings a host may build
 * with (tests/hosts/CMakeLists.txt): it brings in nothing beyond <stddef.h> and <stdint.h> and
 * none of the runtime helpers, and its accessors are clean under -Wcast-qual. */
#include "enkripsi.h"

/* Macros of the C runtime's and Windows' headers (<stdio.h>, <stdlib.h>, <errno.h>,
 * <setjmp.h>, <time.h>, <windows.h>): none may be visible. */
#if defined(EOF) || defined(EXIT_SUCCESS) || defined(EDOM) || defined(setjmp) || \
    defined(CLOCKS_PER_SEC) || defined(WINAPI)
#error "enkripsi.h brought in a header beyond <stddef.h> and <stdint.h>"
#endif

/* The runtime helpers' names are free here: enkripsi.h declares none of them. */
typedef int enkripsi_call, enkripsi_checked, enkripsi_release_text, enkripsi_free_block;

/* The accessors with a constant text, and storage of the size the macro gives. */
size_t plain_header_use(const char* text);
size_t plain_header_use(const char* text) {
  static enkripsi_count storage[ENKRIPSI_TEXT_STORAGE(3) / sizeof(enkripsi_count) + 1];
  const char* made = enkripsi_const_text(storage, "abc", 3);
  const enkripsi_text_record* record = enkripsi_record_of(made);
  return enkripsi_text_length(text) + enkripsi_text_length(made) + record->element_size +
         (size_t)enkripsi_error_message(ENKRIPSI_ERR_INVALID)[0];
}
