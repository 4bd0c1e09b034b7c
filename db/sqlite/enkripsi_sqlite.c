/* SPDX-License-Identifier: BSD-2-Clause
 * The SQLite extension's functions, on the text API (<enkripsi/text.h>) linked into the module:
 *
 *   enkripsi_encrypt(data [, key_text])                  -> TEXT, the Base64 text
 *   enkripsi_decrypt(stored [, key_text])                -> BLOB, the bytes
 *   enkripsi_encrypt_text(value, encoding [, key_text])  -> TEXT, the characters in that encoding
 *   enkripsi_decrypt_text(stored, encoding [, key_text]) -> TEXT, the bytes read in that encoding
 *   enkripsi_rekey(stored)                               -> TEXT, old key from the environment
 *   enkripsi_rekey(stored, old_key_text, new_key_text)   -> TEXT
 *
 * Without a key text argument the key is the library's usual one (ENKRIPSI_KEY_TEXT,
 * ENKRIPSI_KEY_FILE, enkripsi.ini beside this module, the installed tree's enkripsi.ini), and the
 * old key of enkripsi_rekey is ENKRIPSI_OLD_KEY_TEXT, else the key file ENKRIPSI_OLD_KEY_FILE.
 *
 * Keys are prepared once and kept:
 *   - a key text argument's key as the argument's auxiliary data, which SQLite keeps for the
 *     statement while the argument is a constant or a bound parameter, so that a column of any
 *     number of rows derives it once; the key text is kept beside it and compared, so a kept key
 *     never serves another key text;
 *   - the usual sources' key per connection, with what it was read from: the variable's value,
 *     or the identity of the file (device, inode, size, modification and change times). Each call
 *     looks at the sources again (a variable read and a stat or two, far less than reading and
 *     deriving) and reads them anew when one has changed, so a replaced key file counts from the
 *     next row on, in every connection alike.
 * Every key is wiped when it is released; the key texts kept with them too.
 */
#define _GNU_SOURCE /* dladdr, explicit_bzero */

#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "enkripsi/text.h"
#include "sqlite3ext.h"
#include "text_forms.h"

SQLITE_EXTENSION_INIT1

#define OLD_KEY_TEXT_VARIABLE "ENKRIPSI_OLD_KEY_TEXT"
#define OLD_KEY_FILE_VARIABLE "ENKRIPSI_OLD_KEY_FILE"

#ifndef ENKRIPSI_SYSTEM_INI
#define ENKRIPSI_SYSTEM_INI ""
#endif

/* ---- Wiped memory ------------------------------------------------------------------------ */

/* Bytes that may hold a value or a key text: their size is kept in front of them, so that the
 * destructor SQLite calls with the pointer alone wipes them all. */
typedef struct WipedHeader {
  size_t size; /* sqlite3_malloc's 8-byte alignment is all that bytes need */
} WipedHeader;

static void* wiped_alloc(size_t size) {
  WipedHeader* header;
  if (size > SIZE_MAX - sizeof(WipedHeader)) return NULL;
  header = sqlite3_malloc64(sizeof(WipedHeader) + size);
  if (header == NULL) return NULL;
  header->size = size;
  return header + 1;
}

static void wiped_free(void* data) {
  WipedHeader* header;
  if (data == NULL) return;
  header = (WipedHeader*)data - 1;
  explicit_bzero(header, sizeof(WipedHeader) + header->size);
  sqlite3_free(header);
}

/* ---- Arguments ---------------------------------------------------------------------------- */

static const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an INTEGER";
    case SQLITE_FLOAT:
      return "a REAL";
    case SQLITE_NULL:
      return "NULL";
    default:
      return "of another type";
  }
}

