/* SPDX-License-Identifier: BSD-2-Clause
 * enkripsi/text.h: the texts of enkripsi for any program with a C interface (C, C++, Go, Rust,
 * and every language with a foreign-function interface), in libenkripsi-text.so.0.
 *
 * A text is encrypted exactly as the enkripsi export and the command-line tool encrypt it:
 * SHA-512 of the key text keys ICE2 (the first 128 digest bits), the IV is the ICE2 encryption of
 * the zero block, the bytes go through 8-bit cipher feedback, and the result is one line of
 * Base64 (RFC 4648 section 4, "=" padding). The same bytes under the same key text always give
 * the same Base64 text. Decryption takes Base64 in the form the encryption writes only: whole
 * quads of the standard alphabet, "=" only as the last one or two characters, no line breaks or
 * blanks (the bits a padded last quad leaves over are not looked at).
 *
 * This header needs nothing but <stddef.h>. It compiles as C99 and later and as C++; in C++ its
 * functions are declared noexcept, and none lets an exception out in any language.
 *
 * Conventions of every function:
 *   - The answer is an enkripsi_text_status (ENKRIPSI_TEXT_OK = 0), returned as int.
 *   - The last parameter, error, is optional (NULL: not wanted). When given it is always filled
 *     in: status, the item of a batch the failure concerns (ENKRIPSI_TEXT_NO_INDEX when none),
 *     and a message for people ("" on success). A message names the file and the system's
 *     reason where there is one; it never holds a key text, a value or a text.
 *   - Sizes are size_t and count bytes. A pointer with size 0 may be NULL (the empty input);
 *     NULL with a size above 0 is ENKRIPSI_TEXT_INVALID_ARGUMENT.
 *   - A call that fails writes nothing into the caller's buffers; the results it hands out are
 *     empty ({ NULL, 0 } for a buffer, NULL for a handle), and *out_size is set only as told.
 *   - The library allocates with the C allocator; what it hands out is released only through
 *     enkripsi_text_buffer_free and enkripsi_text_buffers_free, which wipe the bytes first.
 *
 * Threads: a handle (enkripsi_text_cipher) is used by one thread at a time; different handles
 * may be used in different threads at once, freely. Between calls the library keeps nothing but
 * what never changes: the cipher's constant tables, the kernels chosen for this processor and
 * the folder of its own file, each found once.
 *
 * Key material (the key text a handle was made from, and everything derived from it) lives in
 * memory that is overwritten before it is released; enkripsi_text_cipher_free wipes it.
 *
 * Example:
 *   enkripsi_text_cipher *cipher;
 *   char text[64];
 *   size_t size;
 *   if (enkripsi_text_cipher_new("example", 7, &cipher, NULL) == ENKRIPSI_TEXT_OK) {
 *     if (enkripsi_text_encrypt(cipher, "Hello, enkripsi", 15, text, sizeof text, &size, NULL) ==
 *         ENKRIPSI_TEXT_OK)
 *       printf("%.*s\n", (int)size, text);   (prints atVS0o5yFqUwjPRsPCEd)
 *     enkripsi_text_cipher_free(cipher);
 *   }
 */
#ifndef ENKRIPSI_TEXT_H
#define ENKRIPSI_TEXT_H

#include <stddef.h>

/* The major version of the interface, that of the SONAME (libenkripsi-text.so.0) and of the
 * symbol version node (ENKRIPSI_TEXT_0). Functions are only ever added within one. */
#define ENKRIPSI_TEXT_ABI_VERSION 0

#if defined(ENKRIPSI_TEXT_BUILDING) && (defined(__GNUC__) || defined(__clang__))
#define ENKRIPSI_TEXT_API __attribute__((visibility("default")))
#else
#define ENKRIPSI_TEXT_API
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#define ENKRIPSI_TEXT_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define ENKRIPSI_TEXT_NOEXCEPT throw()
#else
#define ENKRIPSI_TEXT_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A prepared key: the cipher keyed once from a key text, for any number of calls. */
typedef struct enkripsi_text_cipher enkripsi_text_cipher;

