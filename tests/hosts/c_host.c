/* SPDX-License-Identifier: BSD-2-Clause
 * A C host of libenkripsi.so: loads it with dlopen and uses nothing but the C headers.
 *
 *   c_host LIBRARY VECFILE vectors KEYHEX|- [msgAll|no-msgAll]
 *     every record of VECFILE for the key text KEYHEX (which the process is configured with),
 *     then the reference rules of the output variable and the failures that need a key text;
 *   c_host LIBRARY VECFILE unconfigured
 *     the failure when no key text is configured at all, and the key text set after it.
 * With C_HOST_MSGALL_ZERO set, msgAll is called even with a display named (a library whose
 * dialog module is missing or cannot be loaded) and must answer 0; with C_HOST_NO_X11 set too,
 * no X11 library may be in the process once every check has run.
 * Exits 0 when every check holds; each failed check is printed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "enkripsi_helpers.h"
#include "host_checks.h"

static enkripsi_fn encrypt_fn;

/* ---- the known answers ---- */

typedef struct Record {
  char key[256];
  unsigned char input[1024];
  size_t input_size;
  char output[2048];
} Record;

static void trim(char* s) {
  size_t n = strlen(s);
  while (n && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = '\0';
}

/* Reads the [Enkripsi] records whose KeyText is key_hex; returns their number. */
static int read_records(const char* path, const char* key_hex, Record* records, int room) {
  FILE* f = fopen(path, "r");
  char line[4096];
  int count = 0;
  Record cur;
  int have_key = 0;
  if (!f) {
    perror(path);
    return 0;
  }
  memset(&cur, 0, sizeof cur);
  while (fgets(line, sizeof line, f)) {
    char* eq;
    trim(line);
    eq = strstr(line, " = ");
    if (!eq) {
      if (line[0] == '\0' && have_key) {
        if (strcmp(cur.key, key_hex) == 0 && count < room) records[count++] = cur;
        memset(&cur, 0, sizeof cur);
        have_key = 0;
      }
      continue;
    }
    *eq = '\0';
    if (strcmp(line, "KeyText") == 0) {
      snprintf(cur.key, sizeof cur.key, "%s", eq + 3);
      have_key = 1;
    } else if (strcmp(line, "Input") == 0) {
      cur.input_size = from_hex(eq + 3, cur.input, sizeof cur.input);
    } else if (strcmp(line, "Output") == 0) {
      snprintf(cur.output, sizeof cur.output, "%s", eq + 3);
    }
  }
  if (have_key && strcmp(cur.key, key_hex) == 0 && count < room) records[count++] = cur;
  fclose(f);
  return count;
}

/* ---- texts ---- */

/* The record and allocation of a text the library made. */
static void check_library_text(const char* text) {
  const enkripsi_text_record* rec = enkripsi_record_of(text);
  const size_t* size_word = (const size_t*)(const void*)((const char*)rec - sizeof(size_t));
  CHECK(rec->code_page == 0);
  CHECK(rec->element_size == 1);
  CHECK(rec->ref_count == 1);
  CHECK(text[rec->length] == '\0');
  /* cmem's block: one word with the size of record, characters and terminator. */
  CHECK(*size_word == sizeof(enkripsi_text_record) + (size_t)rec->length + 1);
}

static char* encrypt_const(const void* bytes, size_t n, TextBuffer* buf) {
  return enkripsi_const_text(buf->bytes, bytes, n);
}

/* ---- the checks ---- */

static void check_vectors(const Record* records, int count) {
  for (int i = 0; i < count; ++i) {
    TextBuffer in;
    char* input = encrypt_const(records[i].input, records[i].input_size, &in);
    char* out = NULL;
    CHECK(enkripsi_checked(encrypt_fn, &out, input) == 0);
    if (!text_equals(out, records[i].output)) {
      fprintf(stderr, "record %d: got \"%.*s\", want \"%s\"\n", i, (int)enkripsi_text_length(out),
              out ? out : "", records[i].output);
      ++failures;
    }
    if (out) check_library_text(out);
    /* The host releases this one itself, the way a cmem host does. */
    enkripsi_release_text(&out);
  }
}

static void check_references(const Record* r) {
  TextBuffer in_buf, const_buf, own_buf;
  char* input = encrypt_const(r->input, r->input_size, &in_buf);
  char* out = NULL;

  /* An empty input: output neither read nor written, whatever it holds. */
  out = (char*)&own_buf; /* not a text at all */
  encrypt_fn(&out, NULL);
  CHECK(out == (char*)&own_buf);

  /* A constant in the output is replaced and left untouched. */
  {
    unsigned char before[ENKRIPSI_TEXT_STORAGE(5)];
    out = enkripsi_const_text(const_buf.bytes, "const", 5);
    memcpy(before, const_buf.bytes, sizeof before);
    encrypt_fn(&out, input);
    CHECK(text_equals(out, r->output));
    CHECK(memcmp(before, const_buf.bytes, sizeof before) == 0);
  }

  /* An earlier result is released when replaced (the leak checker sees it if not). */
  encrypt_fn(&out, input);
  CHECK(text_equals(out, r->output));
  CHECK(out != NULL);

  /* Shared by a second variable: the replacement only drops the output's reference. */
  {
    char* other = out;
    enkripsi_record_of(other)->ref_count += 1;
    encrypt_fn(&out, input);
    CHECK(out != other);
    CHECK(enkripsi_record_of(other)->ref_count == 1);
    CHECK(text_equals(other, r->output));
    encrypt_fn(&other, input); /* releases the last reference */
    CHECK(text_equals(other, r->output));
    encrypt_fn(&other, NULL); /* empty input: still holds its text */
    CHECK(text_equals(other, r->output));
    /* A library text as input, then released as an output. */
    encrypt_fn(&out, other);
    encrypt_fn(&other, input);
    CHECK(text_equals(other, r->output));
    enkripsi_release_text(&other);
  }

  /* The input may be the text the output holds: the result is the encryption of that text. */
  {
    TextBuffer copy_buf;
    char* copy = encrypt_const(out, enkripsi_text_length(out), &copy_buf);
    char* expected = NULL;
    encrypt_fn(&expected, copy);
    encrypt_fn(&out, out);
    CHECK(out && expected && enkripsi_text_length(out) == enkripsi_text_length(expected) &&
          memcmp(out, expected, enkripsi_text_length(out)) == 0);
    encrypt_fn(&expected, expected); /* and again, now releasing a library text in use */
    encrypt_fn(&out, out);
    CHECK(out && expected && memcmp(out, expected, enkripsi_text_length(out)) == 0);
    enkripsi_release_text(&expected);
  }

  /* A host's own text (reference count 1, not from the library) is left to the host. */
  {
    char* own;
    unsigned char before[ENKRIPSI_TEXT_STORAGE(3)];
    own = enkripsi_const_text(own_buf.bytes, "own", 3);
    enkripsi_record_of(own)->ref_count = 1;
    memcpy(before, own_buf.bytes, sizeof before);
    encrypt_fn(&own, input);
    CHECK(text_equals(own, r->output));
    CHECK(memcmp(before, own_buf.bytes, sizeof before) == 0);
    enkripsi_release_text(&own);
  }

  /* A success leaves errno alone. */
  errno = 4242;
  encrypt_fn(&out, input);
  CHECK(errno == 4242);

  /* Failures that need no key text: output as it was, errno names the failure. */
  {
    char* kept = out;
    TextBuffer bad_buf;
    char* bad = encrypt_const("abc", 3, &bad_buf);
    CHECK(enkripsi_checked(encrypt_fn, NULL, input) == ENKRIPSI_ERR_INVALID);
    /* A UTF-16 record (element size 2) is not an 8-bit text. */
    enkripsi_record_of(bad)->element_size = 2;
    CHECK(enkripsi_checked(encrypt_fn, &out, bad) == ENKRIPSI_ERR_INVALID);
    enkripsi_record_of(bad)->element_size = 1;
    enkripsi_record_of(bad)->length = -5;
    CHECK(enkripsi_checked(encrypt_fn, &out, bad) == ENKRIPSI_ERR_INVALID);
    CHECK(out == kept);
#if UINTPTR_MAX > 0xFFFFFFFFu
    /* A length no text of this target can reach, and one no memory can hold: nothing is read. */
    enkripsi_record_of(bad)->length = INT64_MAX;
    CHECK(enkripsi_checked(encrypt_fn, &out, bad) == ENKRIPSI_ERR_TOO_LONG);
    enkripsi_record_of(bad)->length = (enkripsi_count)1 << 62;
    CHECK(enkripsi_checked(encrypt_fn, &out, bad) == ENKRIPSI_ERR_NO_MEMORY);
#else
    enkripsi_record_of(bad)->length = INT32_MAX;
    CHECK(enkripsi_checked(encrypt_fn, &out, bad) == ENKRIPSI_ERR_TOO_LONG);
#endif
    CHECK(out == kept);
  }

  enkripsi_release_text(&out);
}

/* Calls from several threads at once, each with its own variables. */
typedef struct ThreadJob {
  const Record* record;
  int bad;
} ThreadJob;

static void* thread_calls(void* arg) {
  ThreadJob* job = (ThreadJob*)arg;
  TextBuffer in;
  char* input = encrypt_const(job->record->input, job->record->input_size, &in);
  char* out = NULL;
  for (int i = 0; i < 200; ++i) {
    encrypt_fn(&out, input);
    if (!text_equals(out, job->record->output)) ++job->bad;
  }
  enkripsi_release_text(&out);
  return NULL;
}

static void check_threads(const Record* records, int count) {
  enum { kThreads = 6 };
  pthread_t threads[kThreads];
  ThreadJob jobs[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    jobs[t].record = &records[t % count];
    jobs[t].bad = 0;
    CHECK(pthread_create(&threads[t], NULL, thread_calls, &jobs[t]) == 0);
  }
  for (int t = 0; t < kThreads; ++t) {
    pthread_join(threads[t], NULL);
    CHECK(jobs[t].bad == 0);
  }
}

static void check_unconfigured(void) {
  TextBuffer in_buf;
  char* input = encrypt_const("Hello", 5, &in_buf);
  char* out = (char*)&in_buf; /* must not be read or written */
  int code = enkripsi_checked(encrypt_fn, &out, input);
  const char* message = enkripsi_error_message(code);
  CHECK(code == ENKRIPSI_ERR_NO_KEY_TEXT);
  CHECK(out == (char*)&in_buf);
  CHECK(strstr(message, "ENKRIPSI_KEY_TEXT") != NULL);
  CHECK(strstr(message, "KeyText=") != NULL && strstr(message, "enkripsi.ini") != NULL);
  /* An empty input needs no key text. */
  CHECK(enkripsi_checked(encrypt_fn, &out, NULL) == 0);
  /* A failed look-up is not kept: a key text set after it counts at the next call, and once
   * found it stays for the life of the process. */
  {
    TextBuffer known_buf;
    char* known = encrypt_const("Hello, enkripsi", 15, &known_buf);
    char* text = NULL;
    setenv("ENKRIPSI_KEY_TEXT", "example", 1);
    CHECK(enkripsi_checked(encrypt_fn, &text, known) == 0);
    CHECK(text_equals(text, "atVS0o5yFqUwjPRsPCEd"));
    setenv("ENKRIPSI_KEY_TEXT", "late", 1);
    CHECK(enkripsi_checked(encrypt_fn, &text, known) == 0);
    CHECK(text_equals(text, "atVS0o5yFqUwjPRsPCEd"));
    enkripsi_release_text(&text);
  }
}

int main(int argc, char** argv) {
  void* lib;
  static Record records[64];
  if (argc < 4) {
    fprintf(stderr,
            "usage: c_host LIBRARY VECFILE vectors KEYHEX [msgAll|no-msgAll]\n"
            "       c_host LIBRARY VECFILE unconfigured\n");
    return 2;
  }
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  /* A host that loads the library by a relative path and then changes its working directory,
   * before the first call reads the key text. */
  if (getenv("C_HOST_CHDIR") && chdir(getenv("C_HOST_CHDIR")) != 0) {
    perror("chdir");
    return 1;
  }
  *(void**)(&encrypt_fn) = dlsym(lib, "enkripsi");
  CHECK(encrypt_fn != NULL);
  if (!encrypt_fn) return 1;
  if (argc > 5) CHECK((dlsym(lib, "msgAll") != NULL) == (strcmp(argv[5], "msgAll") == 0));
  if (dlsym(lib, "msgAll") && (getenv("DISPLAY") == NULL || getenv("C_HOST_MSGALL_ZERO"))) {
    /* Without a display, or without a dialog module that loads, the dialog cannot open: msgAll
     * returns 0 at once, and fails nothing. */
    msgAll_fn show;
    TextBuffer text_buf;
    *(void**)(&show) = dlsym(lib, "msgAll");
    errno = 77;
    CHECK(show(enkripsi_const_text(text_buf.bytes, "Teks\0x", 6), NULL, 1, 2, 0x102) == 0);
    CHECK(errno == 77);
  }

  if (strcmp(argv[3], "unconfigured") == 0) {
    check_unconfigured();
  } else if (strcmp(argv[3], "vectors") == 0 && argc > 4) {
    /* "-" stands for the empty key text, which a command line cannot carry as an argument. */
    int count = read_records(argv[2], strcmp(argv[4], "-") == 0 ? "" : argv[4], records, 64);
    CHECK(count > 0);
    check_vectors(records, count);
    if (count > 0) check_references(&records[0]);
    if (count > 0) check_threads(records, count);
  } else {
    fprintf(stderr, "unknown mode %s\n", argv[3]);
    return 2;
  }
  if (getenv("C_HOST_NO_X11")) {
    /* RTLD_NOLOAD: only a library already in the process is found. */
    static const char* const kX11[] = {"libX11.so.6", "libXft.so.2", "libXext.so.6",
                                       "libfontconfig.so.1", "libfreetype.so.6"};
    size_t i;
    for (i = 0; i < sizeof kX11 / sizeof kX11[0]; ++i) {
      void* x11 = dlopen(kX11[i], RTLD_LAZY | RTLD_NOLOAD);
      if (x11) fprintf(stderr, "%s is loaded\n", kX11[i]);
      CHECK(x11 == NULL);
    }
  }
  /* No dlclose: the library keeps its setting and its record of the texts it handed out (here
   * some that this host freed itself) for the life of the process, as a host that keeps it
   * loaded sees it. */
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