/* The bytes of a TEXT (its UTF-8 form) or BLOB argument. */
static int argument_bytes(sqlite3_value* value, const void** data, size_t* size) {
  const int type = sqlite3_value_type(value);
  if (type == SQLITE_TEXT) {
    *data = sqlite3_value_text(value);
  } else if (type == SQLITE_BLOB) {
    *data = sqlite3_value_blob(value);
  } else {
    return 0;
  }
  *size = (size_t)sqlite3_value_bytes(value);
  /* A NULL pointer here with a size is SQLite out of memory converting the value. */
  return *data != NULL || *size == 0;
}

/* The call's SQL error: "FUNCTION: " and the message that format makes of detail (format's one
 * %s, when it has one). */
static void report(sqlite3_context* context, const char* function, const char* format,
                   const char* detail) {
  char* message = sqlite3_mprintf(format, detail);
  char* full = message != NULL ? sqlite3_mprintf("%s: %s", function, message) : NULL;
  if (full == NULL) {
    sqlite3_result_error_nomem(context);
  } else {
    sqlite3_result_error(context, full, -1);
  }
  sqlite3_free(full);
  sqlite3_free(message);
}

/* The SQL error for a failed call of the text API. */
static void report_status(sqlite3_context* context, const char* function, int status,
                          const enkripsi_text_error* error) {
  switch (status) {
    case ENKRIPSI_TEXT_NO_MEMORY:
      sqlite3_result_error_nomem(context);
      return;
    case ENKRIPSI_TEXT_NOT_BASE64:
      report(context, function,
             "the stored text is not Base64 (an encrypted text is one line of canonical "
             "Base64, RFC 4648)",
             NULL);
      return;
    case ENKRIPSI_TEXT_NO_KEY_TEXT:
      report(context, function,
             strcmp(function, "enkripsi_rekey") == 0
                 ? "%s; or call enkripsi_rekey(stored, old_key_text, new_key_text)"
                 : "%s; or give the key text as the last argument",
             error->message);
      return;
    default:
      report(context, function, "%s", error->message);
      return;
  }
}

/* Whether a result of size bytes stays within the connection's longest value. */
static int fits(sqlite3_context* context, size_t size) {
  const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
  if (limit >= 0 && size <= (size_t)limit) return 1;
  sqlite3_result_error_toobig(context);
  return 0;
}

/* ---- Keys from a key text argument ------------------------------------------------------- */

/* A key as the auxiliary data of the key text argument it was made from. */
typedef struct ArgumentKey {
  enkripsi_text_cipher* cipher;
  size_t size;
  unsigned char key_text[]; /* size bytes */
} ArgumentKey;

static void argument_key_free(void* data) {
  ArgumentKey* key = data;
  if (key == NULL) return;
  enkripsi_text_cipher_free(key->cipher);
  explicit_bzero(key->key_text, key->size);
  sqlite3_free(key);
}

/* A key in use by one call: cipher, and when it was made by this call, the auxiliary data to
 * hand to SQLite once the call is done with it (SQLite may release it at once). */
typedef struct KeyUse {
  enkripsi_text_cipher* cipher;
  ArgumentKey* made;
  int argument;
} KeyUse;

/* The key of the key text in argument index; 0 after reporting the error. */
static int argument_key(sqlite3_context* context, const char* function, sqlite3_value** argv,
                        int index, KeyUse* use) {
  const void* key_text = NULL;
  size_t size = 0;
  ArgumentKey* kept = sqlite3_get_auxdata(context, index);
  ArgumentKey* made;
  enkripsi_text_error error;
  int status;

  use->cipher = NULL;
  use->made = NULL;
  use->argument = index;
  if (!argument_bytes(argv[index], &key_text, &size)) {
    if (sqlite3_value_type(argv[index]) == SQLITE_TEXT ||
        sqlite3_value_type(argv[index]) == SQLITE_BLOB) {
      sqlite3_result_error_nomem(context);
    } else {
      report(context, function, "the key text argument is %s; give TEXT or BLOB",
             type_name(sqlite3_value_type(argv[index])));
    }
    return 0;
  }
  if (kept != NULL && kept->size == size &&
      (size == 0 || memcmp(kept->key_text, key_text, size) == 0)) {
    use->cipher = kept->cipher;
    return 1;
  }
  if (size > SIZE_MAX - sizeof(ArgumentKey)) {
    sqlite3_result_error_toobig(context);
    return 0;
  }
  made = sqlite3_malloc64(sizeof(ArgumentKey) + size);
  if (made == NULL) {
    sqlite3_result_error_nomem(context);
    return 0;
  }
  made->size = size;
  if (size > 0) memcpy(made->key_text, key_text, size);
  status = enkripsi_text_cipher_new(key_text, size, &made->cipher, &error);
  if (status != ENKRIPSI_TEXT_OK) {
    made->cipher = NULL;
    argument_key_free(made);
    report_status(context, function, status, &error);
    return 0;
  }
  use->cipher = made->cipher;
  use->made = made;
  return 1;
}