/* The answers. The values are fixed: new ones are only ever added at the end. */
typedef enum enkripsi_text_status {
  ENKRIPSI_TEXT_OK = 0,
  /* A NULL pointer where one is needed, NULL with a size above 0, an unknown flag, or a size
   * too large for the result to be addressed. */
  ENKRIPSI_TEXT_INVALID_ARGUMENT = 1,
  /* A text to decrypt (or re-key) is not canonical Base64; error->index names it in a batch. */
  ENKRIPSI_TEXT_NOT_BASE64 = 2,
  /* The re-key guard or enkripsi_text_key_matches: a known value does not encrypt to its stored
   * text under the (old) key; error->index names the pair. */
  ENKRIPSI_TEXT_KEY_MISMATCH = 3,
  /* The caller's buffer is too small: *out_size holds the size needed, nothing was written. */
  ENKRIPSI_TEXT_BUFFER_TOO_SMALL = 4,
  /* No source of a key text is set (enkripsi_text_cipher_from_settings). */
  ENKRIPSI_TEXT_NO_KEY_TEXT = 5,
  /* A source is set or a file named but cannot be used: missing, unreadable, not a regular
   * file, larger than 64 KiB, an ini file without a KeyText line, readable by other accounts
   * (ENKRIPSI_TEXT_PRIVATE_FILE). The message names the source and the reason. */
  ENKRIPSI_TEXT_KEY_UNUSABLE = 6,
  /* Memory ran out. */
  ENKRIPSI_TEXT_NO_MEMORY = 7,
  /* Anything else; the message says what. */
  ENKRIPSI_TEXT_FAILED = 8
} enkripsi_text_status;

/* error->index when the failure concerns no single item of a batch. */
#define ENKRIPSI_TEXT_NO_INDEX ((size_t)-1)

/* The detail of a failure; never holds key text or data. */
typedef struct enkripsi_text_error {
  int status;        /* the answer of the call (an enkripsi_text_status) */
  size_t index;      /* the item of a batch (or the verify pair), else ENKRIPSI_TEXT_NO_INDEX */
  char message[256]; /* for people, NUL-terminated; cut short (at a UTF-8 boundary) if longer */
} enkripsi_text_error;

/* Input bytes: data may be NULL when size is 0. */
typedef struct enkripsi_text_span {
  const void* data;
  size_t size;
} enkripsi_text_span;

/* Bytes the library allocated: size bytes at data, followed by one NUL that size does not
 * count, so a result may be used as a C string where its bytes allow; an empty result too is
 * allocated, so data is never NULL on success. Released by enkripsi_text_buffer_free (or
 * enkripsi_text_buffers_free for a batch). */
typedef struct enkripsi_text_buffer {
  void* data;
  size_t size;
} enkripsi_text_buffer;

/* enkripsi_text_cipher_from_file's flags. */
/* Refuse a key file that any account but its owner may read or write (any group or other
 * permission bit set), as servers do with their private keys. */
#define ENKRIPSI_TEXT_PRIVATE_FILE 1u

/* ---- Handles ---------------------------------------------------------------------------- */

/* A handle keyed from key_text_size bytes at key_text (any bytes; the empty key text too). On
 * success *out is the new handle; on failure *out is NULL (out itself must not be NULL). */
