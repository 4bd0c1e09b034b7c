/* SPDX-License-Identifier: BSD-2-Clause
 * enkripsi: the library's C interface.
 *
 * This header is the boundary itself and needs nothing but <stddef.h> and <stdint.h>: the two
 * entry points, the counted-text record with the accessors that need only the record
 * (enkripsi_const_text, enkripsi_text_length, enkripsi_record_of), the error codes and their
 * messages, the version, the export and calling-convention macros. What needs the C runtime or
 * the operating system (enkripsi_release_text, enkripsi_call, enkripsi_checked) is in the
 * opt-in header enkripsi_helpers.h, which includes this one.
 *
 * Two entry points, exported by name and nothing else:
 *   enkripsi(output, input)  encrypts the counted text input and stores its Base64 text in the
 *                            host's text variable *output;
 *   msgAll(text, caption, icon, style, buttons)  shows the message box and returns the number of
 *                            the button that closed it (1 "Ya", 2 "Tidak", "Cancel" or close).
 *
 * Texts are the Object Pascal runtime's long strings ("counted texts"): a pointer to the first
 * character, or NULL for the empty text, with this record right before the characters:
 *   32-bit targets: code page (16 bit, at -12), element size (16 bit, at -10),
 *                   reference count (signed 32 bit, at -8), length (signed 32 bit, at -4);
 *   64-bit targets: code page (16 bit, at -24), element size (16 bit, at -22), 4 bytes padding,
 *                   reference count (signed 64 bit, at -16), length (signed 64 bit, at -8).
 * One zero byte follows the characters and is not counted. A reference count of -1 marks a
 * constant, which the library never changes or releases.
 *
 * Texts the library stores into *output have code page 0, element size 1 and reference count 1.
 * They come from the C allocator (malloc; on Windows that of msvcrt.dll); the allocation
 * starts one pointer-sized word before the record, and that word holds the size of record,
 * characters and terminator (the block layout of Free Pascal's cmem memory manager).
 *
 * Host memory rules:
 *   - Release a library text by passing the same variable as output again with a non-empty
 *     input (the library releases what it held), or, when done with the variable, through
 *     enkripsi_release_text() of enkripsi_helpers.h. An empty input leaves *output
 *     untouched: it neither reads, writes nor releases it.
 *   - A host may read a library text, keep it, and share it with more variables of its own by
 *     raising the reference count as its runtime does; the library then drops one reference.
 *   - A host must not free, resize or write into a library text by other means; a text the
 *     host's runtime has reallocated (grown, say) is the host's own from then on.
 *   - Free Pascal hosts put cmem first in the program's uses clause: their runtime then frees
 *     library texts itself, as strings of its own, when a variable lets go of them.
 *   - A text of the host's own found in *output is left alone (never written, never freed).
 *
 * Stale records: the library keeps the addresses of the texts it handed out, and releases a
 * text found in *output only if it is one of them and is still as the library made it (element
 * size 1, code page 0, the length it was handed out with, the allocation's size word). A host
 * that releases library texts itself (cmem, or enkripsi_release_text) leaves such an address
 * recorded, and its allocator may give it to a text of the host's own: that text is left alone
 * unless it has exactly that record, length and size word, in which case it cannot be told from
 * the library's and is released as such. So a host that releases library texts itself empties
 * a variable (assigns the empty text) before it holds a text of its own, or passes only
 * constants of its own (reference count -1, never released).
 *
 * KeyText has no built-in value. The library, the tool and the Python package take it from the
 * first of these sources that is set, in this order:
 *   1. the environment variable ENKRIPSI_KEY_TEXT, when set (set but empty means the empty key
 *      text);
 *   2. the environment variable ENKRIPSI_KEY_FILE, when set: the named file's bytes are the key
 *      text, without one trailing LF or CRLF (as with the tool's -k FILE), so the key text need
 *      not sit in the environment; set but empty is an error that names the variable;
 *   3. the first KeyText= line of enkripsi.ini in the folder of the library file (the tool's: of
 *      its own executable; the Python package's: of its extension module);
 *   4. on Linux, the first KeyText= line of /etc/enkripsi/enkripsi.ini, the configuration folder
 *      of the installed tree (SYSCONFDIR/enkripsi/enkripsi.ini of the build's install layout: /etc
 *      for the packages' prefix /usr, /usr/local/etc for the default prefix /usr/local; a build
 *      tree run in place looks there too).
 * A missing enkripsi.ini passes on to the next source; a source that is set or there but cannot be
 * used is an error that names it, and the sources after it are not read. A key text once found is
 * kept for the life of the process; a call that finds none looks again at the next call, so a file
 * made after a failed call counts without a restart. Every file is read under the same rules: only
 * a regular file of at most 64 KiB, and a folder, FIFO or device in its place is refused at once
 * (never waited for). The library's folder is that of its own file, found by its absolute path,
 * whatever the working directory.
 * The format of enkripsi.ini:
 *   - The name KeyText is matched without regard to case; blanks (spaces, tabs) around the name,
 *     the = and the value are skipped, so KeyText = secret is the key text secret.
 *   - A value in double or single quotes is what stands between them, blanks included:
 *     KeyText = " secret " is " secret " with its two blanks. Nothing else is unquoted or escaped.
 *   - The value ends at the line end (LF or CRLF); a UTF-8 byte order mark at the start is
 *     skipped. The first KeyText line counts.
 *
 * Failures (KeyText not configured or its file unusable, out of memory, an input too long for a
 * host text, an input that is not an 8-bit text (negative length, element size other than 1),
 * a null output with a non-empty input) never unwind into the caller and leave *output as it
 * was. When a key-text source is set or there but cannot be used, the message names it and the
 * reason.
 *   - Windows (32- and 64-bit): a structured exception is raised with RaiseException, code
 *     ENKRIPSI_EXCEPTION_CODE, flag EXCEPTION_NONCONTINUABLE and three arguments:
 *     [0] the error code (ENKRIPSI_ERR_*), [1] a pointer to the message (a zero-terminated
 *     text that stays valid for the life of the process), [2] the message length. An Object
 *     Pascal host sees an exception.
 *   - Elsewhere (POSIX): the call returns with errno set to the error code, which there is the
 *     matching errno value (ENOKEY, ENOMEM, EOVERFLOW, EINVAL, EIO). A successful call leaves
 *     errno as it found it, so set errno to 0 before the call and test it after;
 *     enkripsi_call() and enkripsi_checked() of enkripsi_helpers.h do that.
 *
 * Calls of enkripsi may come from any thread, several at once, the first call of the process
 * included: the cipher's shared table is built exactly once, and the record of handed-out texts
 * is locked while it changes. One output variable must not be passed by two calls at the same
 * time (it is the host's variable). msgAll runs its modal loop on the calling thread.
 * The library runs none of its own code at load (beyond constant data), at thread attach or
 * detach, or at unload; what it keeps (KeyText, its record of the texts it handed out) stays
 * until the process ends.
 */