/* Ends the use of a key: one made by this call is kept for the next rows. */
static void key_done(sqlite3_context* context, KeyUse* use) {
  if (use->made != NULL) sqlite3_set_auxdata(context, use->argument, use->made, argument_key_free);
  use->made = NULL;
  use->cipher = NULL;
}

/* ---- Keys from the usual sources, per connection ----------------------------------------- */

/* What a file name stood for when it was looked at: the stat answer, or the error. */
typedef struct FileIdentity {
  int error;
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
  struct timespec changed;
} FileIdentity;

static void identify(const char* path, FileIdentity* identity) {
  struct stat st;
  memset(identity, 0, sizeof *identity);
  if (path == NULL) return;
  if (stat(path, &st) != 0) {
    identity->error = errno == 0 ? EIO : errno;
    return;
  }
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  identity->size = st.st_size;
  identity->modified = st.st_mtim;
  identity->changed = st.st_ctim;
}

static int same_identity(const FileIdentity* a, const FileIdentity* b) {
  return a->error == b->error && a->device == b->device && a->inode == b->inode &&
         a->size == b->size && a->modified.tv_sec == b->modified.tv_sec &&
         a->modified.tv_nsec == b->modified.tv_nsec && a->changed.tv_sec == b->changed.tv_sec &&
         a->changed.tv_nsec == b->changed.tv_nsec;
}

typedef enum SourceKind {
  SOURCE_NONE = 0,
  SOURCE_TEXT_VARIABLE, /* the key text is the variable's value */
  SOURCE_FILE_VARIABLE, /* the variable names a key file */
  SOURCE_INI_FILES      /* the ini files (the usual sources only) */
} SourceKind;

/* The state of the sources a key is read from: which one counts, and what it holds now. */
typedef struct Sources {
  SourceKind kind;
  const char* value; /* the variable's value (not owned) */
  size_t value_size;
  FileIdentity files[2];
} Sources;

/* A key read from the sources, with the state they were in. */
typedef struct SourcesKey {
  enkripsi_text_cipher* cipher; /* NULL: none kept */
  int known;                    /* whether the state below is the one cipher was read in */
  SourceKind kind;
  char* value; /* wiped memory: a key text or a file name */
  size_t value_size;
  FileIdentity files[2];
} SourcesKey;

/* What a connection keeps; shared by its functions, released with the last of them. */
typedef struct Connection {
  int references;
  char* module_ini; /* enkripsi.ini beside this module, or NULL when its folder is unknown */
  SourcesKey current;
  SourcesKey old;
} Connection;

static void sources_key_drop(SourcesKey* key) {
  enkripsi_text_cipher_free(key->cipher);
  wiped_free(key->value);
  memset(key, 0, sizeof *key);
}

static void connection_release(void* data) {
  Connection* connection = data;
  if (connection == NULL || --connection->references > 0) return;
  sources_key_drop(&connection->current);
  sources_key_drop(&connection->old);
  sqlite3_free(connection->module_ini);
  sqlite3_free(connection);
}

