/* SPDX-License-Identifier: BSD-2-Clause
 * A C host that shows many message boxes through libenkripsi.so's msgAll, one after another in
 * one process, with arguments a host may pass by mistake: every button count 0 to 255, icon
 * kinds and styles out of range (negative included), zero bytes inside the texts, a message of
 * 1 MB. Something outside closes each dialog the way a window manager does; every dialog must
 * come back with the close's result (2). Run under valgrind it shows that showing them leaks
 * nothing and reads no uninitialised byte.
 *
 *   many_dialogs_host LIBRARY [COUNT]
 * Every caption starts with "rel-dialog" so that the closer can find the windows. */
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "enkripsi.h"

static char* make_text(const char* bytes, size_t n) {
  void* storage = malloc(ENKRIPSI_TEXT_STORAGE(n) + 8);
  return storage ? enkripsi_const_text(storage, bytes, n) : NULL;
}

static void free_text(char* text) {
  if (text) free(enkripsi_record_of(text));
}

int main(int argc, char** argv) {
  static const int32_t kOdd[] = {INT32_MIN, -100000, -2, -1, 5, 99, INT32_MAX};
  const int count = argc > 2 ? atoi(argv[2]) : 256 + 3;
  void* library;
  msgAll_fn show;
  int failures = 0, i;

  if (argc < 2) {
    fprintf(stderr, "usage: many_dialogs_host LIBRARY [COUNT]\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  *(void**)(&show) = dlsym(library, "msgAll");
  if (!show) {
    fprintf(stderr, "no msgAll export\n");
    return 2;
  }

  for (i = 0; i < count; ++i) {
    char caption_bytes[64], message_bytes[128];
    char *caption, *message;
    size_t message_size;
    int32_t icon = (i % 3 == 0) ? kOdd[i % 7] : i % 5;
    int32_t style = (i % 4 == 1) ? kOdd[(i / 4) % 7] : i % 5;
    int32_t buttons = i % 256, result;
    const int caption_size = snprintf(caption_bytes, sizeof caption_bytes, "rel-dialog %d", i);
    if (i == count - 1) {
      /* The last one: a message of 1 MB, lines of varying length, zero bytes among them. */
      char* big;
      size_t k;
      message_size = (size_t)1 << 20;
      big = malloc(message_size);
      if (!big) return 2;
      for (k = 0; k < message_size; ++k) {
        big[k] = (k % 97 == 96) ? '\n' : (k % 251 == 0) ? '\0' : (char)('a' + k % 26);
      }
      message = make_text(big, message_size);
      free(big);
    } else {
      /* Zero bytes inside the caption (after its name) and the message. */
      message_size = (size_t)snprintf(message_bytes, sizeof message_bytes,
                                      "Dialog %d of %d: icon %ld, style %ld, %ld buttons", i + 1,
                                      count, (long)icon, (long)style, (long)buttons);
      message_bytes[6] = '\0';
      message = make_text(message_bytes, message_size);
    }
    memcpy(caption_bytes + caption_size, "\0tail", 5);
    caption = make_text(caption_bytes, (size_t)caption_size + 5);
    errno = 0;
    result = show(message, caption, icon, style, buttons);
    if (result != 2 || errno != 0) {
      fprintf(stderr, "dialog %d (icon %ld, style %ld, buttons %ld): result %ld, errno %d\n", i,
              (long)icon, (long)style, (long)buttons, (long)result, errno);
      ++failures;
    }
    free_text(message);
    free_text(caption);
  }
  printf("%d dialogs, %d failures\n", count, failures);
  return failures ? 1 : 0;
}