#ifndef ENKRIPSI_H
#define ENKRIPSI_H

/* Plain C99 (or C++). These two and nothing else, so that any host, a freestanding one
 * included, can take the boundary in without bringing a C runtime or <windows.h> along. */
#include <stddef.h>
#include <stdint.h>

#define ENKRIPSI_VERSION_MAJOR 0
#define ENKRIPSI_VERSION_MINOR 1
#define ENKRIPSI_VERSION_PATCH 0
#define ENKRIPSI_VERSION_TEXT "0.1.0"

/* The calling convention of both entry points: stdcall with undecorated names on 32-bit
 * Windows, as the deployed hosts call them; the platform's one convention on 64-bit Windows,
 * with the same undecorated names, and its C convention elsewhere. (The 32-bit DLL's
 * second flavour, register/enkripsi.dll, takes Object Pascal's register convention instead, for
 * Pascal hosts whose declarations carry no directive; C hosts use the stdcall one.) */
#if defined(_WIN32) && !defined(_WIN64)
#define ENKRIPSI_CALL __stdcall
#else
#define ENKRIPSI_CALL
#endif

/* ENKRIPSI_BUILDING is defined only while the library itself is compiled. On Windows the .def
 * file names the exports, so no attribute is needed when building. */
#if defined(_WIN32)
#if defined(ENKRIPSI_BUILDING)
#define ENKRIPSI_API
#else
#define ENKRIPSI_API __declspec(dllimport)
#endif
#elif defined(ENKRIPSI_BUILDING)
#define ENKRIPSI_API __attribute__((visibility("default")))
#else
#define ENKRIPSI_API
#endif

/* Error codes: on POSIX systems they equal the errno values named beside them. */
#define ENKRIPSI_ERR_NO_KEY_TEXT 126 /* ENOKEY */
#define ENKRIPSI_ERR_NO_MEMORY 12    /* ENOMEM */
#define ENKRIPSI_ERR_TOO_LONG 75     /* EOVERFLOW */
#define ENKRIPSI_ERR_INVALID 22      /* EINVAL */
#define ENKRIPSI_ERR_INTERNAL 5      /* EIO */

#define ENKRIPSI_MSG_NO_KEY_TEXT                                                   \
  "KeyText is not configured: set the environment variable ENKRIPSI_KEY_TEXT, or " \
  "ENKRIPSI_KEY_FILE to a file that holds it, or put a line KeyText=<key text> "   \
  "into enkripsi.ini beside the library file or (on Linux) /etc/enkripsi/enkripsi.ini"
#define ENKRIPSI_MSG_NO_MEMORY "Not enough memory for the encrypted text"
#define ENKRIPSI_MSG_TOO_LONG "Input text too long: its Base64 text would not fit in a host text"
#define ENKRIPSI_MSG_INVALID \
  "Invalid argument: no output variable, or an input that is not an 8-bit text"
#define ENKRIPSI_MSG_INTERNAL "Internal error in enkripsi"