static int same_sources(const SourcesKey* key, const Sources* now) {
  if (key->cipher == NULL || !key->known || key->kind != now->kind) return 0;
  if (now->kind == SOURCE_TEXT_VARIABLE || now->kind == SOURCE_FILE_VARIABLE) {
    if (key->value_size != now->value_size ||
        (now->value_size > 0 && memcmp(key->value, now->value, now->value_size) != 0)) {
      return 0;
    }
  }
  return same_identity(&key->files[0], &now->files[0]) &&
         same_identity(&key->files[1], &now->files[1]);
}

/* Keeps cipher as the key of the sources' state now (taken before the key was read, so that a
 * change made while it was read is seen at the next call). */
static void sources_key_keep(SourcesKey* key, const Sources* now, enkripsi_text_cipher* cipher) {
  char* value = NULL;
  sources_key_drop(key);
  key->cipher = cipher;
  if (now->value != NULL) {
    /* Without memory for the state the key serves this call alone: the next reads it again. */
    value = wiped_alloc(now->value_size + 1);
    if (value == NULL) return;
    memcpy(value, now->value, now->value_size);
    value[now->value_size] = '\0';
  }
  key->known = 1;
  key->kind = now->kind;
  key->value = value;
  key->value_size = now->value_size;
  key->files[0] = now->files[0];
  key->files[1] = now->files[1];
}

static void variable_source(Sources* now, SourceKind kind, const char* value) {
  now->kind = kind;
  now->value = value;
  now->value_size = strlen(value);
}

/* The usual sources in their order: the first that is set counts, and only it is looked at. */
static void usual_sources(const Connection* connection, Sources* now) {
  const char* text = getenv("ENKRIPSI_KEY_TEXT");
  const char* file = text == NULL ? getenv("ENKRIPSI_KEY_FILE") : NULL;
  memset(now, 0, sizeof *now);
  if (text != NULL) {
    variable_source(now, SOURCE_TEXT_VARIABLE, text);
  } else if (file != NULL) {
    variable_source(now, SOURCE_FILE_VARIABLE, file);
    identify(file, &now->files[0]);
  } else {
    now->kind = SOURCE_INI_FILES;
    identify(connection->module_ini, &now->files[0]);
    identify(ENKRIPSI_SYSTEM_INI[0] != '\0' ? ENKRIPSI_SYSTEM_INI : NULL, &now->files[1]);
  }
}

/* The old key's sources of enkripsi_rekey(stored): the variable ENKRIPSI_OLD_KEY_TEXT, else the
 * key file that ENKRIPSI_OLD_KEY_FILE names. */
static void old_sources(Sources* now) {
  const char* text = getenv(OLD_KEY_TEXT_VARIABLE);
  const char* file = text == NULL ? getenv(OLD_KEY_FILE_VARIABLE) : NULL;
  memset(now, 0, sizeof *now);
  if (text != NULL) {
    variable_source(now, SOURCE_TEXT_VARIABLE, text);
  } else if (file != NULL) {
    variable_source(now, SOURCE_FILE_VARIABLE, file);
    identify(file, &now->files[0]);
  }
}

/* The key of the usual sources; NULL after reporting the error. */
static enkripsi_text_cipher* current_key(sqlite3_context* context, const char* function) {
  Connection* connection = sqlite3_user_data(context);
  enkripsi_text_cipher* cipher = NULL;
  enkripsi_text_error error;
  Sources now;
  int status;

  usual_sources(connection, &now);
  if (same_sources(&connection->current, &now)) return connection->current.cipher;
  sources_key_drop(&connection->current);
  status = enkripsi_text_cipher_from_settings(&cipher, &error);
  if (status != ENKRIPSI_TEXT_OK) {
    report_status(context, function, status, &error);
    return NULL;
  }
  sources_key_keep(&connection->current, &now, cipher);
  return cipher;
}