ENKRIPSI_TEXT_API int enkripsi_text_cipher_new(const void* key_text, size_t key_text_size,
                                               enkripsi_text_cipher** out,
                                               enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* A handle keyed from the library's usual key-text sources, the first that is set, in this
 * order: the environment variable ENKRIPSI_KEY_TEXT (set but empty: the empty key text); the
 * environment variable ENKRIPSI_KEY_FILE (the named file's bytes without one trailing LF or
 * CRLF; set but empty is an error); the first KeyText= line of enkripsi.ini in the folder of
 * the binary this library is part of (libenkripsi-text.so.0's own folder, or the program's or
 * module's that links the library in); on Linux the first KeyText= line of the installed tree's
 * enkripsi.ini (/etc/enkripsi/enkripsi.ini for the prefix /usr). They are read at each call:
 * nothing is kept between calls.
 *   ENKRIPSI_TEXT_NO_KEY_TEXT   none is set (the message says how to set one);
 *   ENKRIPSI_TEXT_KEY_UNUSABLE  the first that is set cannot be used (the message names it). */
ENKRIPSI_TEXT_API int enkripsi_text_cipher_from_settings(
    enkripsi_text_cipher** out, enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* A handle keyed from the key file at path: a regular file of at most 64 KiB (a folder, FIFO or
 * device there is refused at once, never waited for), its bytes without one trailing LF or
 * CRLF. flags: 0, or ENKRIPSI_TEXT_PRIVATE_FILE. A file that cannot be used (missing too) is
 * ENKRIPSI_TEXT_KEY_UNUSABLE, with "cannot read the key file PATH: REASON". */
ENKRIPSI_TEXT_API int enkripsi_text_cipher_from_file(
    const char* path, unsigned flags, enkripsi_text_cipher** out,
    enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Wipes the handle's key material and releases it; NULL is ignored. */
ENKRIPSI_TEXT_API void enkripsi_text_cipher_free(enkripsi_text_cipher* cipher)
    ENKRIPSI_TEXT_NOEXCEPT;

/* ---- Sizes ------------------------------------------------------------------------------ */

/* The characters of the Base64 text of data_size bytes: 4 * ceil(data_size / 3). 0 when the
 * size cannot be represented (data_size above about three quarters of SIZE_MAX). */
ENKRIPSI_TEXT_API size_t enkripsi_text_encrypted_size(size_t data_size) ENKRIPSI_TEXT_NOEXCEPT;

/* Room enough for the bytes of the text of text_size characters at text: exactly the bytes it
 * decrypts to when it is canonical Base64, else 3 * (text_size / 4). text may be NULL (then the
 * bound for any text of that size). */
ENKRIPSI_TEXT_API size_t enkripsi_text_decrypted_size(const char* text,
                                                      size_t text_size) ENKRIPSI_TEXT_NOEXCEPT;

/* ---- One text into the caller's buffer -------------------------------------------------- */

/* Encrypts size bytes at data into out: enkripsi_text_encrypted_size(size) characters, no NUL
 * after them. *out_size (out_size must not be NULL) receives that count, on success and on
 * ENKRIPSI_TEXT_BUFFER_TOO_SMALL alike; nothing is written to out unless it all fits. out may be
 * NULL when out_capacity is 0, to ask for the size. */
ENKRIPSI_TEXT_API int enkripsi_text_encrypt(enkripsi_text_cipher* cipher, const void* data,
                                            size_t size, char* out, size_t out_capacity,
                                            size_t* out_size,
                                            enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Decrypts the Base64 text of size characters at text into out, as enkripsi_text_encrypt does
 * the other way: *out_size receives the byte count (also on ENKRIPSI_TEXT_BUFFER_TOO_SMALL).
 * A text that is not canonical Base64 is ENKRIPSI_TEXT_NOT_BASE64 (no line breaks or blanks are
 * skipped). */
ENKRIPSI_TEXT_API int enkripsi_text_decrypt(enkripsi_text_cipher* cipher, const char* text,
                                            size_t size, void* out, size_t out_capacity,
                                            size_t* out_size,
                                            enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* ---- One text into a buffer of the library's ------------------------------------------- */

/* As enkripsi_text_encrypt, the result in *out (NUL-terminated); on failure *out is
 * { NULL, 0 }. */
ENKRIPSI_TEXT_API int enkripsi_text_encrypt_alloc(
    enkripsi_text_cipher* cipher, const void* data, size_t size, enkripsi_text_buffer* out,
    enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* As enkripsi_text_decrypt, the bytes in *out (a NUL after them); on failure *out is
 * { NULL, 0 }. */
ENKRIPSI_TEXT_API int enkripsi_text_decrypt_alloc(
    enkripsi_text_cipher* cipher, const char* text, size_t size, enkripsi_text_buffer* out,
    enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Wipes and releases the buffer's bytes and sets it to { NULL, 0 }; NULL, or an empty buffer,
 * is ignored. Every buffer is wiped, since one may hold plaintext. */
ENKRIPSI_TEXT_API void enkripsi_text_buffer_free(enkripsi_text_buffer* buffer)
    ENKRIPSI_TEXT_NOEXCEPT;

/* ---- Batches ---------------------------------------------------------------------------- */
/* Many independent texts in one call, each exactly what the single-text call gives for it, the
 * results in input order: outs[i] receives the result of items[i]. outs has count elements.
 * With count 0, items and outs may be NULL and nothing happens. All or nothing: on failure every
 * element of outs is { NULL, 0 } and error->index names the item that failed where one did. */

/* Encrypts each item (NULL data with size above 0: ENKRIPSI_TEXT_INVALID_ARGUMENT, with its
 * index). The texts' cipher chains run side by side, faster than one call per text. */
ENKRIPSI_TEXT_API int enkripsi_text_encrypt_many(enkripsi_text_cipher* cipher,
                                                 const enkripsi_text_span* items, size_t count,
                                                 enkripsi_text_buffer* outs,
                                                 enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Decrypts each item, a Base64 text. Every item is checked first: the first that is not
 * canonical Base64 gives ENKRIPSI_TEXT_NOT_BASE64 with its index, and nothing is decrypted. */
ENKRIPSI_TEXT_API int enkripsi_text_decrypt_many(enkripsi_text_cipher* cipher,
                                                 const enkripsi_text_span* items, size_t count,
                                                 enkripsi_text_buffer* outs,
                                                 enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Releases count buffers as enkripsi_text_buffer_free does each; NULL is ignored. */
ENKRIPSI_TEXT_API void enkripsi_text_buffers_free(enkripsi_text_buffer* buffers,
                                                  size_t count) ENKRIPSI_TEXT_NOEXCEPT;

/* ---- Batches into one buffer of the caller's -------------------------------------------- */
/* The same batches with no allocation per result: the results one after the other in out, no
 * separator or NUL between them, result i the bytes from ends[i - 1] (0 for i = 0) up to
 * ends[i]; ends has count elements. *out_size (out_size must not be NULL) receives the bytes of
 * all the results together, on success and on ENKRIPSI_TEXT_BUFFER_TOO_SMALL alike, so a call
 * with out NULL and out_capacity 0 asks for the size. All or nothing: on failure nothing is
 * written to out or ends, and error->index names the item that failed where one did. With count
 * 0, items and ends may be NULL and *out_size is 0. What the decryption writes to out is
 * plaintext: the caller wipes it. */

/* Encrypts each item, as enkripsi_text_encrypt_many. */
ENKRIPSI_TEXT_API int enkripsi_text_encrypt_many_into(
    enkripsi_text_cipher* cipher, const enkripsi_text_span* items, size_t count, char* out,
    size_t out_capacity, size_t* ends, size_t* out_size,
    enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Decrypts each item, a Base64 text, as enkripsi_text_decrypt_many: every item is checked first
 * (ENKRIPSI_TEXT_NOT_BASE64 with its index), before the size is known. */
ENKRIPSI_TEXT_API int enkripsi_text_decrypt_many_into(
    enkripsi_text_cipher* cipher, const enkripsi_text_span* items, size_t count, void* out,
    size_t out_capacity, size_t* ends, size_t* out_size,
    enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* ---- Key rotation ----------------------------------------------------------------------- */
/* Re-keys stored texts: outs[i] receives the Base64 text, under the new key, of the value that
 * texts[i] holds under the old key (it has as many characters as texts[i]).
 *
 * Decrypting under a key text a text was not made with does not fail; it gives garbage of the
 * same length, which the new key would then encrypt without a word. So the guard comes first:
 * for each of the verify_count pairs, verify_values[k] must encrypt to exactly verify_stored[k]
 * under the old key, else ENKRIPSI_TEXT_KEY_MISMATCH with index k and nothing is re-keyed. After
 * a re-key those stored texts are the new key's, so running it again fails the guard instead of
 * destroying every value. verify_count 0 checks nothing: whether that is allowed is the caller's
 * decision. Then every text is checked: the first that is not canonical Base64 gives
 * ENKRIPSI_TEXT_NOT_BASE64 with its index. All or nothing, as the batches. */

/* The old and the new key as key texts. */
ENKRIPSI_TEXT_API int enkripsi_text_rekey_many(const void* old_key_text, size_t old_key_text_size,
                                               const void* new_key_text, size_t new_key_text_size,
                                               const enkripsi_text_span* verify_stored,
                                               const enkripsi_text_span* verify_values,
                                               size_t verify_count, const enkripsi_text_span* texts,
                                               size_t count, enkripsi_text_buffer* outs,
                                               enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* The old and the new key as handles (which may be one and the same); neither is changed. */
ENKRIPSI_TEXT_API int enkripsi_text_rekey_many_ciphers(
    const enkripsi_text_cipher* old_cipher, const enkripsi_text_cipher* new_cipher,
    const enkripsi_text_span* verify_stored, const enkripsi_text_span* verify_values,
    size_t verify_count, const enkripsi_text_span* texts, size_t count, enkripsi_text_buffer* outs,
    enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* Whether value (value_size bytes) encrypts to exactly the stored Base64 text (stored_size
 * characters) under the handle's key: *matches (must not be NULL) is 1 or 0, and the answer
 * ENKRIPSI_TEXT_OK either way (a stored text that is not Base64 matches nothing). A program
 * checks with it that a key is the one its stored texts were made with. */
ENKRIPSI_TEXT_API int enkripsi_text_key_matches(enkripsi_text_cipher* cipher, const char* stored,
                                                size_t stored_size, const void* value,
                                                size_t value_size, int* matches,
                                                enkripsi_text_error* error) ENKRIPSI_TEXT_NOEXCEPT;

/* ---- About the library ------------------------------------------------------------------ */

/* A static English text for each status ("unknown status" for a value that is none). */
ENKRIPSI_TEXT_API const char* enkripsi_text_status_message(int status) ENKRIPSI_TEXT_NOEXCEPT;

/* The library's version, "MAJOR.MINOR.PATCH", static. */
ENKRIPSI_TEXT_API const char* enkripsi_text_version(void) ENKRIPSI_TEXT_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ENKRIPSI_TEXT_H */
