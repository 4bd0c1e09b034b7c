/* SPDX-License-Identifier: BSD-2-Clause
 * The character forms of enkripsi_encrypt_text and enkripsi_decrypt_text: the bytes a value's
 * characters are encrypted as, and the characters decrypted bytes are read as. SQLite hands a
 * function every TEXT as UTF-8, so each form is a conversion from and to UTF-8.
 */
#ifndef ENKRIPSI_SQLITE_TEXT_FORMS_H
#define ENKRIPSI_SQLITE_TEXT_FORMS_H

#include <stddef.h>

typedef enum TextForm {
  TEXT_FORM_UNKNOWN = 0,
  TEXT_FORM_UTF8,   /* the characters' UTF-8 bytes, as SQLite holds them */
  TEXT_FORM_WIN1252 /* one byte each, Windows code page 1252 */
} TextForm;

/* The form an encoding name stands for, its case ignored: UTF8 or UTF-8; WIN1252, CP1252 or
 * WINDOWS-1252. size bytes at name. */
TextForm text_form_named(const char* name, size_t size);

/* Whether size bytes at data are well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates,
 * nothing above U+10FFFF). */
int text_is_utf8(const unsigned char* data, size_t size);

/* The code page 1252 bytes of the UTF-8 text at utf8 into out (room for size bytes, which is
 * always enough): the count, or (size_t)-1 when the text is not UTF-8 or holds a character that
 * code page 1252 has no byte for. The five bytes the code page leaves unassigned (0x81, 0x8D,
 * 0x8F, 0x90, 0x9D) stand for the C1 controls of the same number, as Windows converts them, so
 * that every byte has one character and back. */
size_t text_utf8_to_win1252(const unsigned char* utf8, size_t size, unsigned char* out);

/* The UTF-8 form of size code page 1252 bytes into out (room for 3 * size bytes): the count. */
size_t text_win1252_to_utf8(const unsigned char* bytes, size_t size, unsigned char* out);

#endif