/* The old key of enkripsi_rekey(stored); NULL after reporting the error. */
static enkripsi_text_cipher* old_key(sqlite3_context* context, const char* function) {
  Connection* connection = sqlite3_user_data(context);
  enkripsi_text_cipher* cipher = NULL;
  enkripsi_text_error error;
  Sources now;
  int status;

  old_sources(&now);
  if (same_sources(&connection->old, &now)) return connection->old.cipher;
  sources_key_drop(&connection->old);
  if (now.kind == SOURCE_NONE) {
    report(context, function,
           "no old key text: set the environment variable " OLD_KEY_TEXT_VARIABLE
           ", or " OLD_KEY_FILE_VARIABLE
           " to a key file that holds it, or call "
           "enkripsi_rekey(stored, old_key_text, new_key_text)",
           NULL);
    return NULL;
  }
  if (now.kind == SOURCE_TEXT_VARIABLE) {
    status = enkripsi_text_cipher_new(now.value, now.value_size, &cipher, &error);
  } else if (now.value_size == 0) {
    report(context, function,
           "" OLD_KEY_FILE_VARIABLE
           " is set but empty: set it to the old key file's "
           "path, or unset it",
           NULL);
    return NULL;
  } else {
    status = enkripsi_text_cipher_from_file(now.value, 0, &cipher, &error);
  }
  if (status != ENKRIPSI_TEXT_OK) {
    report_status(context, function, status, &error);
    return NULL;
  }
  sources_key_keep(&connection->old, &now, cipher);
  return cipher;
}

/* The key of a call: from its key text argument when it has one (index < argc), else from the
 * usual sources. 0 after reporting the error. */
static int call_key(sqlite3_context* context, const char* function, int argc, sqlite3_value** argv,
                    int index, KeyUse* use) {
  if (index < argc) return argument_key(context, function, argv, index, use);
  use->made = NULL;
  use->argument = -1;
  use->cipher = current_key(context, function);
  return use->cipher != NULL;
}

/* ---- Results ------------------------------------------------------------------------------ */

/* The Base64 text of size bytes at data as the call's result. */
static void result_encrypted(sqlite3_context* context, const char* function,
                             enkripsi_text_cipher* cipher, const void* data, size_t size) {
  const size_t length = enkripsi_text_encrypted_size(size);
  size_t written = 0;
  enkripsi_text_error error;
  char* text;
  int status;
  if (length == 0 && size != 0) {
    sqlite3_result_error_toobig(context);
    return;
  }
  if (!fits(context, length)) return;
  text = sqlite3_malloc64(length + 1);
  if (text == NULL) {
    sqlite3_result_error_nomem(context);
    return;
  }
  status = enkripsi_text_encrypt(cipher, data, size, text, length, &written, &error);
  if (status != ENKRIPSI_TEXT_OK) {
    sqlite3_free(text);
    report_status(context, function, status, &error);
    return;
  }
  sqlite3_result_text64(context, text, written, sqlite3_free, SQLITE_UTF8);
}

/* The bytes the stored text decrypts to, in wiped memory (*out, *out_size); 0 after reporting
 * the error. */
static int decrypt_stored(sqlite3_context* context, const char* function,
                          enkripsi_text_cipher* cipher, sqlite3_value* stored, unsigned char** out,
                          size_t* out_size) {
  const void* text = NULL;
  size_t size = 0;
  size_t capacity;
  unsigned char* bytes;
  enkripsi_text_error error;
  int status;
  if (!argument_bytes(stored, &text, &size)) {
    if (sqlite3_value_type(stored) == SQLITE_TEXT || sqlite3_value_type(stored) == SQLITE_BLOB) {
      sqlite3_result_error_nomem(context);
    } else {
      report(context, function, "the stored text is %s; give TEXT",
             type_name(sqlite3_value_type(stored)));
    }
    return 0;
  }
  capacity = enkripsi_text_decrypted_size(text, size);
  bytes = wiped_alloc(capacity);
  if (bytes == NULL) {
    sqlite3_result_error_nomem(context);
    return 0;
  }
  status = enkripsi_text_decrypt(cipher, text, size, bytes, capacity, out_size, &error);
  if (status != ENKRIPSI_TEXT_OK) {
    wiped_free(bytes);
    report_status(context, function, status, &error);
    return 0;
  }
  *out = bytes;
  return 1;
}