/* 'E' 'N' 'K' in a customer-defined, error-severity exception code. */
#define ENKRIPSI_EXCEPTION_CODE 0xE0454E4Bu

#ifdef __cplusplus
extern "C" {
#endif

ENKRIPSI_API void ENKRIPSI_CALL enkripsi(char** output, char* input);
/* Only the low 8 bits of buttons are used (0..255 reach the dialog). */
ENKRIPSI_API int32_t ENKRIPSI_CALL msgAll(char* text, char* caption, int32_t icon, int32_t style,
                                          int32_t buttons);

/* The same, as pointer types for hosts that look the entry points up at run time. */
typedef void(ENKRIPSI_CALL* enkripsi_fn)(char** output, char* input);
typedef int32_t(ENKRIPSI_CALL* msgAll_fn)(char* text, char* caption, int32_t icon, int32_t style,
                                          int32_t buttons);

/* ---- The counted text ---- */

/* The width of a pointer, which sets the record's layout. Told by the compiler's own macros
 * where it has them: on 64-bit Windows UINTPTR_MAX is a long long literal, which C++98 lacks. */
#if defined(__SIZEOF_POINTER__)
#define ENKRIPSI_POINTER_BYTES __SIZEOF_POINTER__
#elif defined(_WIN64)
#define ENKRIPSI_POINTER_BYTES 8
#elif defined(_WIN32)
#define ENKRIPSI_POINTER_BYTES 4
#elif UINTPTR_MAX > 0xFFFFFFFFu
#define ENKRIPSI_POINTER_BYTES 8
#else
#define ENKRIPSI_POINTER_BYTES 4
#endif

#if ENKRIPSI_POINTER_BYTES == 8
typedef int64_t enkripsi_count;
#else
typedef int32_t enkripsi_count;
#endif

/* The record before a counted text's characters, as laid out on this target. */
typedef struct enkripsi_text_record {
  uint16_t code_page;
  uint16_t element_size;
#if ENKRIPSI_POINTER_BYTES == 8
  uint32_t padding;
#endif
  enkripsi_count ref_count;
  enkripsi_count length;
} enkripsi_text_record;

/* Bytes a constant text of n characters needs: record, characters, terminator. */
#define ENKRIPSI_TEXT_STORAGE(n) (sizeof(enkripsi_text_record) + (size_t)(n) + 1)

/* The record of a non-empty text. Like strchr, it takes a constant text and gives what the
 * caller may write, since hosts hold texts in plain char* variables: the record of a host's own
 * text is the host's to change, that of a library text is only read. The address passes through
 * uintptr_t, so the const ends here by design and a host's -Wcast-qual has nothing to report. */
static inline enkripsi_text_record* enkripsi_record_of(const char* text) {
  return (enkripsi_text_record*)(uintptr_t)(text - sizeof(enkripsi_text_record));
}

/* Characters of a counted text; 0 for the empty text. */
static inline size_t enkripsi_text_length(const char* text) {
  const enkripsi_text_record* record = NULL;
  if (text) record = (const enkripsi_text_record*)(const void*)(text - sizeof *record);
  return record ? (size_t)record->length : 0;
}

/* Wraps n bytes (any value, zero included) as a constant counted text in storage, which needs
 * ENKRIPSI_TEXT_STORAGE(n) bytes aligned like an enkripsi_count and lives as long as the text is
 * used. Returns NULL, the empty text, for n == 0. The bytes are copied in a plain loop (which
 * optimising compilers turn into a block copy), so that this header needs no <string.h>. */
static inline char* enkripsi_const_text(void* storage, const void* bytes, size_t n) {
  enkripsi_text_record* record = (enkripsi_text_record*)storage;
  char* chars = (char*)storage + sizeof(enkripsi_text_record);
  const char* from = (const char*)bytes;
  size_t i;
  if (n == 0) return NULL;
  record->code_page = 0;
  record->element_size = 1;
#if ENKRIPSI_POINTER_BYTES == 8
  record->padding = 0;
#endif
  record->ref_count = -1;
  record->length = (enkripsi_count)n;
  for (i = 0; i < n; ++i) chars[i] = from[i];
  chars[n] = '\0';
  return chars;
}

/* The message belonging to an error code. The library's own failures carry these texts too,
 * unless they say more (which enkripsi.ini could not be used and why). */
static inline const char* enkripsi_error_message(int code) {
  switch (code) {
    case 0:
      return "";
    case ENKRIPSI_ERR_NO_KEY_TEXT:
      return ENKRIPSI_MSG_NO_KEY_TEXT;
    case ENKRIPSI_ERR_NO_MEMORY:
      return ENKRIPSI_MSG_NO_MEMORY;
    case ENKRIPSI_ERR_TOO_LONG:
      return ENKRIPSI_MSG_TOO_LONG;
    case ENKRIPSI_ERR_INVALID:
      return ENKRIPSI_MSG_INVALID;
    default:
      return ENKRIPSI_MSG_INTERNAL;
  }
}

#ifdef __cplusplus
}
#endif

#endif /* ENKRIPSI_H */
