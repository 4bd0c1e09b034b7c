/* A host built the way MSVC builds one (clang in its MSVC mode, linked by lld-link) against the
 * release archive's enkripsi.h and enkripsi.lib, with no C runtime: only enkripsi.dll and
 * kernel32.dll. It writes what enkripsi returns for "Hello, enkripsi" and what msgAll returns
 * without a display, and exits 0 (run it with ENKRIPSI_KEY_TEXT=example). */
#include "enkripsi.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

/* What the header's helpers and the compiler call; the C runtime would bring them. */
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
  unsigned long written = 0;
  WriteFile(GetStdHandle((unsigned long)-11), bytes, (unsigned long)n, &written, 0);
}

void start(void) {
  static union {
    enkripsi_count align;
    unsigned char bytes[ENKRIPSI_TEXT_STORAGE(15)];
  } storage;
  char* output = NULL;
  char answer = '0';
  enkripsi(&output, enkripsi_const_text(storage.bytes, "Hello, enkripsi", 15));
  Write("encrypted ", 10);
  Write(output, enkripsi_text_length(output));
  answer = (char)('0' + msgAll(NULL, NULL, 1, 2, 2));
  Write("\nmsgAll ", 8);
  Write(&answer, 1);
  Write("\n", 1);
  ExitProcess(0);
}
