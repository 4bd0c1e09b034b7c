/* SPDX-License-Identifier: BSD-2-Clause
 * A Windows host of enkripsi.dll, built with MinGW (32- or 64-bit) and run under Wine: loads
 * the DLL by name, passes texts in the host layout of its own width and checks the results, the
 * failure path included.
 *
 *   win32_host VECFILE KEYHEX [msgAll|no-msgAll]   records of that key text, reference rules,
 *                                                   the length limit of the layout, failures
 *                                                   and other exceptions through enkripsi_call
 *   win32_host unconfigured                         the failure when no key text is configured
 *   win32_host unusable WHY                         the failure of an enkripsi.ini that cannot
 *                                                   be used: the message names it and says WHY
 *   win32_host dialogs                              msgAll's dialogs, closed by keys (a display)
 *   win32_host --register ...                       the same through the DLL's register flavour,
 *                                                   called in Object Pascal's register convention
 *                                                   (32-bit only: 64-bit Windows has one)
 * Exits 0 when every check holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "enkripsi_helpers.h"
#include "host_checks.h"

static enkripsi_fn encrypt_fn;
static msgAll_fn msg_all_fn;

/* The size of the host text record at this width. */
#define RECORD_BYTES sizeof(enkripsi_text_record)
#if defined(_WIN64)
static const size_t record_bytes_expected = 24;
#else
static const size_t record_bytes_expected = 12;
#endif

#if !defined(_WIN64)
/* ---- Object Pascal's register convention, which C cannot declare ----
 * The first three arguments in EAX, EDX and ECX, the rest pushed left to right and removed by
 * the callee, the result in EAX; EBX, ESI, EDI and EBP are kept. The stack pointer is noted
 * before and after each call (in statics, addressed absolutely), so a callee that removes too
 * much or too little is seen. */
static int register_convention;
static uintptr_t esp_before, esp_after;

static void register_enkripsi(char** output, char* input) {
  __asm__ volatile(
      "movl %%esp, %[before]\n\t"
      "call *%[fn]\n\t"
      "movl %%esp, %[after]"
      : "+a"(output), "+d"(input), [before] "=m"(esp_before), [after] "=m"(esp_after)
      : [fn] "b"(encrypt_fn)
      : "ecx", "memory", "cc");
}

static int32_t register_msgAll(char* text, char* caption, int32_t icon, int32_t style,
                               int32_t buttons) {
  uintptr_t eax = (uintptr_t)text;
  __asm__ volatile(
      "movl %%esp, %[before]\n\t"
      "pushl %[style]\n\t" /* left to right: style first, then buttons */
      "pushl %[buttons]\n\t"
      "call *%[fn]\n\t"
      "movl %%esp, %[after]"
      : "+a"(eax), "+d"(caption), "+c"(icon), [before] "=m"(esp_before), [after] "=m"(esp_after)
      : [style] "S"(style), [buttons] "D"(buttons), [fn] "b"(msg_all_fn)
      : "memory", "cc");
  return (int32_t)eax;
}
#endif

/* ---- calls, with the failure caught by the header's enkripsi_call ---- */

static char raised_message[512];
/* The shape of the last exception, seen by an observer that runs before enkripsi_call's own
 * handler: noncontinuable, and its third argument the message's length. */
static int raised_well_formed;
static PVOID observer;

