/* SPDX-License-Identifier: BSD-2-Clause
 * A C host that loads libenkripsi.so with dlopen and calls enkripsi many times, as a long-running
 * host does: lengths 1 to 300 over every byte value, the output variable reused (each call
 * releases the text of the one before), now and then the output passed back as the input, and
 * a known answer asked again at intervals. Run under valgrind it shows that the calls leave no
 * leak and read no uninitialised byte.
 *
 *   many_calls_host LIBRARY CALLS
 * The process is configured with ENKRIPSI_KEY_TEXT=example. Exits 0 when every check holds. */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "enkripsi_helpers.h"

#define MAX_INPUT 300

static int failures = 0;
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond) && failures++ < 20) {                                          \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                          \
  } while (0)

static int is_base64_text(const char* s, size_t n) {
  size_t i;
  if (n % 4 != 0) return 0;
  for (i = 0; i < n; ++i) {
    const char c = s[i];
    const int alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/';
    if (!alpha && !(c == '=' && i + 2 >= n)) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  /* From tests/data/enkripsi.vec: "Hello, enkripsi" under the key text "example". */
  static const char kKnownInput[] = "Hello, enkripsi";
  static const char kKnownOutput[] = "atVS0o5yFqUwjPRsPCEd";
  static _Alignas(8) unsigned char known_storage[ENKRIPSI_TEXT_STORAGE(sizeof kKnownInput)];
  static _Alignas(8) unsigned char storage[ENKRIPSI_TEXT_STORAGE(MAX_INPUT)];
  unsigned char bytes[MAX_INPUT];
  void* library;
  enkripsi_fn fn;
  char* out = NULL;
  char* known;
  long calls, i;

  if (argc != 3) {
    fprintf(stderr, "usage: many_calls_host LIBRARY CALLS\n");
    return 2;
  }
  calls = strtol(argv[2], NULL, 10);
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  *(void**)(&fn) = dlsym(library, "enkripsi");
  if (!fn) {
    fprintf(stderr, "no enkripsi export\n");
    return 2;
  }
  known = enkripsi_const_text(known_storage, kKnownInput, sizeof kKnownInput - 1);

  for (i = 0; i < calls; ++i) {
    size_t n = (size_t)(i % MAX_INPUT) + 1, j;
    char* input;
    for (j = 0; j < n; ++j) bytes[j] = (unsigned char)(i * 31 + (long)j * 7);
    if (i % 97 == 0 && out) {
      input = out; /* the variable's own text as the input */
      n = enkripsi_text_length(out);
    } else {
      input = enkripsi_const_text(storage, bytes, n);
    }
    CHECK(enkripsi_checked(fn, &out, input) == 0);
    CHECK(out != NULL && enkripsi_text_length(out) == 4 * ((n + 2) / 3));
    CHECK(out != NULL && out[enkripsi_text_length(out)] == '\0');
    CHECK(out != NULL && enkripsi_record_of(out)->ref_count == 1);
    CHECK(out != NULL && is_base64_text(out, enkripsi_text_length(out)));
    if (i % 1000 == 0) {
      CHECK(enkripsi_checked(fn, &out, known) == 0);
      CHECK(out != NULL && strcmp(out, kKnownOutput) == 0);
    }
  }
  /* The last text stays with the host, as a host's last result does. The library stays loaded:
   * what it keeps (KeyText, its record of the texts it handed out) lives in the library's own
   * storage until the process ends, so unloading it while a text is still out loses them. */
  (void)library;
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
