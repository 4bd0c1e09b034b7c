/* SPDX-License-Identifier: BSD-2-Clause
 * A host built the way MSVC builds one (clang in its MSVC mode, linked by lld-link) against the
 * release archive's enkripsi.h, enkripsi_helpers.h and enkripsi.lib, with no C runtime of its
 * own: only enkripsi.dll and kernel32.dll. It uses the helpers' MSVC forms: enkripsi_call, which
 * turns the failure's structured exception into an error code, and enkripsi_release_text, which
 * frees a text in the DLL's C runtime. With ENKRIPSI_KEY_TEXT set (to "example") it writes
 *   encrypted <the Base64 text of "Hello, enkripsi">
 *   msgAll <what msgAll returns>
 *   released
 * and without a key text "failed <code> <message>". It exits 0 when every call behaved. */
#include "enkripsi_helpers.h"

/* What the compiler may call even in a freestanding build; the C runtime would bring them. */
void* memset(void* to, int c, size_t n) {
  unsigned char* p = (unsigned char*)to;
  while (n--) *p++ = (unsigned char)c;
  return to;
}
void* memcpy(void* to, const void* from, size_t n) {
  unsigned char* p = (unsigned char*)to;
  const unsigned char* q = (const unsigned char*)from;
  while (n--) *p++ = *q++;
  return to;
}

static void Write(const char* bytes, size_t n) {
  DWORD written = 0;
  WriteFile(GetStdHandle((DWORD)-11), bytes, (DWORD)n, &written, 0);
}

static void WriteText(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  Write(s, n);
}

static void WriteNumber(int value) {
  char digits[12];
  int n = 0;
  if (value < 0) {
    Write("-", 1);
    value = -value;
  }
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  while (n) Write(&digits[--n], 1);
}

void start(void) {
  static union {
    enkripsi_count align;
    unsigned char bytes[ENKRIPSI_TEXT_STORAGE(15)];
  } storage;
  char key[64];
  char* output = NULL;
  const char* message = NULL;
  const int configured = GetEnvironmentVariableA("ENKRIPSI_KEY_TEXT", key, sizeof key) != 0;
  const int code = enkripsi_call(
      enkripsi, &output, enkripsi_const_text(storage.bytes, "Hello, enkripsi", 15), &message);
  if (code != 0) {
    WriteText("failed ");
    WriteNumber(code);
    WriteText(" ");
    WriteText(message);
    WriteText("\n");
    ExitProcess(configured || output != NULL ? 1 : 0);
  }
  WriteText("encrypted ");
  Write(output, enkripsi_text_length(output));
  WriteText("\nmsgAll ");
  WriteNumber(msgAll(NULL, NULL, 1, 2, 2));
  enkripsi_release_text(&output);
  WriteText(output == NULL ? "\nreleased\n" : "\nnot released\n");
  ExitProcess(configured && output == NULL ? 0 : 1);
}