static LONG CALLBACK observe_exception(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* rec = info->ExceptionRecord;
  if (rec->ExceptionCode == ENKRIPSI_EXCEPTION_CODE) {
    raised_well_formed =
        rec->NumberParameters == 3 && (rec->ExceptionFlags & EXCEPTION_NONCONTINUABLE) &&
        rec->ExceptionInformation[2] == strlen((const char*)rec->ExceptionInformation[1]);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

/* The entry point in this run's convention, as enkripsi_call calls it. */
static void ENKRIPSI_CALL in_convention(char** output, char* input) {
  observer = AddVectoredExceptionHandler(1, observe_exception);
#if !defined(_WIN64)
  if (register_convention) {
    register_enkripsi(output, input);
    CHECK(esp_after == esp_before);
    return;
  }
#endif
  encrypt_fn(output, input);
}

/* Calls the entry point; returns 0, or the error code of the exception it raised. */
static int call(char** output, char* input) {
  const char* message = NULL;
  int code;
  raised_well_formed = 1;
  code = enkripsi_call(in_convention, output, input, &message);
  RemoveVectoredExceptionHandler(observer);
  CHECK(message != NULL && raised_well_formed);
  snprintf(raised_message, sizeof raised_message, "%s", message ? message : "");
  return code;
}

/* ---- checks ---- */

static int check_vectors(const char* path, const char* key_hex) {
  FILE* f = fopen(path, "r");
  char line[4096], key[256] = "";
  static unsigned char input[1100];
  size_t input_size = 0;
  int count = 0;
  if (!f) {
    fprintf(stderr, "cannot open %s\n", path);
    return 0;
  }
  while (fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (strncmp(line, "KeyText = ", 10) == 0) {
      snprintf(key, sizeof key, "%s", line + 10);
    } else if (strncmp(line, "Input = ", 8) == 0) {
      input_size = from_hex(line + 8, input, sizeof input);
    } else if (strncmp(line, "Output = ", 9) == 0 && strcmp(key, key_hex) == 0) {
      TextBuffer buf;
      char* in = enkripsi_const_text(buf.bytes, input, input_size);
      char* out = NULL;
      CHECK(call(&out, in) == 0);
      if (!text_equals(out, line + 9)) {
        fprintf(stderr, "got \"%.*s\", want \"%s\"\n", (int)enkripsi_text_length(out),
                out ? out : "", line + 9);
        ++failures;
      }
      if (out) {
        const enkripsi_text_record* rec = enkripsi_record_of(out);
        CHECK(rec->code_page == 0 && rec->element_size == 1 && rec->ref_count == 1);
        /* cmem's size word: pointer-sized, right before the record. */
        CHECK(*(const uintptr_t*)(const void*)((const char*)rec - sizeof(uintptr_t)) ==
              sizeof *rec + (uintptr_t)rec->length + 1);
        enkripsi_release_text(&out);
      }
      ++count;
    }
  }
  fclose(f);
  return count;
}

static void check_references(void) {
  static const char hello[] = "Hello, enkripsi";
  static const char want[] = "atVS0o5yFqUwjPRsPCEd"; /* enkripsi.vec, key text "example" */
  TextBuffer in_buf, const_buf, own_buf, bad_buf;
  char* input = enkripsi_const_text(in_buf.bytes, hello, sizeof hello - 1);
  char* out = (char*)&own_buf;
  char* other;

  CHECK(RECORD_BYTES == record_bytes_expected);

  /* An empty input: the variable is neither read nor written. */
  CHECK(call(&out, NULL) == 0);
  CHECK(out == (char*)&own_buf);

  /* A constant is replaced and left untouched. */
  out = enkripsi_const_text(const_buf.bytes, "const", 5);
  CHECK(call(&out, input) == 0);
  CHECK(text_equals(out, want));
  CHECK(memcmp(const_buf.bytes + RECORD_BYTES, "const", 6) == 0 &&
        enkripsi_record_of((char*)const_buf.bytes + RECORD_BYTES)->ref_count == -1);

  /* An earlier result is released; shared, only a reference is dropped. */
  CHECK(call(&out, input) == 0);
  other = out;
  enkripsi_record_of(other)->ref_count = 2;
  CHECK(call(&out, input) == 0);
  CHECK(out != other && enkripsi_record_of(other)->ref_count == 1 && text_equals(other, want));

  /* The output as its own input. */
  {
    TextBuffer copy_buf;
    char* copy = enkripsi_const_text(copy_buf.bytes, other, enkripsi_text_length(other));
    char* expected = NULL;
    CHECK(call(&expected, copy) == 0);
    CHECK(call(&other, other) == 0);
    CHECK(other && expected && enkripsi_text_length(other) == enkripsi_text_length(expected) &&
          memcmp(other, expected, enkripsi_text_length(other)) == 0);
    enkripsi_release_text(&expected);
    enkripsi_release_text(&other);
  }

  /* A host's own text is left to the host. */
  {
    char* own = enkripsi_const_text(own_buf.bytes, "own", 3);
    enkripsi_record_of(own)->ref_count = 1;
    CHECK(call(&own, input) == 0);
    CHECK(memcmp(own_buf.bytes + RECORD_BYTES, "own", 4) == 0 && text_equals(own, want));
    enkripsi_release_text(&own);
  }

  /* Lengths at the limit of the layout's signed count fail cleanly, nothing read or written:
   * the largest, one whose Base64 text would just pass it, and a negative one. */
  {
    char* bad = enkripsi_const_text(bad_buf.bytes, "abc", 3);
    char* kept = out;
#if defined(_WIN64)
    const enkripsi_count lengths[] = {INT64_MAX, INT64_C(0x6000000000000000), -1};
#else
    const enkripsi_count lengths[] = {INT32_MAX, 1610612736, -1};
#endif
    const int codes[] = {ENKRIPSI_ERR_TOO_LONG, ENKRIPSI_ERR_TOO_LONG, ENKRIPSI_ERR_INVALID};
    for (int i = 0; i < 3; ++i) {
      enkripsi_record_of(bad)->length = lengths[i];
      CHECK(call(&out, bad) == codes[i]);
      CHECK(out == kept);
    }
    CHECK(strcmp(raised_message, ENKRIPSI_MSG_INVALID) == 0);
    /* A UTF-16 record (element size 2) is not an 8-bit text. */
    enkripsi_record_of(bad)->length = 3;
    enkripsi_record_of(bad)->element_size = 2;
    CHECK(call(&out, bad) == ENKRIPSI_ERR_INVALID);
    CHECK(out == kept);
    CHECK(call(NULL, input) == ENKRIPSI_ERR_INVALID);
  }
  enkripsi_release_text(&out);
}

/* enkripsi_call takes only the library's failure: another exception raised in the call goes on
 * to the host's own handlers, here the last of them, the unhandled-exception filter, which lets
 * the raising code go on; the call then returns 0. */
#define FOREIGN_EXCEPTION_CODE 0xE0464F52u /* 'F' 'O' 'R' */
static int foreign_seen, foreign_resumed;

static LONG WINAPI continue_foreign(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != FOREIGN_EXCEPTION_CODE) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ++foreign_seen;
  return EXCEPTION_CONTINUE_EXECUTION;
}

static void ENKRIPSI_CALL raise_foreign(char** output, char* input) {
  const ULONG_PTR arguments[3] = {ENKRIPSI_ERR_INVALID, 0, 0}; /* shaped like a failure */
  (void)output, (void)input;
  RaiseException(FOREIGN_EXCEPTION_CODE, 0, 3, arguments);
  foreign_resumed = 1;
}

static void check_foreign_exception(void) {
  const char* message = NULL;
  LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(continue_foreign);
  const int code = enkripsi_call(raise_foreign, NULL, NULL, &message);
  SetUnhandledExceptionFilter(before);
  CHECK(code == 0 && message != NULL && strcmp(message, "") == 0);
  CHECK(foreign_seen == 1 && foreign_resumed == 1);
}

/* No key text: nothing configured (why is NULL), or an enkripsi.ini that cannot be used, whose
 * message names the file and says why. */
static void check_unconfigured(const char* why) {
  TextBuffer in_buf;
  char* input = enkripsi_const_text(in_buf.bytes, "Hello", 5);
  char* out = (char*)&in_buf;
  CHECK(call(&out, input) == ENKRIPSI_ERR_NO_KEY_TEXT);
  CHECK(out == (char*)&in_buf);
  CHECK(strstr(raised_message, "enkripsi.ini") != NULL);
  CHECK(strstr(raised_message, why ? why : "ENKRIPSI_KEY_TEXT") != NULL);
  /* The library stays usable after raising: an empty input is still fine. */
  CHECK(call(&out, NULL) == 0);
  if (failures) fprintf(stderr, "message: %s\n", raised_message);
}

/* msgAll's result, in the convention of this run. */
static int32_t show(char* text, char* caption, int32_t icon, int32_t style, int32_t buttons) {
#if !defined(_WIN64)
  if (register_convention) {
    const int32_t result = register_msgAll(text, caption, icon, style, buttons);
    CHECK(esp_after == esp_before); /* the callee removed its two stack arguments */
    return result;
  }
#endif
  return msg_all_fn(text, caption, icon, style, buttons);
}

/* ---- msgAll's real dialogs (needs a display) ----
 * A thread of the host finds the dialog by its caption and sends it keys, then closes it after a
 * while if it is still open. Button count and style are the two stack arguments, so a mix-up
 * shows in the result: with one button Escape does nothing and Enter gives 1; with none (256:
 * low 8 bits 0) Enter does nothing and only closing gives 2. */
typedef struct DialogKeys {
  const char* caption;
  WPARAM first, second;
} DialogKeys;

static DWORD WINAPI press_keys(LPVOID arg) {
  const DialogKeys* keys = (const DialogKeys*)arg;
  HWND dialog = NULL;
  int i;
  for (i = 0; i < 400 && !dialog; ++i) {
    dialog = FindWindowA(NULL, keys->caption);
    if (!dialog) Sleep(50);
  }
  if (!dialog) return 1;
  Sleep(500);
  PostMessageA(dialog, WM_KEYDOWN, keys->first, 0);
  Sleep(300);
  PostMessageA(dialog, WM_KEYDOWN, keys->second, 0);
  Sleep(2000);
  PostMessageA(dialog, WM_CLOSE, 0, 0); /* gone already if a key closed it */
  return 0;
}

static void check_dialogs(void) {
  static const struct {
    const char* caption;
    int32_t icon, style, buttons;
    WPARAM first, second;
    int32_t want;
  } cases[] = {
      {"enkripsi one button", 1, 2, 1, VK_ESCAPE, VK_RETURN, 1},
      {"enkripsi no button", 3, 1, 256, VK_RETURN, VK_ESCAPE, 2},
      {"enkripsi three buttons", 4, 4, 3, VK_TAB, VK_RETURN, 1},
  };
  size_t i;
  CHECK(msg_all_fn != NULL);
  if (!msg_all_fn) return;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    TextBuffer text_buf, caption_buf;
    DialogKeys keys;
    HANDLE thread;
    int32_t got;
    keys.caption = cases[i].caption;
    keys.first = cases[i].first;
    keys.second = cases[i].second;
    thread = CreateThread(NULL, 0, press_keys, &keys, 0, NULL);
    got = show(enkripsi_const_text(text_buf.bytes, "Pesan", 5),
               enkripsi_const_text(caption_buf.bytes, cases[i].caption, strlen(cases[i].caption)),
               cases[i].icon, cases[i].style, cases[i].buttons);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (got != cases[i].want) {
      fprintf(stderr, "msgAll \"%s\": %d, want %d\n", cases[i].caption, (int)got,
              (int)cases[i].want);
      ++failures;
    }
  }
}

