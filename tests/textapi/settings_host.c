/* SPDX-License-Identifier: BSD-2-Clause
 * settings_host LIBRARY SCRATCH CASE: enkripsi_text_cipher_from_settings in a copy of
 * libenkripsi-text.so.0 loaded from SCRATCH/real/, where an enkripsi.ini lies beside it, with
 * ENKRIPSI_KEY_TEXT and ENKRIPSI_KEY_FILE unset unless the case sets one:
 *   ini     the ini beside the library file holds the key text;
 *   env     ENKRIPSI_KEY_TEXT comes first, the ini is not read;
 *   noline  an ini without a KeyText line is refused, naming the file;
 *   link    loaded through a symbolic link in another folder, whose own enkripsi.ini holds
 *           another key text: the ini beside the real file counts.
 * The answers are enkripsi.vec's for "Hello, enkripsi": under "Rahasia!" HRvav7jFGyn73R+M+vFU,
 * under "example" atVS0o5yFqUwjPRsPCEd. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <enkripsi/text.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*FromSettings)(enkripsi_text_cipher**, enkripsi_text_error*);
typedef int (*EncryptAlloc)(enkripsi_text_cipher*, const void*, size_t, enkripsi_text_buffer*,
                            enkripsi_text_error*);
typedef void (*CipherFree)(enkripsi_text_cipher*);
typedef void (*BufferFree)(enkripsi_text_buffer*);

static void die(const char* what, const char* path) {
  fprintf(stderr, "settings_host: %s %s: %s\n", what, path, strerror(errno));
  exit(2);
}

static void write_text(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  if (!f || fputs(text, f) < 0 || fclose(f) != 0) die("cannot write", path);
}

static void copy_file(const char* from, const char* to) {
  char buffer[65536];
  ssize_t n;
  int in = open(from, O_RDONLY), out;
  if (in < 0) die("cannot read", from);
  out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0755);
  if (out < 0) die("cannot write", to);
  while ((n = read(in, buffer, sizeof buffer)) > 0) {
    if (write(out, buffer, (size_t)n) != n) die("cannot write", to);
  }
  if (n < 0 || close(in) != 0 || close(out) != 0) die("cannot copy", from);
}

int main(int argc, char** argv) {
  char real[2048], other[2048], path[4096], shown[4096];
  const char* want = "HRvav7jFGyn73R+M+vFU";
  const char* load;
  void* library;
  FromSettings from_settings;
  EncryptAlloc encrypt_alloc;
  CipherFree cipher_free;
  BufferFree buffer_free;
  enkripsi_text_cipher* cipher = NULL;
  enkripsi_text_buffer text = {NULL, 0};
  enkripsi_text_error error;
  int rc, ok;
  if (argc != 4) {
    fprintf(stderr, "usage: settings_host LIBRARY SCRATCH ini|env|noline|link\n");
    return 2;
  }
  snprintf(real, sizeof real, "%s/real", argv[2]);
  snprintf(other, sizeof other, "%s/other", argv[2]);
  mkdir(argv[2], 0700);
  mkdir(real, 0700);
  mkdir(other, 0700);
  snprintf(path, sizeof path, "%s/libenkripsi-text.so.0", real);
  copy_file(argv[1], path);
  load = path;
  snprintf(shown, sizeof shown, "%s/enkripsi.ini", real);
  write_text(shown, strcmp(argv[3], "noline") == 0 ? "[enkripsi]\nOther = 1\n"
                                                   : "[enkripsi]\nKeyText = Rahasia!\n");
  unsetenv("ENKRIPSI_KEY_TEXT");
  unsetenv("ENKRIPSI_KEY_FILE");
  if (strcmp(argv[3], "env") == 0) {
    setenv("ENKRIPSI_KEY_TEXT", "example", 1);
    want = "atVS0o5yFqUwjPRsPCEd";
  } else if (strcmp(argv[3], "link") == 0) {
    static char link_path[4096];
    char ini[4096];
    snprintf(link_path, sizeof link_path, "%s/libenkripsi-text.so.0", other);
    snprintf(ini, sizeof ini, "%s/enkripsi.ini", other);
    unlink(link_path);
    if (symlink(path, link_path) != 0) die("cannot link", link_path);
    write_text(ini, "KeyText=example\n");
    load = link_path;
  }

  library = dlopen(load, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "settings_host: %s\n", dlerror());
    return 2;
  }
  *(void**)&from_settings = dlsym(library, "enkripsi_text_cipher_from_settings");
  *(void**)&encrypt_alloc = dlsym(library, "enkripsi_text_encrypt_alloc");
  *(void**)&cipher_free = dlsym(library, "enkripsi_text_cipher_free");
  *(void**)&buffer_free = dlsym(library, "enkripsi_text_buffer_free");
  if (!from_settings || !encrypt_alloc || !cipher_free || !buffer_free) {
    fprintf(stderr, "settings_host: a function is missing\n");
    return 2;
  }
  rc = from_settings(&cipher, &error);
  if (strcmp(argv[3], "noline") == 0) {
    ok = rc == ENKRIPSI_TEXT_KEY_UNUSABLE && cipher == NULL && strstr(error.message, shown);
    if (!ok) fprintf(stderr, "settings_host: noline gave %d: %s\n", rc, error.message);
  } else {
    ok = rc == ENKRIPSI_TEXT_OK &&
         encrypt_alloc(cipher, "Hello, enkripsi", 15, &text, &error) == ENKRIPSI_TEXT_OK &&
         strcmp((const char*)text.data, want) == 0;
    if (!ok) {
      fprintf(stderr, "settings_host: %s gave %d (%s), '%s' for %s\n", argv[3], rc, error.message,
              text.data ? (const char*)text.data : "", want);
    }
  }
  buffer_free(&text);
  cipher_free(cipher);
  /* The library stays loaded: what it found once (its own folder) lives as long as it does,
   * and a leak checker would count a closed library's as lost. */
  return ok ? 0 : 1;
}