/* The encoding argument's form; TEXT_FORM_UNKNOWN after reporting the error. */
static TextForm encoding_argument(sqlite3_context* context, const char* function,
                                  sqlite3_value* value) {
  const unsigned char* name = NULL;
  TextForm form = TEXT_FORM_UNKNOWN;
  char* shown;
  if (sqlite3_value_type(value) == SQLITE_TEXT) {
    name = sqlite3_value_text(value);
    form = text_form_named((const char*)name, (size_t)sqlite3_value_bytes(value));
  }
  if (form != TEXT_FORM_UNKNOWN) return form;
  shown = name != NULL ? sqlite3_mprintf("'%.40s'", name) : sqlite3_mprintf("%s", "NULL");
  if (shown == NULL) {
    sqlite3_result_error_nomem(context);
    return TEXT_FORM_UNKNOWN;
  }
  report(context, function, "the encoding %s is none of 'UTF8' and 'WIN1252'", shown);
  sqlite3_free(shown);
  return TEXT_FORM_UNKNOWN;
}

/* ---- The SQL functions ------------------------------------------------------------------- */

/* enkripsi_encrypt(data [, key_text]) */
static void sql_encrypt(sqlite3_context* context, int argc, sqlite3_value** argv) {
  static const char function[] = "enkripsi_encrypt";
  const void* data = NULL;
  size_t size = 0;
  KeyUse key;
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
    report(context, function, "the data is %s; give TEXT or BLOB (CAST it to TEXT)",
           type_name(type));
    return;
  }
  if (!argument_bytes(argv[0], &data, &size)) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (!call_key(context, function, argc, argv, 1, &key)) return;
  result_encrypted(context, function, key.cipher, data, size);
  key_done(context, &key);
}

/* enkripsi_decrypt(stored [, key_text]) */
static void sql_decrypt(sqlite3_context* context, int argc, sqlite3_value** argv) {
  static const char function[] = "enkripsi_decrypt";
  unsigned char* bytes = NULL;
  size_t size = 0;
  KeyUse key;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (!call_key(context, function, argc, argv, 1, &key)) return;
  if (decrypt_stored(context, function, key.cipher, argv[0], &bytes, &size)) {
    if (fits(context, size)) {
      sqlite3_result_blob64(context, bytes, size, wiped_free);
    } else {
      wiped_free(bytes);
    }
  }
  key_done(context, &key);
}

/* enkripsi_encrypt_text(value, encoding [, key_text]) */
static void sql_encrypt_text(sqlite3_context* context, int argc, sqlite3_value** argv) {
  static const char function[] = "enkripsi_encrypt_text";
  const unsigned char* value;
  size_t size;
  TextForm form;
  KeyUse key;
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (type != SQLITE_TEXT) {
    report(context, function, "the value is %s; give TEXT (enkripsi_encrypt takes bytes)",
           type == SQLITE_BLOB ? "a BLOB" : type_name(type));
    return;
  }
  form = encoding_argument(context, function, argv[1]);
  if (form == TEXT_FORM_UNKNOWN) return;
  if (!call_key(context, function, argc, argv, 2, &key)) return;
  value = sqlite3_value_text(argv[0]);
  size = (size_t)sqlite3_value_bytes(argv[0]);
  if (value == NULL && size > 0) {
    sqlite3_result_error_nomem(context);
  } else if (form == TEXT_FORM_UTF8) {
    result_encrypted(context, function, key.cipher, value, size);
  } else {
    unsigned char* bytes = wiped_alloc(size);
    size_t converted = bytes != NULL ? text_utf8_to_win1252(value, size, bytes) : 0;
    if (bytes == NULL) {
      sqlite3_result_error_nomem(context);
    } else if (converted == (size_t)-1) {
      report(context, function,
             "the value holds a character that code page 1252 has no byte for, or is not "
             "UTF-8",
             NULL);
    } else {
      result_encrypted(context, function, key.cipher, bytes, converted);
    }
    wiped_free(bytes);
  }
  key_done(context, &key);
}

