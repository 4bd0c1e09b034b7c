/* SPDX-License-Identifier: BSD-2-Clause
 * The C interface of the texts, <enkripsi/text.h>, as a C99 program uses it through
 * libenkripsi-text.so.0:
 *   text_api_test DATA_DIR SCRATCH_DIR SYSTEM_INI VERSION
 * DATA_DIR holds the known answers (enkripsi.vec, key_material.vec: the key text, the bytes and
 * their Base64 text, computed by tests/gen/ from hashlib, the separate ICE2 and CFB references
 * and Python's base64); SCRATCH_DIR is an empty folder for key files; SYSTEM_INI the installed
 * tree's enkripsi.ini of this build (the case of no key text at all is skipped where it exists);
 * VERSION the project's version. Every failed check is printed; the exit status is 1 if any. */
#define _POSIX_C_SOURCE 200809L

#include <enkripsi.h> /* both headers in one program: no name of one clashes with the other */
#include <enkripsi/text.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Counted up by CHECK and turned into the exit status by main. It is a plain int, so CHECK belongs
   to the main thread; thread_body counts its own errors and hands them back for that reason. */
static int failures;

/* A failed check is printed and counted, and the test goes on, so what follows a CHECK runs
   whether it held or not. The message's arguments are evaluated after the condition, and only when
   it fails, which lets one CHECK both make a call and print the error record that the call filled
   in. */
#define CHECK(cond, ...)                                         \
  do {                                                           \
    if (!(cond)) {                                               \
      ++failures;                                                \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                              \
      fputc('\n', stderr);                                       \
    }                                                            \
  } while (0)

/* A request for 0 bytes is made for 1, since malloc(0) may return NULL and that would look like a
   lack of memory. Exit status 2 marks a test that could not be carried out, apart from 1 for
   failed checks. */
static void* xmalloc(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) {
    fprintf(stderr, "out of memory\n");
    exit(2);
  }
  return p;
}

/* ---- Known answers ---------------------------------------------------------------------- */

typedef struct {
  /* The key text and the input are raw bytes that may hold NULs, so their sizes go with them and
     nothing terminates them. The output is Base64 text with a NUL after output_size characters, so
     it also serves as a C string. */
  unsigned char* key;
  size_t key_size;
  unsigned char* input;
  size_t input_size;
  char* output;
  size_t output_size;
} Record;

/* Filled by load_vectors, read by the tests and freed at the end of main. The limit of 64 is also
   the size of the batch arrays in test_known_answers and half of N in test_batches_into; they have
   to grow together. */
static Record records[64];
static size_t record_count;

/* Two digits make one byte: "4869" gives the 2 bytes 0x48 and 0x69. An empty value gives size 0
   and still a block of its own, so the pointer is not NULL and can be freed. The caller owns the
   result. */
static unsigned char* from_hex(const char* hex, size_t* size) {
  size_t n = strlen(hex) / 2, i;
  unsigned char* bytes = (unsigned char*)xmalloc(n);
  for (i = 0; i < n; ++i) {
    unsigned v;
    sscanf(hex + 2 * i, "%2x", &v);
    bytes[i] = (unsigned char)v;
  }
  *size = n;
  return bytes;
}

/* Records of KeyText, Input and Output lines, in any section; other fields are passed over. */
static void load_vectors(const char* dir, const char* name) {
  /* fgets takes at most 8191 characters at a time, so a line of the vector files has to fit in
     that, its line end included. */
  char path[4096], line[8192];
  FILE* f;
  Record r;
  memset(&r, 0, sizeof r);
  snprintf(path, sizeof path, "%s/%s", dir, name);
  f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "cannot read %s: %s\n", path, strerror(errno));
    exit(2);
  }
  /* r gathers the fields as they come, and the Output line completes the record and stores it.
     KeyText and Input therefore have to stand before Output in the file. */
  while (fgets(line, sizeof line, f)) {
    char* value = strchr(line, '=');
    char* end;
    size_t n = strlen(line);
    /* Only line ends and blanks at the end go, so the '=' stops the loop at the latest: "Output =
       " with nothing after it still reads as an empty value, which is the answer for an empty
       input. */
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) {
      line[--n] = '\0';
    }
    if (line[0] == '#' || line[0] == '[' || !value) continue;
    /* "Name = value": the name without the blanks before "=", the value without those after. */
    for (end = value; end > line && end[-1] == ' ';) --end;
    *end = '\0';
    /* strchr found the first '=', so the padding of a Base64 value such as "Yw==" stays part of
       it. */
    for (++value; *value == ' ';) ++value;
    if (strcmp(line, "KeyText") == 0) {
      /* A KeyText whose record had no Output line is still held here and is replaced; otherwise
         r.key is NULL and free does nothing. */
      free(r.key);
      r.key = from_hex(value, &r.key_size);
    } else if (strcmp(line, "Input") == 0) {
      r.input = from_hex(value, &r.input_size);
    } else if (strcmp(line, "Output") == 0) {
      r.output_size = strlen(value);
      r.output = (char*)xmalloc(r.output_size + 1);
      memcpy(r.output, value, r.output_size + 1);
      /* Checked before storing, so record_count stays at 64 or below and the arrays sized after it
         cannot overflow. */
      if (record_count == sizeof records / sizeof records[0]) {
        fprintf(stderr, "too many records in %s\n", path);
        exit(2);
      }
      /* The structure is copied but the blocks are not: from here on the stored record holds the
         only pointers that may be freed. */
      records[record_count++] = r;
      r.key = NULL; /* the record owns it now; the next KeyText line brings its own */
      r.input = NULL;
    }
  }
  fclose(f);
  /* What is left of a last record that had no Output line; NULL otherwise. */
  free(r.key);
  free(r.input);
}

/* The sizes are compared first, so memcmp does not read past the shorter key text. */
static int same_key(const Record* a, const Record* b) {
  return a->key_size == b->key_size && memcmp(a->key, b->key, a->key_size) == 0;
}

/* Ends the program rather than return NULL, so callers use the handle without a check. The caller
   frees it. The worker threads call this too. */
static enkripsi_text_cipher* cipher_for(const void* key, size_t size) {
  enkripsi_text_cipher* c = NULL;
  int rc = enkripsi_text_cipher_new(key, size, &c, NULL);
  if (rc != ENKRIPSI_TEXT_OK || !c) {
    fprintf(stderr, "cannot make a cipher: %d\n", rc);
    exit(2);
  }
  return c;
}

/* The record of key text key (size bytes) and input text. */
static const Record* find_record(const char* key, size_t key_size, const char* input) {
  /* input is a C string, so a record whose input holds a NUL byte cannot be asked for. The result
     points into records and stays valid until main frees them. A missing answer ends the program,
     so callers read through the pointer at once. */
  size_t i;
  for (i = 0; i < record_count; ++i) {
    const Record* r = &records[i];
    if (r->key_size == key_size && memcmp(r->key, key, key_size) == 0 &&
        r->input_size == strlen(input) && memcmp(r->input, input, r->input_size) == 0)
      return r;
  }
  fprintf(stderr, "no known answer for this key text and '%s'\n", input);
  exit(2);
}

static int encrypts_to(enkripsi_text_cipher* c, const char* input, const char* expected) {
  enkripsi_text_buffer out = {NULL, 0};
  /* The comparison stops at the first part that fails: the data is read only after a successful
     call and with the right size. The buffer is freed either way, as an empty one may be freed
     too. */
  int ok = enkripsi_text_encrypt_alloc(c, input, strlen(input), &out, NULL) == ENKRIPSI_TEXT_OK &&
           out.size == strlen(expected) && memcmp(out.data, expected, out.size) == 0;
  enkripsi_text_buffer_free(&out);
  return ok;
}

/* ---- Every known answer through every way of one text and through the batches ---------- */

