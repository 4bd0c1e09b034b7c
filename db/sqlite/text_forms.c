/* SPDX-License-Identifier: BSD-2-Clause
 * UTF-8 (RFC 3629) and Windows code page 1252 for the text forms of the SQLite functions. */
#include "text_forms.h"

#include <stdint.h>

/* The characters of bytes 0x80..0x9F, the only ones of code page 1252 that differ from
 * ISO 8859-1 (Unicode's published table of the code page, bestfit1252.txt); the five unassigned
 * bytes keep the C1 control of their own number. */
static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* Maps only a to z and does not consult the locale as toupper would, so a name matches the same
   way in every process. */
static int ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/* The name need not end in a zero byte, so size bounds the loop. Only name is folded, so candidate
   must be in upper case. Both must end together: "utf" against "UTF8" stops at i = 3 with '8' left
   over and is no match. */
static int named(const char* name, size_t size, const char* candidate) {
  size_t i = 0;
  for (; i < size && candidate[i] != '\0'; ++i) {
    if (ascii_upper((unsigned char)name[i]) != candidate[i]) return 0;
  }
  return i == size && candidate[i] == '\0';
}

TextForm text_form_named(const char* name, size_t size) {
  if (name == NULL) return TEXT_FORM_UNKNOWN;
  if (named(name, size, "UTF8") || named(name, size, "UTF-8")) return TEXT_FORM_UTF8;
  if (named(name, size, "WIN1252") || named(name, size, "CP1252") ||
      named(name, size, "WINDOWS-1252")) {
    return TEXT_FORM_WIN1252;
  }
  return TEXT_FORM_UNKNOWN;
}

/* The character at data[*at] (RFC 3629 section 4), *at moved past it; -1 when the bytes there
 * are no well-formed character. */
static int32_t next_character(const unsigned char* data, size_t size, size_t* at) {
  /* The lead byte is read unchecked: callers keep *at below size. */
  const unsigned char lead = data[*at];
  size_t length;
  int32_t c;
  int32_t least;
  if (lead < 0x80) {
    *at += 1;
    return lead;
  }
  /* 0x80..0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms, so none
     of them is accepted as a lead. */
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    least = 0x10000;
  } else {
    return -1;
  }
  /* Subtracting cannot wrap, because *at is below size here. */
  if (size - *at < length) return -1;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = data[*at + i];
    if ((next & 0xC0) != 0x80) return -1;
    /* Six more bits per byte: E2 82 AC starts with c = 0x2, then gives 0x82, then 0x20AC. */
    c = (c << 6) | (next & 0x3F);
  }
  /* The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
     surrogate 0xD800; F4 90 80 80 gives 0x110000. */
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  *at += length;
  return c;
}

int text_is_utf8(const unsigned char* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    if (next_character(data, size, &at) < 0) return 0;
  }
  return 1;
}

size_t text_utf8_to_win1252(const unsigned char* utf8, size_t size, unsigned char* out) {
  size_t at = 0;
  size_t written = 0;
  while (at < size) {
    const int32_t c = next_character(utf8, size, &at);
    int byte = -1;
    if (c < 0) return (size_t)-1;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      byte = c;
    } else {
      /* U+0080..U+009F are searched for as well, so only the five controls that the table holds
         are found; U+0080 itself has no byte and fails the conversion. */
      for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) {
          byte = 0x80 + i;
          break;
        }
      }
    }
    if (byte < 0) return (size_t)-1;
    /* One byte goes out for at least one byte read, so written never passes at. A failure further
       on leaves the bytes written so far in out. */
    out[written++] = (unsigned char)byte;
  }
  return written;
}

size_t text_win1252_to_utf8(const unsigned char* bytes, size_t size, unsigned char* out) {
  size_t written = 0;
  for (size_t i = 0; i < size; ++i) {
    /* No character here is above 0xFFFF, so three bytes are the most one input byte can need. 0xE9
       stays U+00E9 and gives C3 A9; 0x80 becomes U+20AC and gives E2 82 AC. */
    const uint32_t c = bytes[i] >= 0x80 && bytes[i] < 0xA0 ? kHigh[bytes[i] - 0x80] : bytes[i];
    if (c < 0x80) {
      out[written++] = (unsigned char)c;
    } else if (c < 0x800) {
      out[written++] = (unsigned char)(0xC0 | (c >> 6));
      out[written++] = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      out[written++] = (unsigned char)(0xE0 | (c >> 12));
      out[written++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      out[written++] = (unsigned char)(0x80 | (c & 0x3F));
    }
  }
  return written;
}