/* enkripsi_decrypt_text(stored, encoding [, key_text]) */
static void sql_decrypt_text(sqlite3_context* context, int argc, sqlite3_value** argv) {
  static const char function[] = "enkripsi_decrypt_text";
  unsigned char* bytes = NULL;
  size_t size = 0;
  TextForm form;
  KeyUse key;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  form = encoding_argument(context, function, argv[1]);
  if (form == TEXT_FORM_UNKNOWN) return;
  if (!call_key(context, function, argc, argv, 2, &key)) return;
  if (!decrypt_stored(context, function, key.cipher, argv[0], &bytes, &size)) {
    key_done(context, &key);
    return;
  }
  key_done(context, &key);
  if (memchr(bytes, '\0', size) != NULL) {
    report(context, function,
           "the value holds a NUL byte, which no TEXT may; "
           "enkripsi_decrypt gives its bytes",
           NULL);
    wiped_free(bytes);
    return;
  }
  if (form == TEXT_FORM_UTF8) {
    if (!text_is_utf8(bytes, size)) {
      report(context, function, "the value is not UTF-8; enkripsi_decrypt gives its bytes", NULL);
      wiped_free(bytes);
    } else if (fits(context, size)) {
      sqlite3_result_text64(context, (const char*)bytes, size, wiped_free, SQLITE_UTF8);
    } else {
      wiped_free(bytes);
    }
    return;
  }
  {
    /* Every byte has a character of at most three UTF-8 bytes. */
    unsigned char* text = size <= SIZE_MAX / 3 ? wiped_alloc(3 * size) : NULL;
    if (text == NULL) {
      sqlite3_result_error_nomem(context);
    } else {
      const size_t length = text_win1252_to_utf8(bytes, size, text);
      if (fits(context, length)) {
        sqlite3_result_text64(context, (const char*)text, length, wiped_free, SQLITE_UTF8);
        text = NULL;
      }
      wiped_free(text);
    }
    wiped_free(bytes);
  }
}