static void test_known_answers(void) {
  /* The records are gone through twice: one at a time through the single-text calls, then in
     batches, one for each run of neighbouring records with the same key text. */
  size_t i, j;
  for (i = 0; i < record_count; ++i) {
    const Record* r = &records[i];
    enkripsi_text_cipher* c = cipher_for(r->key, r->key_size);
    enkripsi_text_error error;
    enkripsi_text_buffer buffer = {NULL, 0};
    /* Room for the larger of the two results and a margin behind it: a 15-byte input with its text
       of 20 characters gets 20 + 15 + 16 = 51 bytes. size starts at a value that no call here
       should leave in place. */
    size_t room = r->output_size + r->input_size + 16, size = 12345;
    unsigned char* out = (unsigned char*)xmalloc(room);
    int matches = -1;

    CHECK(enkripsi_text_encrypted_size(r->input_size) == r->output_size, "record %zu", i);
    CHECK(enkripsi_text_decrypted_size(r->output, r->output_size) == r->input_size, "record %zu",
          i);

    /* Into a buffer of exactly the size: the text, and not a byte beyond it. */
    memset(out, 0xA5, room);
    /* Filled with rubbish so that the check after the call shows that success clears the record,
       not that it happened to be empty before. */
    memset(&error, 0x5A, sizeof error);
    /* The capacity is exactly the text's size, so there is no place for a NUL: this call writes
       the characters alone, unlike the allocating one further down. */
    CHECK(enkripsi_text_encrypt(c, r->input, r->input_size, (char*)out, r->output_size, &size,
                                &error) == ENKRIPSI_TEXT_OK,
          "record %zu: %s", i, error.message);
    CHECK(size == r->output_size && memcmp(out, r->output, size) == 0, "record %zu: %.*s", i,
          (int)size, (const char*)out);
    CHECK(out[r->output_size] == 0xA5, "record %zu: a byte after the text was written", i);
    CHECK(error.status == ENKRIPSI_TEXT_OK && error.index == ENKRIPSI_TEXT_NO_INDEX &&
              error.message[0] == '\0',
          "record %zu: the error record after success", i);

    /* Wiped again, so that the bytes compared next can only come from the decryption. */
    memset(out, 0xA5, room);
    CHECK(enkripsi_text_decrypt(c, r->output, r->output_size, out, r->input_size, &size, NULL) ==
              ENKRIPSI_TEXT_OK,
          "record %zu", i);
    CHECK(size == r->input_size && memcmp(out, r->input, size) == 0, "record %zu", i);
    CHECK(out[r->input_size] == 0xA5, "record %zu: a byte after the bytes was written", i);

    /* One byte short: the size needed, and nothing written. */
    if (r->output_size > 0) {
      /* The empty text is left out because output_size - 1 would wrap round to SIZE_MAX. A text
         that is not empty has at least one input byte, so input_size - 1 below is in range too. */
      memset(out, 0xA5, room);
      size = 0;
      CHECK(enkripsi_text_encrypt(c, r->input, r->input_size, (char*)out, r->output_size - 1, &size,
                                  &error) == ENKRIPSI_TEXT_BUFFER_TOO_SMALL,
            "record %zu", i);
      CHECK(size == r->output_size && error.status == ENKRIPSI_TEXT_BUFFER_TOO_SMALL,
            "record %zu: size %zu", i, size);
      /* The whole block is looked at, not just its start, so a result written in part before the
         size was checked would show. */
      for (j = 0; j < room; ++j) CHECK(out[j] == 0xA5, "record %zu: byte %zu written", i, j);
      size = 0;
      CHECK(enkripsi_text_decrypt(c, r->output, r->output_size, out, r->input_size - 1, &size,
                                  NULL) == ENKRIPSI_TEXT_BUFFER_TOO_SMALL,
            "record %zu", i);
      CHECK(size == r->input_size, "record %zu", i);
      for (j = 0; j < room; ++j) CHECK(out[j] == 0xA5, "record %zu: byte %zu written", i, j);
      /* No buffer at all asks for the size. */
      CHECK(enkripsi_text_encrypt(c, r->input, r->input_size, NULL, 0, &size, NULL) ==
                    ENKRIPSI_TEXT_BUFFER_TOO_SMALL &&
                size == r->output_size,
            "record %zu", i);
    }

    CHECK(
        enkripsi_text_encrypt_alloc(c, r->input, r->input_size, &buffer, NULL) == ENKRIPSI_TEXT_OK,
        "record %zu", i);
    /* The allocated form adds a NUL that size does not count: 15 bytes give size 20 with data[20]
       == '\0'. The pointer is not NULL even for the empty text. */
    CHECK(buffer.data && buffer.size == r->output_size &&
              memcmp(buffer.data, r->output, buffer.size) == 0 &&
              ((char*)buffer.data)[buffer.size] == '\0',
          "record %zu", i);
    enkripsi_text_buffer_free(&buffer);
    /* Freeing also empties the structure, so it can go straight into the next call or be freed
       again. */
    CHECK(buffer.data == NULL && buffer.size == 0, "record %zu: the freed buffer", i);
    CHECK(enkripsi_text_decrypt_alloc(c, r->output, r->output_size, &buffer, NULL) ==
              ENKRIPSI_TEXT_OK,
          "record %zu", i);
    CHECK(buffer.data && buffer.size == r->input_size &&
              memcmp(buffer.data, r->input, buffer.size) == 0 &&
              ((char*)buffer.data)[buffer.size] == '\0',
          "record %zu", i);
    enkripsi_text_buffer_free(&buffer);

    /* matches starts at -1, so the 1 has to come from the call. */
    CHECK(enkripsi_text_key_matches(c, r->output, r->output_size, r->input, r->input_size, &matches,
                                    NULL) == ENKRIPSI_TEXT_OK &&
              matches == 1,
          "record %zu", i);
    if (r->input_size > 0) {
      /* One changed bit gives another value of the same length, 'A' (0x41) becoming '@' (0x40), so
         the size cannot give the answer away. No match is a result and not an error: the status is
         still OK. */
      r->input[0] ^= 1;
      CHECK(enkripsi_text_key_matches(c, r->output, r->output_size, r->input, r->input_size,
                                      &matches, NULL) == ENKRIPSI_TEXT_OK &&
                matches == 0,
            "record %zu: another value matches", i);
      /* The same bit flipped again restores the record, which the batches below and the later
         tests still use. */
      r->input[0] ^= 1;
    }
    free(out);
    enkripsi_text_cipher_free(c);
  }

  /* The records of each key text as one batch each way. */
  for (i = 0; i < record_count; ++i) {
    /* n counts the items of this batch. which[k] is the record behind item k, so that a message
       names the record and not the place in the batch. */
    size_t n = 0, k;
    enkripsi_text_span items[64], texts[64];
    enkripsi_text_buffer outs[64];
    size_t which[64];
    enkripsi_text_cipher* c;
    /* A batch starts at the first record of a run of equal key texts. Key texts A A B A would give
       three batches: records 0 and 1, record 2, and record 3. */
    if (i > 0 && same_key(&records[i - 1], &records[i])) continue;
    /* n cannot pass 64, as record_count cannot. */
    for (j = i; j < record_count && same_key(&records[j], &records[i]); ++j) {
      items[n].data = records[j].input;
      items[n].size = records[j].input_size;
      texts[n].data = records[j].output;
      texts[n].size = records[j].output_size;
      which[n++] = j;
    }
    c = cipher_for(records[i].key, records[i].key_size);
    CHECK(enkripsi_text_encrypt_many(c, items, n, outs, NULL) == ENKRIPSI_TEXT_OK, "batch at %zu",
          i);
    for (k = 0; k < n; ++k) {
      const Record* r = &records[which[k]];
      CHECK(outs[k].size == r->output_size && memcmp(outs[k].data, r->output, r->output_size) == 0,
            "record %zu in a batch", which[k]);
    }
    /* The same structures receive the decrypted bytes next, so the encrypted texts have to be
       released first or they would be lost. */
    enkripsi_text_buffers_free(outs, n);
    CHECK(enkripsi_text_decrypt_many(c, texts, n, outs, NULL) == ENKRIPSI_TEXT_OK, "batch at %zu",
          i);
    for (k = 0; k < n; ++k) {
      const Record* r = &records[which[k]];
      CHECK(outs[k].size == r->input_size && memcmp(outs[k].data, r->input, r->input_size) == 0,
            "record %zu in a batch", which[k]);
    }
    enkripsi_text_buffers_free(outs, n);
    /* The batch form of the release empties the structures one by one, as the single form does. */
    for (k = 0; k < n; ++k) CHECK(outs[k].data == NULL, "a freed buffer of a batch");
    enkripsi_text_cipher_free(c);
  }
}

/* ---- Batches: ragged lengths, none, empty items, a bad item ------------------------------ */

#define RAGGED 48