int main(int argc, char** argv) {
  HMODULE lib;
  if (argc > 1 && strcmp(argv[1], "--register") == 0) {
#if defined(_WIN64)
    fprintf(stderr, "win32_host: the register convention exists on 32-bit Windows only\n");
    return 2;
#else
    register_convention = 1;
    --argc, ++argv;
#endif
  }
  if (argc < 2) {
    fprintf(stderr, "usage: win32_host VECFILE KEYHEX [msgAll|no-msgAll] | unconfigured\n");
    return 2;
  }
  lib = LoadLibraryA("enkripsi.dll");
  if (!lib) {
    fprintf(stderr, "LoadLibrary failed: %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  encrypt_fn = (enkripsi_fn)(void (*)(void))GetProcAddress(lib, "enkripsi");
  CHECK(encrypt_fn != NULL);
  if (!encrypt_fn) return 1;
  CHECK(GetProcAddress(lib, "enkripsi@8") == NULL); /* undecorated names only */
  msg_all_fn = (msgAll_fn)(void (*)(void))GetProcAddress(lib, "msgAll");
  if (argc > 3) CHECK((msg_all_fn != NULL) == (strcmp(argv[3], "msgAll") == 0));

  if (strcmp(argv[1], "dialogs") == 0) {
    check_dialogs();
  } else if (strcmp(argv[1], "unconfigured") == 0) {
    check_unconfigured(NULL);
  } else if (strcmp(argv[1], "unusable") == 0 && argc > 2) {
    check_unconfigured(argv[2]);
  } else if (argc > 2) {
    CHECK(check_vectors(argv[1], strcmp(argv[2], "-") == 0 ? "" : argv[2]) > 0);
    if (strcmp(argv[2], "6578616D706C65") == 0) {
      check_references();
      check_foreign_exception();
    }
  }
  if (failures)
    fprintf(stderr, "%d check(s) failed\n", failures);
  else
    printf("win32_host: all checks passed\n");
  return failures ? 1 : 0;
}