/* enkripsi_rekey(stored) and enkripsi_rekey(stored, old_key_text, new_key_text) */
static void sql_rekey(sqlite3_context* context, int argc, sqlite3_value** argv) {
  static const char function[] = "enkripsi_rekey";
  const void* stored = NULL;
  size_t size = 0;
  KeyUse old_use = {NULL, NULL, -1};
  KeyUse new_use = {NULL, NULL, -1};
  enkripsi_text_span item;
  enkripsi_text_buffer out = {NULL, 0};
  enkripsi_text_error error;
  int status;
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
    report(context, function, "the stored text is %s; give TEXT", type_name(type));
    return;
  }
  if (argc == 3) {
    if (!argument_key(context, function, argv, 1, &old_use)) return;
    if (!argument_key(context, function, argv, 2, &new_use)) {
      key_done(context, &old_use);
      return;
    }
  } else {
    old_use.cipher = old_key(context, function);
    if (old_use.cipher == NULL) return;
    new_use.cipher = current_key(context, function);
    if (new_use.cipher == NULL) return;
  }
  if (!argument_bytes(argv[0], &stored, &size)) {
    sqlite3_result_error_nomem(context);
  } else {
    item.data = stored;
    item.size = size;
    status = enkripsi_text_rekey_many_ciphers(old_use.cipher, new_use.cipher, NULL, NULL, 0, &item,
                                              1, &out, &error);
    if (status != ENKRIPSI_TEXT_OK) {
      report_status(context, function, status, &error);
    } else if (fits(context, out.size)) {
      sqlite3_result_text64(context, out.data, out.size, SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    enkripsi_text_buffer_free(&out);
  }
  key_done(context, &old_use);
  key_done(context, &new_use);
}

/* ---- Loading ------------------------------------------------------------------------------ */

/* An object of this module's own, whose address names the module's file to the loader. */
static const char kModuleAnchor = 0;

/* enkripsi.ini in the folder of this module's file, as the text API looks for it. */
static char* module_ini_path(void) {
  Dl_info info;
  char* resolved;
  char* slash;
  char* path;
  if (dladdr(&kModuleAnchor, &info) == 0 || info.dli_fname == NULL) return NULL;
  resolved = realpath(info.dli_fname, NULL);
  if (resolved == NULL) return NULL;
  slash = strrchr(resolved, '/');
  if (slash == NULL) {
    free(resolved);
    return NULL;
  }
  *slash = '\0';
  path = sqlite3_mprintf("%s/enkripsi.ini", resolved);
  free(resolved);
  return path;
}

typedef struct FunctionEntry {
  const char* name;
  int arguments;
  int with_key_text; /* a key text argument: the result depends on the arguments alone */
  void (*call)(sqlite3_context*, int, sqlite3_value**);
} FunctionEntry;

static const FunctionEntry kFunctions[] = {
    {"enkripsi_encrypt", 1, 0, sql_encrypt},
    {"enkripsi_encrypt", 2, 1, sql_encrypt},
    {"enkripsi_decrypt", 1, 0, sql_decrypt},
    {"enkripsi_decrypt", 2, 1, sql_decrypt},
    {"enkripsi_encrypt_text", 2, 0, sql_encrypt_text},
    {"enkripsi_encrypt_text", 3, 1, sql_encrypt_text},
    {"enkripsi_decrypt_text", 2, 0, sql_decrypt_text},
    {"enkripsi_decrypt_text", 3, 1, sql_decrypt_text},
    {"enkripsi_rekey", 1, 0, sql_rekey},
    {"enkripsi_rekey", 3, 1, sql_rekey},
};

/* The entry point SQLite looks up in a loaded extension: registers the functions on db.
 *
 * With a key text argument a function is deterministic (its result depends on its arguments
 * alone, so SQLite may use it in indexes, generated columns and CHECK constraints) and innocuous
 * (it reads nothing beyond its arguments, so a database's own schema may call it). Without one
 * it is neither: its key is the process's environment and files, which can change, and which a
 * view or trigger of a database from elsewhere must not be able to turn into an encryption or
 * decryption service under the user's key (with PRAGMA trusted_schema=OFF SQLite refuses such a
 * function in a schema). */
#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    int sqlite3_extension_init(sqlite3* db, char** error_message, const sqlite3_api_routines* api) {
  Connection* connection;
  int status = SQLITE_OK;
  SQLITE_EXTENSION_INIT2(api);

  connection = sqlite3_malloc64(sizeof *connection);
  if (connection == NULL) return SQLITE_NOMEM;
  memset(connection, 0, sizeof *connection);
  connection->references = 1; /* this function's own, given up at its end */
  connection->module_ini = module_ini_path();
  for (size_t i = 0; i < sizeof kFunctions / sizeof kFunctions[0] && status == SQLITE_OK; ++i) {
    const FunctionEntry* f = &kFunctions[i];
    const int flags =
        SQLITE_UTF8 | (f->with_key_text ? SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS : 0);
    ++connection->references; /* released by SQLite, also when the registration fails */
    status = sqlite3_create_function_v2(db, f->name, f->arguments, flags, connection, f->call, NULL,
                                        NULL, connection_release);
    if (status != SQLITE_OK && error_message != NULL) {
      *error_message =
          sqlite3_mprintf("enkripsi: cannot register %s: %s", f->name, sqlite3_errstr(status));
    }
  }
  connection_release(connection);
  return status;
}