static void test_batches(void) {
  /* 24 lengths, each followed by a known answer, fill RAGGED = 48 items exactly; another length
     needs RAGGED raised by 2. They lie on and around the 3-byte groups of Base64 and around powers
     of two up to 32768, so both partly filled and completely filled blocks occur. */
  static const size_t lengths[] = {0,    1,    2,    3,    4,     5,     7,     8,
                                   9,    15,   16,   17,   31,    100,   255,   256,
                                   1000, 4095, 4096, 4097, 32767, 32768, 32769, 100000};
  const size_t n_lengths = sizeof lengths / sizeof lengths[0];
  enkripsi_text_cipher* c = cipher_for("example", 7);
  enkripsi_text_span items[RAGGED], texts[RAGGED];
  enkripsi_text_buffer outs[RAGGED], back[RAGGED], one;
  const Record* hello = find_record("example", 7, "Hello, enkripsi");
  enkripsi_text_error error;
  size_t i, k, n = 0;
  unsigned char* pool;
  size_t total = 0;

  for (i = 0; i < n_lengths; ++i) total += lengths[i];
  pool = (unsigned char*)xmalloc(total);
  /* The second term shifts the pattern every 256 bytes: byte 0 is 0 and byte 256 is 1. Without it
     the pool would repeat every 256 bytes, and a result taken from the wrong place could look
     right. */
  for (i = 0; i < total; ++i) pool[i] = (unsigned char)(i * 131 + (i >> 8));
  /* Long and short texts in turn, a known answer among them every time. */
  for (i = 0, total = 0; i < n_lengths; ++i) {
    /* total, set back to 0 by the loop, is now the offset of the next item in the pool. The length
       0 gets a NULL pointer, which is allowed with size 0. Items of the table stand at even
       places, the known answer at odd ones. */
    items[n].data = lengths[i] ? pool + total : NULL;
    items[n++].size = lengths[i];
    total += lengths[i];
    items[n].data = hello->input;
    items[n++].size = hello->input_size;
  }
  CHECK(enkripsi_text_encrypt_many(c, items, n, outs, NULL) == ENKRIPSI_TEXT_OK, "ragged");
  for (k = 0; k < n; ++k) {
    CHECK(outs[k].data != NULL && ((char*)outs[k].data)[outs[k].size] == '\0', "item %zu", k);
    /* Every item must come out as it does alone, so neither the length of its neighbours nor its
       place in the batch may affect it. For the pool's items, which have no known answer, this is
       the check of the text itself. */
    CHECK(enkripsi_text_encrypt_alloc(c, items[k].data, items[k].size, &one, NULL) ==
                  ENKRIPSI_TEXT_OK &&
              one.size == outs[k].size && memcmp(one.data, outs[k].data, one.size) == 0,
          "item %zu of %zu bytes differs from its text alone", k, items[k].size);
    enkripsi_text_buffer_free(&one);
    if (k % 2 == 1) {
      CHECK(outs[k].size == hello->output_size &&
                memcmp(outs[k].data, hello->output, hello->output_size) == 0,
            "the known answer at %zu", k);
    }
    /* The texts are not copied: they point into outs, which therefore stays allocated until the
       end of this test. */
    texts[k].data = outs[k].data;
    texts[k].size = outs[k].size;
  }
  CHECK(enkripsi_text_decrypt_many(c, texts, n, back, NULL) == ENKRIPSI_TEXT_OK, "ragged back");
  for (k = 0; k < n; ++k) {
    /* The size test comes first because the empty item has a NULL pointer, which memcmp must not
       be given. */
    CHECK(back[k].size == items[k].size &&
              (items[k].size == 0 || memcmp(back[k].data, items[k].data, items[k].size) == 0),
          "item %zu of %zu bytes does not decrypt to its bytes", k, items[k].size);
  }
  enkripsi_text_buffers_free(back, n);

  /* No items: nothing to point at. */
  CHECK(enkripsi_text_encrypt_many(c, NULL, 0, NULL, &error) == ENKRIPSI_TEXT_OK, "0 items");
  CHECK(enkripsi_text_decrypt_many(c, NULL, 0, NULL, &error) == ENKRIPSI_TEXT_OK, "0 items");

  /* A bad item at every place k: nothing handed out, the item named. */
  for (k = 0; k < 5; ++k) {
    /* Five items with the bad one at each place in turn, so good items come before it, after it,
       or on both sides. Results already made for earlier items must not be handed out either. */
    enkripsi_text_span bad[5];
    enkripsi_text_buffer got[5];
    for (i = 0; i < 5; ++i) {
      bad[i] = texts[1];
      got[i].data = &got[i]; /* anything but NULL, to see it emptied */
      got[i].size = 99;
    }
    /* Three characters cannot be Base64 with padding, whose length is a multiple of 4. The other
       four texts are valid, so error.index can only mean this one. */
    bad[k].data = "Zg=";
    bad[k].size = 3;
    CHECK(enkripsi_text_decrypt_many(c, bad, 5, got, &error) == ENKRIPSI_TEXT_NOT_BASE64 &&
              error.status == ENKRIPSI_TEXT_NOT_BASE64 && error.index == k,
          "not Base64 at %zu: index %zu", k, error.index);
    for (i = 0; i < 5; ++i) CHECK(got[i].data == NULL && got[i].size == 0, "out %zu", i);
    /* items[0] is the item with NULL and size 0, which is good. For k above 0 it stays in the
       batch and must not be named: NULL is refused only together with a size above 0. */
    for (i = 0; i < 5; ++i) bad[i] = items[i];
    bad[k].data = NULL;
    bad[k].size = 5;
    /* The call before emptied these, so they are given a value again; otherwise the check for NULL
       would hold without the call doing anything. */
    for (i = 0; i < 5; ++i) got[i].data = &got[i];
    CHECK(enkripsi_text_encrypt_many(c, bad, 5, got, &error) == ENKRIPSI_TEXT_INVALID_ARGUMENT &&
              error.index == k,
          "NULL item at %zu: index %zu", k, error.index);
    for (i = 0; i < 5; ++i) CHECK(got[i].data == NULL && got[i].size == 0, "out %zu", i);
    for (i = 0; i < 5; ++i) bad[i] = texts[i];
    bad[k].data = NULL;
    /* Size 4 is a proper length for Base64, so the NULL pointer is the one thing wrong with this
       text. */
    bad[k].size = 4;
    for (i = 0; i < 5; ++i) got[i].data = &got[i];
    CHECK(enkripsi_text_decrypt_many(c, bad, 5, got, &error) == ENKRIPSI_TEXT_INVALID_ARGUMENT &&
              error.index == k,
          "NULL text at %zu: index %zu", k, error.index);
    for (i = 0; i < 5; ++i) CHECK(got[i].data == NULL && got[i].size == 0, "out %zu", i);
  }
  /* An empty item is the empty text both ways, allocated all the same. */
  {
    enkripsi_text_span empty[3] = {{NULL, 0}, {"", 0}, {NULL, 0}};
    enkripsi_text_buffer got[3];
    /* The middle item is replaced by the known answer, so the batch is empty, text, empty: the
       items without bytes must not move the results. */
    empty[1].data = hello->input;
    empty[1].size = hello->input_size;
    CHECK(enkripsi_text_encrypt_many(c, empty, 3, got, NULL) == ENKRIPSI_TEXT_OK, "empty items");
    /* An empty result can be told from a failed one by its pointer: it has a block of its own,
       holding just the NUL. */
    CHECK(got[0].data && got[0].size == 0 && ((char*)got[0].data)[0] == '\0', "empty item 0");
    CHECK(got[2].data && got[2].size == 0, "empty item 2");
    CHECK(got[1].size == hello->output_size, "the item between");
    enkripsi_text_buffers_free(got, 3);
    /* A batch of one, so only got[0] is filled and only one buffer is released below. */
    CHECK(enkripsi_text_decrypt_many(c, empty, 1, got, NULL) == ENKRIPSI_TEXT_OK && got[0].data &&
              got[0].size == 0,
          "the empty text decrypted");
    enkripsi_text_buffers_free(got, 1);
  }
  /* count above 0 needs its arrays (and empties outs all the same). */
  CHECK(enkripsi_text_encrypt_many(c, NULL, 1, back, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT &&
            back[0].data == NULL,
        "items NULL");
  /* With nowhere to put the results, the call is refused before there could be anything to
     release. */
  CHECK(enkripsi_text_encrypt_many(c, items, 1, NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "outs NULL");
  CHECK(enkripsi_text_decrypt_many(NULL, texts, 1, back, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "cipher NULL");
  /* Released this late because texts points into these buffers and was still passed to the call
     just above. */
  enkripsi_text_buffers_free(outs, n);
  /* A NULL array is accepted whatever the count says. */
  enkripsi_text_buffers_free(NULL, 3);
  free(pool);
  enkripsi_text_cipher_free(c);
}

/* ---- Batches into one buffer ----------------------------------------------------------- */

/* Every known answer of one key text, an empty item after each, into one buffer and back. */
static void test_batches_into(void) {
  /* Two items for each record, the known answer and an empty one, with at most 64 records. */
  enum { N = 2 * 64 };
  const Record* first = find_record("example", 7, "Hello, enkripsi");
  enkripsi_text_cipher* c = cipher_for("example", 7);
  enkripsi_text_span items[N], texts[N];
  /* ends[k] is the offset just behind result k in the shared buffer, so result k starts at ends[k
     - 1], or at 0 for k = 0. want and plain add up the sizes of the texts and of the inputs; the
     calls must arrive at the same totals. */
  size_t ends[N], back_ends[N], want = 0, plain = 0, size = 0, i, k, n = 0;
  const Record* of[N];
  enkripsi_text_error error;
  char* out;
  unsigned char* back;

  /* An entry of NULL in of marks an empty item, which has no record to be compared with. */
  for (i = 0; i < record_count; ++i) {
    if (!same_key(&records[i], first)) continue;
    of[n] = &records[i];
    items[n].data = records[i].input;
    items[n++].size = records[i].input_size;
    of[n] = NULL;
    items[n].data = NULL;
    items[n++].size = 0;
    want += records[i].output_size;
    plain += records[i].input_size;
  }
  /* Three records at least: the changes to texts[3] and items[2] further down need those places to
     be filled. */
  CHECK(n >= 6, "only %zu known answers of the key text", n / 2);
  /* The size asked for, then a buffer one byte short: nothing written either time. */
  CHECK(enkripsi_text_encrypt_many_into(c, items, n, NULL, 0, ends, &size, &error) ==
                ENKRIPSI_TEXT_BUFFER_TOO_SMALL &&
            size == want,
        "size asked: %zu, want %zu", size, want);
  /* One byte more than the texts need, to see that the byte behind them stays as it was. */
  out = (char*)xmalloc(want + 1);
  memset(out, '#', want + 1);
  /* A value put there to be recognised: a failed call must leave the ends alone as well as the
     buffer. */
  for (k = 0; k < n; ++k) ends[k] = 7777;
  /* The lack of room concerns the batch as a whole, so no item is named, and size tells how much
     the whole batch needs. */
  CHECK(enkripsi_text_encrypt_many_into(c, items, n, out, want - 1, ends, &size, &error) ==
                ENKRIPSI_TEXT_BUFFER_TOO_SMALL &&
            error.index == ENKRIPSI_TEXT_NO_INDEX && size == want,
        "one byte short");
  for (k = 0; k < n; ++k) CHECK(ends[k] == 7777, "end %zu written on failure", k);
  for (k = 0; k <= want; ++k) CHECK(out[k] == '#', "byte %zu written on failure", k);
  /* Room to spare: the results end to end, each the known answer, the byte after untouched. */
  CHECK(enkripsi_text_encrypt_many_into(c, items, n, out, want + 1, ends, &size, &error) ==
                ENKRIPSI_TEXT_OK &&
            size == want && ends[n - 1] == want && out[want] == '#',
        "into one buffer: %d %s", error.status, error.message);
  /* If the 15-byte input came first, ends would begin 20, 20: its text is at 0 to 19, and the
     empty item after it ends where it starts. */
  for (k = 0; k < n; ++k) {
    const size_t from = k ? ends[k - 1] : 0;
    if (of[k]) {
      CHECK(ends[k] - from == of[k]->output_size &&
                memcmp(out + from, of[k]->output, of[k]->output_size) == 0,
            "item %zu of %zu bytes is not its known answer", k, of[k]->input_size);
    } else {
      CHECK(ends[k] == from, "empty item %zu gives %zu characters", k, ends[k] - from);
    }
    /* These texts lie inside out, so out has to stay as it is until they have been decrypted. */
    texts[k].data = out + from;
    texts[k].size = ends[k] - from;
  }
  /* And back, into a buffer of exactly the size. */
  back = (unsigned char*)xmalloc(plain);
  /* The capacity is exact, so the decrypted bytes are packed end to end as well, with no
     terminator between them or behind the last. */
  CHECK(enkripsi_text_decrypt_many_into(c, texts, n, back, plain, back_ends, &size, &error) ==
                ENKRIPSI_TEXT_OK &&
            size == plain,
        "back: %d %s", error.status, error.message);
  for (k = 0; k < n; ++k) {
    const size_t from = k ? back_ends[k - 1] : 0;
    CHECK(back_ends[k] - from == items[k].size &&
              (items[k].size == 0 || memcmp(back + from, items[k].data, items[k].size) == 0),
          "text %zu does not decrypt to its bytes", k);
  }
  /* A text that is not Base64 at its place, named before any size is told. */
  texts[3].data = "Zg=";
  /* Place 3 held an empty text. The good texts around it must not be written, although the buffer
     has room for them. */
  texts[3].size = 3;
  memset(back, '#', plain);
  size = 12345;
  CHECK(enkripsi_text_decrypt_many_into(c, texts, n, back, plain, back_ends, &size, &error) ==
                ENKRIPSI_TEXT_NOT_BASE64 &&
            error.index == 3 && size == 12345,
        "not Base64: index %zu", error.index);
  for (k = 0; k < plain; ++k) CHECK(back[k] == '#', "byte %zu written on failure", k);
  /* The arguments. */
  items[2].data = NULL;
  /* This overwrites the second known answer in items. The argument checks that follow with a count
     of 1 use items[0], which is still whole. */
  items[2].size = 1;
  CHECK(enkripsi_text_encrypt_many_into(c, items, n, out, want, ends, &size, &error) ==
                ENKRIPSI_TEXT_INVALID_ARGUMENT &&
            error.index == 2,
        "NULL item: index %zu", error.index);
  /* With no items, the buffer and the ends may both be NULL, but size is still set, to 0. */
  CHECK(enkripsi_text_encrypt_many_into(c, NULL, 0, NULL, 0, NULL, &size, &error) ==
                ENKRIPSI_TEXT_OK &&
            size == 0,
        "no items");
  CHECK(enkripsi_text_decrypt_many_into(c, NULL, 0, NULL, 0, NULL, &size, &error) ==
                ENKRIPSI_TEXT_OK &&
            size == 0,
        "no texts");
  {
    /* Only empty items: nothing to write, and no buffer needed. */
    const enkripsi_text_span empty[2] = {{NULL, 0}, {"", 0}};
    /* Needing no room, this succeeds with no buffer at all, where a batch with something to write
       is told that its buffer is too small. The ends are still filled in. */
    CHECK(enkripsi_text_encrypt_many_into(c, empty, 2, NULL, 0, ends, &size, &error) ==
                  ENKRIPSI_TEXT_OK &&
              size == 0 && ends[0] == 0 && ends[1] == 0,
          "empty items");
  }
  CHECK(enkripsi_text_encrypt_many_into(c, items, 1, out, want, NULL, &size, &error) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "ends NULL");
  CHECK(enkripsi_text_encrypt_many_into(c, items, 1, out, want, ends, NULL, &error) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "out_size NULL");
  /* A NULL buffer asks for the size only when its capacity is 0; with a capacity of 5 it is a
     mistake of the caller. */
  CHECK(enkripsi_text_encrypt_many_into(c, items, 1, NULL, 5, ends, &size, &error) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "out NULL with a capacity");
  CHECK(enkripsi_text_decrypt_many_into(NULL, texts, 1, back, plain, ends, &size, &error) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "cipher NULL");
  {
    /* Sizes that add up past SIZE_MAX are refused, not wrapped (nothing is read of them). */
    const enkripsi_text_span huge[2] = {{"x", (size_t)-1 / 4 * 3 - 2},
                                        {"x", (size_t)-1 / 4 * 3 - 2}};
    /* Each size fits alone: with a 64-bit size_t it is 3 * 2^62 - 5 bytes, whose text has 2^64 - 4
       characters. Adding the second passes SIZE_MAX, hence index 1. There is one character behind
       each pointer, so the refusal has to come from the sizes. */
    CHECK(enkripsi_text_encrypt_many_into(c, huge, 2, NULL, 0, ends, &size, &error) ==
                  ENKRIPSI_TEXT_INVALID_ARGUMENT &&
              error.index == 1,
          "sizes past SIZE_MAX: %d at %zu", error.status, error.index);
  }
  free(back);
  free(out);
  enkripsi_text_cipher_free(c);
}

/* ---- Texts that are not canonical Base64 ------------------------------------------------ */

static void test_not_base64(void) {
  /* The size is given apart because one text holds a NUL. Some fail by their length. Others have a
     length divisible by 4 and fail by content: padding before the end ("Zg==Zg==", "Zg=a"), too
     much of it ("Z==="), the characters '-' and '_' of the URL alphabet, blanks, or bytes outside
     ASCII. */
  static const struct {
    const char* text;
    size_t size;
  } bad[] = {
      {"A", 1},         {"AB", 2},
      {"ABC", 3},       {"Zg=", 3},
      {"Zg===", 5},     {"Z===", 4},
      {"====", 4},      {"Zg==Zg==", 8},
      {"Zm9v\n", 5},    {"Zm9v\r\n", 6},
      {" Zm9v", 5},     {"Zm9v ", 5},
      {"Zm-v", 4},      {"Zm_v", 4},
      {"Zg=a", 4},      {"=Zg=", 4},
      {"Zm9v\0AAA", 8}, {"Zm9vYmFy\tAAA", 12},
      {"Zm9v!AAA", 8},  {"\xC3\xA9\xC3\xA9", 4},
  };
  enkripsi_text_cipher* c = cipher_for("example", 7);
  size_t i;
  for (i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
    unsigned char out[32];
    /* A value to be recognised: with a bad text, no size is told. */
    size_t size = 777;
    enkripsi_text_error error;
    /* Starts out filled, with a pointer that is not from the library, so that the check below
       shows the failed call emptying it without freeing what was there. */
    enkripsi_text_buffer buffer = {&error, 5};
    memset(out, 0xA5, sizeof out);
    CHECK(enkripsi_text_decrypt(c, bad[i].text, bad[i].size, out, sizeof out, &size, &error) ==
                  ENKRIPSI_TEXT_NOT_BASE64 &&
              error.status == ENKRIPSI_TEXT_NOT_BASE64 && error.index == ENKRIPSI_TEXT_NO_INDEX &&
              error.message[0] != '\0',
          "case %zu", i);
    CHECK(size == 777 && out[0] == 0xA5 && out[31] == 0xA5, "case %zu: something was written", i);
    CHECK(enkripsi_text_decrypt_alloc(c, bad[i].text, bad[i].size, &buffer, NULL) ==
                  ENKRIPSI_TEXT_NOT_BASE64 &&
              buffer.data == NULL && buffer.size == 0,
          "case %zu", i);
    /* For a bad text the size is 3 bytes for every full group of 4 characters, with nothing taken
       off for padding: "ABC" gives 0, "Zg===" 3 and "Zg==Zg==" 6. Only well-formed padding lowers
       it, as test_arguments shows with "Yw==", which gives 1. */
    CHECK(enkripsi_text_decrypted_size(bad[i].text, bad[i].size) == 3 * (bad[i].size / 4),
          "case %zu", i);
  }
  enkripsi_text_cipher_free(c);
}

/* ---- NULL and size rules, the statuses, the sizes, the version -------------------------- */

static void test_arguments(const char* version) {
  /* The failing call below has to set this to NULL itself. The address is not a cipher and is not
     used as one; the handle for the rest of the test is made a few lines further on. */
  enkripsi_text_cipher* c = (enkripsi_text_cipher*)&failures; /* anything but NULL */
  enkripsi_text_buffer buffer = {NULL, 0};
  enkripsi_text_error error;
  /* "A" under the empty key text, to compare with what the NULL key text gives. */
  const Record* empty_key = find_record("", 0, "A");
  char out[16];
  size_t size = 0;
  /* Neither 0 nor 1, so an answer that was not written would show. */
  int matches = 7, code;
  /* The nine statuses, from 0 to 8. A new status belongs here, in the check of the fixed values,
     and in the check below that takes 9 as the first unknown one. */
  static const int codes[] = {
      ENKRIPSI_TEXT_OK,           ENKRIPSI_TEXT_INVALID_ARGUMENT, ENKRIPSI_TEXT_NOT_BASE64,
      ENKRIPSI_TEXT_KEY_MISMATCH, ENKRIPSI_TEXT_BUFFER_TOO_SMALL, ENKRIPSI_TEXT_NO_KEY_TEXT,
      ENKRIPSI_TEXT_KEY_UNUSABLE, ENKRIPSI_TEXT_NO_MEMORY,        ENKRIPSI_TEXT_FAILED};
  size_t i, j;

  /* NULL with size 0 is the empty key text; with a size above 0 it is refused. */
  CHECK(enkripsi_text_cipher_new(NULL, 1, &c, &error) == ENKRIPSI_TEXT_INVALID_ARGUMENT && !c &&
            error.status == ENKRIPSI_TEXT_INVALID_ARGUMENT && error.message[0],
        "NULL key text of size 1");
  CHECK(enkripsi_text_cipher_new("x", 1, NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT, "out NULL");
  /* The handle made here is used by the rest of the test and freed at its end. */
  CHECK(enkripsi_text_cipher_new(NULL, 0, &c, NULL) == ENKRIPSI_TEXT_OK && c, "the empty key");
  CHECK(encrypts_to(c, "A", empty_key->output), "the NULL key text is the empty key text");

  /* Inputs: NULL with 0 is the empty input. */
  CHECK(enkripsi_text_encrypt(c, NULL, 0, out, sizeof out, &size, NULL) == ENKRIPSI_TEXT_OK &&
            size == 0,
        "empty input");
  CHECK(enkripsi_text_decrypt(c, NULL, 0, out, sizeof out, &size, NULL) == ENKRIPSI_TEXT_OK &&
            size == 0,
        "empty text");
  /* The empty text needs no room, so a missing buffer is no obstacle and the status is OK, not
     BUFFER_TOO_SMALL. */
  CHECK(enkripsi_text_encrypt(c, NULL, 0, NULL, 0, &size, NULL) == ENKRIPSI_TEXT_OK && size == 0,
        "empty input, no buffer");
  CHECK(enkripsi_text_encrypt(c, NULL, 1, out, sizeof out, &size, NULL) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "NULL data of size 1");
  CHECK(enkripsi_text_decrypt(c, NULL, 4, out, sizeof out, &size, NULL) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "NULL text of size 4");
  /* NULL with a capacity of 0 would be a question for the size. The capacity of 4 is just what "A"
     needs, so the pointer is the reason for the refusal. */
  CHECK(enkripsi_text_encrypt(c, "A", 1, NULL, 4, &size, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "NULL out with a capacity");
  CHECK(enkripsi_text_decrypt(c, "Yw==", 4, NULL, 4, &size, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "NULL out with a capacity");
  /* The size has to be asked for even where the buffer is large enough, since no terminator would
     show where the text ends. */
  CHECK(enkripsi_text_encrypt(c, "A", 1, out, sizeof out, NULL, NULL) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "out_size NULL");
  CHECK(enkripsi_text_decrypt(c, "Yw==", 4, out, sizeof out, NULL, NULL) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "out_size NULL");
  CHECK(enkripsi_text_encrypt(NULL, "A", 1, out, sizeof out, &size, NULL) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "cipher NULL");
  CHECK(enkripsi_text_decrypt(NULL, "Yw==", 4, out, sizeof out, &size, NULL) ==
            ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "cipher NULL");
  CHECK(enkripsi_text_encrypt_alloc(c, "A", 1, NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "alloc out NULL");
  CHECK(enkripsi_text_decrypt_alloc(c, "Yw==", 4, NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "alloc out NULL");
  /* Not NULL, to see that the buffer is emptied even when the call is refused for its cipher. */
  buffer.data = &error;
  CHECK(
      enkripsi_text_encrypt_alloc(NULL, "A", 1, &buffer, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT &&
          buffer.data == NULL,
      "alloc cipher NULL");
  CHECK(enkripsi_text_encrypt_alloc(c, NULL, 0, &buffer, NULL) == ENKRIPSI_TEXT_OK && buffer.data &&
            buffer.size == 0,
        "alloc of the empty input");
  enkripsi_text_buffer_free(&buffer);
  CHECK(
      enkripsi_text_key_matches(c, "Yw==", 4, "A", 1, NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
      "matches NULL");
  /* matches still holds 7, so the 0 shows that a refused call gives the answer "no" and does not
     leave the variable as it was. */
  CHECK(enkripsi_text_key_matches(c, NULL, 4, "A", 1, &matches, NULL) ==
                ENKRIPSI_TEXT_INVALID_ARGUMENT &&
            matches == 0,
        "stored NULL");
  CHECK(enkripsi_text_key_matches(c, NULL, 0, NULL, 0, &matches, NULL) == ENKRIPSI_TEXT_OK &&
            matches == 1,
        "the empty value is the empty text");
  /* Where decrypting this text would fail, comparing with it does not: the status is OK and the
     answer is no. */
  CHECK(enkripsi_text_key_matches(c, "Yw=", 3, "A", 1, &matches, NULL) == ENKRIPSI_TEXT_OK &&
            matches == 0,
        "a stored text that is not Base64 matches nothing");
  /* "A" and "AB" both give texts of 4 characters, so equal sizes are not enough and the contents
     have to decide. */
  CHECK(enkripsi_text_key_matches(c, empty_key->output, empty_key->output_size, "AB", 2, &matches,
                                  NULL) == ENKRIPSI_TEXT_OK &&
            matches == 0,
        "another value of the same text size");

  /* Sizes: RFC 4648's 4 * ceil(n / 3), and 0 where that cannot be represented. */
  {
    /* Seven bytes take three groups, so 12 characters; 255 bytes are exactly 85 groups, 340
       characters, and one byte more starts another group, 344. */
    static const size_t n[] = {0, 1, 2, 3, 4, 5, 6, 7, 255, 256};
    static const size_t want[] = {0, 4, 4, 4, 8, 8, 8, 12, 340, 344};
    const size_t largest = SIZE_MAX / 4 * 3; /* the largest whose text can be counted */
    for (i = 0; i < sizeof n / sizeof n[0]; ++i)
      CHECK(enkripsi_text_encrypted_size(n[i]) == want[i], "encrypted_size(%zu)", n[i]);
    /* With 64 bits, largest is 3 * (2^62 - 1) bytes, which gives 4 * (2^62 - 1) = 2^64 - 4
       characters. One byte more starts another group and needs 2^64, one past SIZE_MAX, so the
       next check expects 0. */
    CHECK(enkripsi_text_encrypted_size(largest) == SIZE_MAX / 4 * 4, "the largest size");
    CHECK(enkripsi_text_encrypted_size(largest + 1) == 0, "past the largest size");
    CHECK(enkripsi_text_encrypted_size(SIZE_MAX) == 0, "SIZE_MAX");
    /* Without the text the padding cannot be seen, so NULL with size 8 gives the most that two
       groups can hold, 6. With the text, "Yw==" loses 2 of its 3 bytes and "Y2A=" loses 1. */
    CHECK(enkripsi_text_decrypted_size(NULL, 8) == 6 &&
              enkripsi_text_decrypted_size("Yw==", 4) == 1 &&
              enkripsi_text_decrypted_size("Y2A=", 4) == 2 &&
              enkripsi_text_decrypted_size(NULL, 0) == 0,
          "decrypted_size");
    /* A size whose text cannot be counted is refused before any byte is read (data is one
     * byte here on purpose: reading it would be a fault). */
    CHECK(enkripsi_text_encrypt(c, out, SIZE_MAX, out, sizeof out, &size, NULL) ==
              ENKRIPSI_TEXT_INVALID_ARGUMENT,
          "a size too large for its text");
#if SIZE_MAX > 0xFFFFFFFFu
    /* A result larger than any allocation (a text of 2^62 characters): no memory, nothing
     * handed out, nothing read. */
    buffer.data = &error;
    /* SIZE_MAX / 16 * 3 is 3 * 2^60 - 3 bytes here. Their text of 2^62 - 4 characters can still be
       counted, so the argument is accepted and it is the allocation that fails. */
    CHECK(enkripsi_text_encrypt_alloc(c, out, SIZE_MAX / 16 * 3, &buffer, &error) ==
                  ENKRIPSI_TEXT_NO_MEMORY &&
              error.status == ENKRIPSI_TEXT_NO_MEMORY && buffer.data == NULL && buffer.size == 0,
          "no memory: %d", error.status);
#endif
  }

  /* Each status has its own static text; any other value has one too. */
  for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    /* Compared with all the messages before it, so any two statuses with the same text are found. */
    const char* m = enkripsi_text_status_message(codes[i]);
    CHECK(m && m[0] && strcmp(m, "unknown status") != 0, "status %d", codes[i]);
    for (j = 0; j < i; ++j)
      CHECK(strcmp(m, enkripsi_text_status_message(codes[j])) != 0, "statuses %zu, %zu", i, j);
  }
  for (code = -2; code < 0; ++code)
    CHECK(strcmp(enkripsi_text_status_message(code), "unknown status") == 0, "status %d", code);
  /* The first value behind the last status, ENKRIPSI_TEXT_FAILED, which is 8. */
  CHECK(strcmp(enkripsi_text_status_message(9), "unknown status") == 0, "status 9");
  /* The values are the interface's: fixed. */
  CHECK(ENKRIPSI_TEXT_OK == 0 && ENKRIPSI_TEXT_INVALID_ARGUMENT == 1 &&
            ENKRIPSI_TEXT_NOT_BASE64 == 2 && ENKRIPSI_TEXT_KEY_MISMATCH == 3 &&
            ENKRIPSI_TEXT_BUFFER_TOO_SMALL == 4 && ENKRIPSI_TEXT_NO_KEY_TEXT == 5 &&
            ENKRIPSI_TEXT_KEY_UNUSABLE == 6 && ENKRIPSI_TEXT_NO_MEMORY == 7 &&
            ENKRIPSI_TEXT_FAILED == 8,
        "status values");
  CHECK(strcmp(enkripsi_text_version(), version) == 0, "version %s", enkripsi_text_version());
  /* atoi stops at the first character that is not a digit: for a version "1.4.2" it gives 1. */
  CHECK(ENKRIPSI_TEXT_ABI_VERSION == atoi(version), "the header's major version %d",
        ENKRIPSI_TEXT_ABI_VERSION);

  /* The release functions take NULL and empty buffers. */
  enkripsi_text_cipher_free(NULL);
  enkripsi_text_buffer_free(NULL);
  buffer.data = NULL;
  buffer.size = 0;
  enkripsi_text_buffer_free(&buffer);
  enkripsi_text_cipher_free(c);
}

/* ---- Re-keying, with the guard both ways ------------------------------------------------- */

static const char* const kRekeyInputs[] = {"Hello, enkripsi", "A", "AB", "ABC", "ABCD"};
/* Has to equal the number of entries in kRekeyInputs. Each input needs a known answer under each
   key text of kKeys, as find_record ends the program where one is missing. */
#define REKEY_N 5

/* The size is kept because one of the key texts starts with a NUL and strlen would take it for
   empty. */
typedef struct {
  const char* key;
  size_t size;
} KeyText;

/* Other tests refer to these by place: the table in test_key_files by number and thread_body by t
   % 4, so the order and the count of 4 matter. The last literal is split because "\xffe" would be
   read as one longer hexadecimal escape. */
static const KeyText kKeys[] = {{"example", 7},
                                {"Rahasia!", 8},
                                {"", 0},
                                {"\0k\xff"
                                 "ey\r\n",
                                 7}};

/* Puts both forms of the call, with key texts and with cipher handles, behind one list of
   arguments so that test_rekey can run the same checks on each. The handles are gone when this
   returns; the results in outs belong to the caller and are read after that. */
static int rekey(int with_ciphers, const KeyText* from, const KeyText* to,
                 const enkripsi_text_span* stored, const enkripsi_text_span* values, size_t pairs,
                 const enkripsi_text_span* texts, size_t count, enkripsi_text_buffer* outs,
                 enkripsi_text_error* error) {
  int rc;
  if (with_ciphers) {
    enkripsi_text_cipher* a = cipher_for(from->key, from->size);
    enkripsi_text_cipher* b = cipher_for(to->key, to->size);
    rc = enkripsi_text_rekey_many_ciphers(a, b, stored, values, pairs, texts, count, outs, error);
    enkripsi_text_cipher_free(a);
    enkripsi_text_cipher_free(b);
    return rc;
  }
  return enkripsi_text_rekey_many(from->key, from->size, to->key, to->size, stored, values, pairs,
                                  texts, count, outs, error);
}

/* Both forms of the call go from each of the 4 key texts to each of the 4, itself included: 2 * 4
   * 4 = 32 rounds. The known answers give both sides, the texts under the old key text and what
   must come out under the new one. */
static void test_rekey(void) {
  const size_t nkeys = sizeof kKeys / sizeof kKeys[0];
  size_t a, b, i;
  int form;
  for (form = 0; form < 2; ++form) {
    for (a = 0; a < nkeys; ++a) {
      for (b = 0; b < nkeys; ++b) {
        enkripsi_text_span texts[REKEY_N], values[REKEY_N], stored[REKEY_N], again[REKEY_N];
        enkripsi_text_buffer outs[REKEY_N], twice[REKEY_N];
        enkripsi_text_error error;
        const Record* want[REKEY_N];
        for (i = 0; i < REKEY_N; ++i) {
          const Record* r = find_record(kKeys[a].key, kKeys[a].size, kRekeyInputs[i]);
          want[i] = find_record(kKeys[b].key, kKeys[b].size, kRekeyInputs[i]);
          texts[i].data = r->output;
          texts[i].size = r->output_size;
          values[i].data = r->input;
          values[i].size = r->input_size;
          /* A pair is a stored text and the value it is known to stand for. The call uses the
             pairs to check the old key text before it re-keys any text. */
          stored[i] = texts[i];
        }
        /* The guard holds for two known pairs: every text under the new key text. */
        CHECK(rekey(form, &kKeys[a], &kKeys[b], stored, values, 2, texts, REKEY_N, outs, &error) ==
                  ENKRIPSI_TEXT_OK,
              "rekey %zu -> %zu: %s", a, b, error.message);
        for (i = 0; i < REKEY_N; ++i) {
          CHECK(outs[i].size == want[i]->output_size &&
                    memcmp(outs[i].data, want[i]->output, outs[i].size) == 0,
                "rekey %zu -> %zu, text %zu", a, b, i);
          /* Points into outs, which is therefore released only at the end of the round. */
          again[i].data = outs[i].data;
          again[i].size = outs[i].size;
        }
        /* With the same key text on both sides the texts do not change, so a second run would pass
           the guard and there would be no mismatch to see. */
        if (a != b) {
          /* Run again with the pairs' stored texts as they now stand: the old key text no
           * longer matches them, and nothing is re-keyed twice. */
          for (i = 0; i < REKEY_N; ++i) twice[i].data = &error;
          /* The first pair fails already, hence index 0. Here the index counts pairs; for a text
             that is not Base64 it counts the texts. */
          CHECK(rekey(form, &kKeys[a], &kKeys[b], again, values, 2, again, REKEY_N, twice,
                      &error) == ENKRIPSI_TEXT_KEY_MISMATCH &&
                    error.index == 0,
                "second run %zu -> %zu: %d at %zu", a, b, error.status, error.index);
          for (i = 0; i < REKEY_N; ++i) CHECK(twice[i].data == NULL, "second run, out %zu", i);
          /* The guard fails at the one pair of the new key text among good ones. */
          stored[3] = again[3];
          /* Pairs 0 to 2 still hold, so index 3 shows that the guard goes through the pairs given
             and does not stop at the first good one. */
          CHECK(rekey(form, &kKeys[a], &kKeys[b], stored, values, REKEY_N, texts, REKEY_N, twice,
                      &error) == ENKRIPSI_TEXT_KEY_MISMATCH &&
                    error.index == 3,
                "a stale pair %zu -> %zu: at %zu", a, b, error.index);
          stored[3] = texts[3];
        }
        /* twice needs no release: both calls that were given it fail and leave it empty. */
        enkripsi_text_buffers_free(outs, REKEY_N);
      }
    }
  }
  {
    const KeyText* from = &kKeys[0];
    const KeyText* to = &kKeys[1];
    enkripsi_text_span texts[3], values[1], stored[1];
    enkripsi_text_buffer outs[3];
    enkripsi_text_error error;
    const Record* r = find_record(from->key, from->size, "Hello, enkripsi");
    const Record* w = find_record(to->key, to->size, "Hello, enkripsi");
    texts[0].data = texts[2].data = r->output;
    texts[0].size = texts[2].size = r->output_size;
    /* The bad text stands between two good ones, so the results on both sides of it can be seen to
       be withheld. */
    texts[1].data = "Yw=";
    texts[1].size = 3;
    stored[0] = texts[0];
    values[0].data = r->input;
    values[0].size = r->input_size;
    for (form = 0; form < 2; ++form) {
      /* No pair checks nothing: the caller's choice. */
      CHECK(rekey(form, from, to, NULL, NULL, 0, texts, 1, outs, NULL) == ENKRIPSI_TEXT_OK &&
                outs[0].size == w->output_size &&
                memcmp(outs[0].data, w->output, w->output_size) == 0,
            "no guard");
      enkripsi_text_buffers_free(outs, 1);
      /* A text that is not Base64, after the guard held: named, nothing handed out. */
      CHECK(rekey(form, from, to, stored, values, 1, texts, 3, outs, &error) ==
                    ENKRIPSI_TEXT_NOT_BASE64 &&
                error.index == 1 && outs[0].data == NULL && outs[2].data == NULL,
            "not Base64 at 1: %d at %zu", error.status, error.index);
      /* The guard comes first: the wrong old key text fails it whatever the texts are. */
      CHECK(rekey(form, to, from, stored, values, 1, texts, 3, outs, &error) ==
                    ENKRIPSI_TEXT_KEY_MISMATCH &&
                error.index == 0,
            "the wrong old key text: %d", error.status);
      /* A count of pairs above 0 needs both arrays. */
      CHECK(rekey(form, from, to, stored, NULL, 1, texts, 1, outs, NULL) ==
                ENKRIPSI_TEXT_INVALID_ARGUMENT,
            "pairs without values");
      CHECK(rekey(form, from, to, NULL, NULL, 0, NULL, 0, NULL, NULL) == ENKRIPSI_TEXT_OK,
            "nothing to re-key");
    }
    {
      /* One handle as both keys: each text stays as it is. */
      enkripsi_text_cipher* c = cipher_for(from->key, from->size);
      /* Decrypting and encrypting again under one key text brings back the same characters. The
         handle is passed twice but remains one object, freed once below. */
      CHECK(enkripsi_text_rekey_many_ciphers(c, c, stored, values, 1, texts, 1, outs, NULL) ==
                    ENKRIPSI_TEXT_OK &&
                outs[0].size == r->output_size &&
                memcmp(outs[0].data, r->output, r->output_size) == 0,
            "one handle both ways");
      enkripsi_text_buffers_free(outs, 1);
      CHECK(enkripsi_text_rekey_many_ciphers(NULL, c, NULL, NULL, 0, texts, 1, outs, NULL) ==
                ENKRIPSI_TEXT_INVALID_ARGUMENT,
            "old cipher NULL");
      enkripsi_text_cipher_free(c);
    }
  }
}

/* ---- Key files -------------------------------------------------------------------------- */

static void write_file(const char* path, const void* bytes, size_t size, mode_t mode) {
  /* chmod sets the mode at the end because the one given to open is reduced by the umask and
     counts only for a new file. The tests of the access rules need the exact bits. */
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, bytes, size) != (ssize_t)size || close(fd) != 0 ||
      chmod(path, mode) != 0) {
    fprintf(stderr, "cannot write %s: %s\n", path, strerror(errno));
    exit(2);
  }
}

/* Takes the number of following bytes from the first byte of a character, 1 for 0xC3, and wants
   each of them to have the form 10xxxxxx. It looks at this shape only and not at the values of the
   characters. */
static int valid_utf8(const char* s) {
  const unsigned char* p = (const unsigned char*)s;
  while (*p) {
    int n = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : 3;
    ++p;
    while (n-- > 0) {
      /* The terminating NUL fails this test too, so a text cut in the middle of a character is
         found and the loop does not run past its end. */
      if ((*p & 0xC0) != 0x80) return 0;
      ++p;
    }
  }
  return 1;
}

static void test_key_files(const char* scratch) {
  static const struct {
    /* The bytes in the file, how many there are, and which key text must come out of them. One LF
       or CRLF at the end is dropped and no more: the 9 bytes ending in CR LF CR LF give the 7-byte
       key text, and so do the 8 ending in CR LF LF. A file of one line end is the empty key text. */
    const char* content;
    size_t size;
    size_t key; /* in kKeys */
  } trimmed[] = {
      {"example", 7, 0},
      {"example\n", 8, 0},
      {"example\r\n", 9, 0},
      {"Rahasia!\n", 9, 1},
      {"", 0, 2},
      {"\n", 1, 2},
      /* one line end only: the key text's own CRLF stays */
      {"\0k\xff"
       "ey\r\n\r\n",
       9, 3},
      {"\0k\xff"
       "ey\r\n\n",
       8, 3},
  };
  /* Each mode gives the group or others at least one bit, and some give just one: 0710 lets the
     group execute, 0602 lets others write. Any such bit is enough for a refusal, not just the
     right to read. */
  static const mode_t refused[] = {0644, 0640, 0604, 0660, 0606, 0700 | 0010, 0602};
  static const mode_t accepted[] = {0600, 0400, 0700};
  char path[4096], other[4096];
  enkripsi_text_cipher* c = NULL;
  enkripsi_text_error error;
  size_t i;
  unsigned flags;

  snprintf(path, sizeof path, "%s/key.txt", scratch);
  for (i = 0; i < sizeof trimmed / sizeof trimmed[0]; ++i) {
    const Record* want = find_record(kKeys[trimmed[i].key].key, kKeys[trimmed[i].key].size, "A");
    write_file(path, trimmed[i].content, trimmed[i].size, 0600);
    /* Runs without and with the flag. Counting up by one gives exactly these two because the
       flag's value is 1; the value 2 is tested as unknown further down. */
    for (flags = 0; flags <= ENKRIPSI_TEXT_PRIVATE_FILE; ++flags) {
      CHECK(enkripsi_text_cipher_from_file(path, flags, &c, &error) == ENKRIPSI_TEXT_OK,
            "key file %zu, flags %u: %s", i, flags, error.message);
      CHECK(c && encrypts_to(c, "A", want->output), "key file %zu, flags %u", i, flags);
      enkripsi_text_cipher_free(c);
    }
  }

  /* Other accounts' access is refused with the flag only; the message names the file and the
   * mode, never the key text. */
  for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
    char mode[8];
    /* The key text is one that appears nowhere else, so finding a part of it in the message can
       only mean that the file's content got into it. */
    write_file(path, "S3cr3t-K3y-Text\n", 16, refused[i]);
    c = (enkripsi_text_cipher*)&error;
    CHECK(enkripsi_text_cipher_from_file(path, ENKRIPSI_TEXT_PRIVATE_FILE, &c, &error) ==
                  ENKRIPSI_TEXT_KEY_UNUSABLE &&
              c == NULL,
          "mode %04o", (unsigned)refused[i]);
    /* Four octal digits, as in 0644, the form in which the message is expected to give the mode. */
    snprintf(mode, sizeof mode, "%04o", (unsigned)refused[i]);
    CHECK(strstr(error.message, path) && strstr(error.message, mode) &&
              !strstr(error.message, "S3cr3t"),
          "mode %04o: %s", (unsigned)refused[i], error.message);
    CHECK(enkripsi_text_cipher_from_file(path, 0, &c, NULL) == ENKRIPSI_TEXT_OK,
          "mode %04o without the flag", (unsigned)refused[i]);
    enkripsi_text_cipher_free(c);
  }
  for (i = 0; i < sizeof accepted / sizeof accepted[0]; ++i) {
    write_file(path, "example\n", 8, accepted[i]);
    CHECK(enkripsi_text_cipher_from_file(path, ENKRIPSI_TEXT_PRIVATE_FILE, &c, &error) ==
              ENKRIPSI_TEXT_OK,
          "mode %04o: %s", (unsigned)accepted[i], error.message);
    enkripsi_text_cipher_free(c);
  }
  /* The file is used again below, where its mode is taken away and put back. */
  chmod(path, 0600);

  for (flags = 0; flags <= ENKRIPSI_TEXT_PRIVATE_FILE; ++flags) {
    /* Missing: the file and the system's reason. */
    snprintf(other, sizeof other, "%s/missing.key", scratch);
    CHECK(enkripsi_text_cipher_from_file(other, flags, &c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE,
          "missing, flags %u", flags);
    /* The system's own words are looked for, taken from strerror so that the check holds in any
       locale. */
    CHECK(strstr(error.message, other) && strstr(error.message, strerror(ENOENT)),
          "missing, flags %u: %s", flags, error.message);
    /* A folder, a FIFO (refused at once, never waited for), and a file over 64 KiB. */
    CHECK(
        enkripsi_text_cipher_from_file(scratch, flags, &c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE &&
            strstr(error.message, scratch),
        "a folder, flags %u: %s", flags, error.message);
    /* Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
       here, so a call that waited would hang the test. */
    snprintf(other, sizeof other, "%s/fifo", scratch);
    /* mkfifo fails if the name exists, and the first round leaves its FIFO behind for the second. */
    unlink(other);
    /* Where the file system has no FIFOs the check is left out. */
    if (mkfifo(other, 0600) == 0) {
      CHECK(
          enkripsi_text_cipher_from_file(other, flags, &c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE &&
              strstr(error.message, other),
          "a FIFO, flags %u: %s", flags, error.message);
    }
    CHECK(enkripsi_text_cipher_from_file(NULL, flags, &c, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
          "path NULL");
  }
  {
    /* One block for both files: 65536 bytes are still accepted and 65537 are not, so the limit
       itself is allowed. */
    char* big = (char*)xmalloc(65537);
    memset(big, 'k', 65537);
    snprintf(other, sizeof other, "%s/big.key", scratch);
    write_file(other, big, 65536, 0600);
    CHECK(enkripsi_text_cipher_from_file(other, ENKRIPSI_TEXT_PRIVATE_FILE, &c, &error) ==
              ENKRIPSI_TEXT_OK,
          "64 KiB: %s", error.message);
    enkripsi_text_cipher_free(c);
    write_file(other, big, 65537, 0600);
    for (flags = 0; flags <= ENKRIPSI_TEXT_PRIVATE_FILE; ++flags) {
      CHECK(
          enkripsi_text_cipher_from_file(other, flags, &c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE &&
              strstr(error.message, other),
          "64 KiB and a byte, flags %u: %s", flags, error.message);
    }
    free(big);
  }
  if (geteuid() != 0) { /* root reads any file */
    chmod(path, 0);
    /* The reason must be the system's for a denied access, so a missing file and an unreadable one
       can be told apart by the message. */
    CHECK(enkripsi_text_cipher_from_file(path, 0, &c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE &&
              strstr(error.message, strerror(EACCES)),
          "unreadable: %s", error.message);
    chmod(path, 0600);
  }
  CHECK(enkripsi_text_cipher_from_file(path, 2, &c, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "an unknown flag");
  CHECK(enkripsi_text_cipher_from_file(path, 0, NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "out NULL");

  /* A message longer than the record is cut at a character's boundary, NUL-terminated within
   * the record: a path of two-byte characters, cut at either byte of one. */
  {
    /* The guard bytes lie behind the record in the same structure, so a message written too far
       changes them and is noticed. */
    struct {
      enkripsi_text_error error;
      unsigned char guard[16];
    } framed;
    size_t pad, g;
    for (pad = 0; pad < 2; ++pad) {
      /* The added "x" moves the two-byte characters by one byte. Wherever the message has to be
         cut, that place falls inside a character in one of the two rounds and between two in the
         other. */
      size_t n = (size_t)snprintf(other, sizeof other, "%s/%s", scratch, pad ? "x" : "");
      const char* end;
      /* Two bytes at a time, so the path ends up 600 or 601 bytes long, with no character cut in
         the path itself. */
      while (n < 600) {
        memcpy(other + n, "\xC3\xA9", 2);
        n += 2;
      }
      other[n] = '\0';
      memset(&framed, 0x5A, sizeof framed);
      CHECK(
          enkripsi_text_cipher_from_file(other, 0, &c, &framed.error) == ENKRIPSI_TEXT_KEY_UNUSABLE,
          "a long name");
      for (g = 0; g < sizeof framed.guard; ++g)
        CHECK(framed.guard[g] == 0x5A, "a long name, pad %zu: written past the record", pad);
      /* memchr is kept to the size of the field; strlen would run on if the NUL were missing. */
      end = (const char*)memchr(framed.error.message, '\0', sizeof framed.error.message);
      /* More than 200 bytes shows that the long name was kept as far as it fits and not left out. */
      CHECK(end && end - framed.error.message > 200 && valid_utf8(framed.error.message),
            "a long name, pad %zu", pad);
    }
  }
}

/* ---- The usual sources ------------------------------------------------------------------ */

static void test_settings(const char* scratch, const char* system_ini) {
  /* The environment belongs to the whole process and changing it while other threads read it is
     undefined, so main runs this before test_threads. */
  char path[4096];
  enkripsi_text_cipher* c = NULL;
  enkripsi_text_error error;
  const Record* example = find_record("example", 7, "A");
  const Record* rahasia = find_record("Rahasia!", 8, "A");
  const Record* empty = find_record("", 0, "A");
  struct stat st;

  setenv("ENKRIPSI_KEY_TEXT", "example", 1);
  /* A file that cannot be read: had the call looked at it, it would have failed, so OK shows that
     the key text alone was used. */
  setenv("ENKRIPSI_KEY_FILE", "/nonexistent", 1); /* the first source set counts */
  CHECK(enkripsi_text_cipher_from_settings(&c, &error) == ENKRIPSI_TEXT_OK, "%s", error.message);
  CHECK(c && encrypts_to(c, "A", example->output), "ENKRIPSI_KEY_TEXT");
  enkripsi_text_cipher_free(c);
  /* Read at each call: a change counts at the next. */
  setenv("ENKRIPSI_KEY_TEXT", "", 1);
  CHECK(enkripsi_text_cipher_from_settings(&c, &error) == ENKRIPSI_TEXT_OK, "%s", error.message);
  /* A variable that is set to nothing is still a source. Going on to the next one would have met
     the unreadable key file. */
  CHECK(c && encrypts_to(c, "A", empty->output), "set but empty: the empty key text");
  enkripsi_text_cipher_free(c);

  unsetenv("ENKRIPSI_KEY_TEXT");
  snprintf(path, sizeof path, "%s/settings.key", scratch);
  /* Ten bytes with the line end; the known answer is that of the 8-byte key text, so the rule of
     one line end dropped holds for this source too. */
  write_file(path, "Rahasia!\r\n", 10, 0600);
  setenv("ENKRIPSI_KEY_FILE", path, 1);
  CHECK(enkripsi_text_cipher_from_settings(&c, &error) == ENKRIPSI_TEXT_OK, "%s", error.message);
  CHECK(c && encrypts_to(c, "A", rahasia->output), "ENKRIPSI_KEY_FILE");
  enkripsi_text_cipher_free(c);
  unlink(path);
  /* c still holds the address of the handle freed above, so NULL shows that the failed call
     cleared it. The message has to name the variable as well as the file, as the path came from
     the environment. */
  CHECK(enkripsi_text_cipher_from_settings(&c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE && !c &&
            strstr(error.message, path) && strstr(error.message, "ENKRIPSI_KEY_FILE"),
        "a missing key file: %s", error.message);
  setenv("ENKRIPSI_KEY_FILE", "", 1);
  /* Unlike an empty key text, an empty file name is an error: it does not count as unset, and no
     later source is tried. */
  CHECK(enkripsi_text_cipher_from_settings(&c, &error) == ENKRIPSI_TEXT_KEY_UNUSABLE &&
            strstr(error.message, "ENKRIPSI_KEY_FILE"),
        "ENKRIPSI_KEY_FILE empty: %s", error.message);
  unsetenv("ENKRIPSI_KEY_FILE");
  if (stat(system_ini, &st) == 0) {
    /* With that file there the call would find a key text, so the case of no source cannot be
       produced on this machine. */
    printf("skipped: no key text at all (%s is there)\n", system_ini);
  } else {
    c = (enkripsi_text_cipher*)&error;
    /* 27 is the length of the text up to and including the blank after the colon; what follows it
       is left open. */
    CHECK(enkripsi_text_cipher_from_settings(&c, &error) == ENKRIPSI_TEXT_NO_KEY_TEXT && !c &&
              strncmp(error.message, "KeyText is not configured: ", 27) == 0,
          "nothing set: %d %s", error.status, error.message);
  }
  CHECK(enkripsi_text_cipher_from_settings(NULL, NULL) == ENKRIPSI_TEXT_INVALID_ARGUMENT,
        "out NULL");
}

/* ---- Threads, each with handles of its own ---------------------------------------------- */

#define THREADS 8

/* Encrypts the same five inputs 200 times with its own handle and returns the number of wrong
   results in place of a pointer. The records are shared, but the threads only read them. */
static void* thread_body(void* arg) {
  size_t t = (size_t)arg, round, i;
  /* Eight threads on four key texts, so threads t and t + 4 work with the same key text on
     separate handles, while the others use different ones. */
  const KeyText* key = &kKeys[t % 4];
  long bad = 0;
  enkripsi_text_cipher* c = cipher_for(key->key, key->size);
  for (round = 0; round < 200; ++round) {
    enkripsi_text_span items[REKEY_N];
    enkripsi_text_buffer outs[REKEY_N];
    const Record* want[REKEY_N];
    for (i = 0; i < REKEY_N; ++i) {
      want[i] = find_record(key->key, key->size, kRekeyInputs[i]);
      items[i].data = want[i]->input;
      items[i].size = want[i]->input_size;
    }
    if (enkripsi_text_encrypt_many(c, items, REKEY_N, outs, NULL) != ENKRIPSI_TEXT_OK) {
      ++bad;
      /* Nothing to release: a failed batch hands out no buffers. */
      continue;
    }
    for (i = 0; i < REKEY_N; ++i) {
      /* The sizes are compared first, so memcmp stays within both blocks. A wrong item adds 1. */
      bad += outs[i].size != want[i]->output_size ||
             memcmp(outs[i].data, want[i]->output, outs[i].size) != 0;
    }
    enkripsi_text_buffers_free(outs, REKEY_N);
    /* In rounds 0, 50, 100 and 150, so making and freeing a handle also overlaps with the work of
       other threads. */
    if (round % 50 == 0) { /* a handle made and freed while the others run */
      enkripsi_text_cipher_free(c);
      c = cipher_for(key->key, key->size);
    }
  }
  enkripsi_text_cipher_free(c);
  return (void*)(size_t)bad;
}

static void test_threads(void) {
  pthread_t threads[THREADS];
  size_t t;
  for (t = 0; t < THREADS; ++t) {
    /* The number itself goes into the pointer. The address of t would not do, as the loop changes
       t while the thread starts. */
    if (pthread_create(&threads[t], NULL, thread_body, (void*)t) != 0) {
      fprintf(stderr, "cannot start a thread\n");
      exit(2);
    }
  }
  for (t = 0; t < THREADS; ++t) {
    void* bad = NULL;
    pthread_join(threads[t], &bad);
    /* A count of 0 comes back as NULL. It is checked here, after the join, because CHECK is for
       the main thread. */
    CHECK(bad == NULL, "thread %zu: %zu wrong results", t, (size_t)bad);
  }
}

int main(int argc, char** argv) {
  size_t i;
  if (argc != 5) {
    fprintf(stderr, "usage: text_api_test DATA_DIR SCRATCH_DIR SYSTEM_INI VERSION\n");
    return 2;
  }
  load_vectors(argv[1], "enkripsi.vec");
  load_vectors(argv[1], "key_material.vec");
  /* Most tests loop over the records and would pass with none of them, so too few answers end the
     run with status 2 instead. */
  if (record_count < 30) {
    fprintf(stderr, "only %zu known answers read\n", record_count);
    return 2;
  }
  /* test_known_answers changes the inputs for a moment and test_settings changes the environment,
     so the threads come last, when nothing else touches either. */
  test_known_answers();
  test_batches();
  test_batches_into();
  test_not_base64();
  test_arguments(argv[4]);
  test_rekey();
  test_key_files(argv[2]);
  test_settings(argv[2], argv[3]);
  test_threads();
  /* The tests hold pointers into the records, so these go only after the last of them. */
  for (i = 0; i < record_count; ++i) {
    free(records[i].key);
    free(records[i].input);
    free(records[i].output);
  }
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
