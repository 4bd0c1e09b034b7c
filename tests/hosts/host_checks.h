/* SPDX-License-Identifier: BSD-2-Clause
 * What the C test hosts share: a check that counts failures, storage for constant texts, text
 * comparison and hex parsing. Each host is one translation unit, so the statics are its own. */
#ifndef ENKRIPSI_TESTS_HOST_CHECKS_H
#define ENKRIPSI_TESTS_HOST_CHECKS_H

#include <stdio.h>
#include <string.h>

#include "enkripsi.h"

static int failures = 0;
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* Storage for constant texts, aligned as the record needs. */
typedef union TextBuffer {
  enkripsi_count align;
  unsigned char bytes[ENKRIPSI_TEXT_STORAGE(1100)];
} TextBuffer;

/* The text holds exactly the characters of expected, and its terminator; "" is the null text. */
static int text_equals(const char* text, const char* expected) {
  size_t n = strlen(expected);
  if (n == 0) return text == NULL;
  return text && enkripsi_text_length(text) == n && memcmp(text, expected, n) == 0 &&
         text[n] == '\0';
}

static size_t from_hex(const char* hex, unsigned char* out, size_t room) {
  size_t n = 0;
  unsigned v;
  while (hex[0] && hex[1] && n < room && sscanf(hex, "%2x", &v) == 1) {
    out[n++] = (unsigned char)v;
    hex += 2;
  }
  return n;
}

#endif
