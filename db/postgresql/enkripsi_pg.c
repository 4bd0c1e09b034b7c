/* SPDX-License-Identifier: BSD-2-Clause
 * The PostgreSQL extension's functions: enkripsi_encrypt, enkripsi_decrypt and enkripsi_rekey,
 * on the text API (<enkripsi/text.h>) linked into the module.
 *
 * The key text never passes through SQL: it is read from the file that the setting
 * enkripsi.key_file names (enkripsi.old_key_file for the old key of enkripsi_rekey), settable
 * only by a superuser or in the server's configuration, by the text API's rules for key files
 * and only when no other account may read the file. The key derived from it is kept per call
 * site (the FmgrInfo's fn_extra, in its fn_mcxt) for as long as the setting names the same file
 * and the file is the same one (device, inode, modification time, size); it is wiped when that
 * memory is released and, for whatever is still held then, when the backend ends.
 *
 * The text API never raises anything: every call returns a status, and errors are reported
 * with ereport only after the call has returned, so neither a C++ exception nor PostgreSQL's
 * longjmp ever crosses the other.
 */
/* The server's rule: postgres.h comes before every other header. */
/* clang-format off */
#include "postgres.h"
/* clang-format on */

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "access/xact.h"
#include "enkripsi/text.h"
#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "storage/ipc.h"
#include "utils/builtins.h"
#include "utils/guc.h"
#include "utils/memutils.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(enkripsi_pg_encrypt);
PG_FUNCTION_INFO_V1(enkripsi_pg_encrypt_text);
PG_FUNCTION_INFO_V1(enkripsi_pg_decrypt);
PG_FUNCTION_INFO_V1(enkripsi_pg_decrypt_text);
PG_FUNCTION_INFO_V1(enkripsi_pg_rekey);

void _PG_init(void);

#define KEY_FILE_SETTING "enkripsi.key_file"
#define OLD_KEY_FILE_SETTING "enkripsi.old_key_file"

/* The settings: file names only, never a key text. */
static char* key_file_setting = NULL;
static char* old_key_file_setting = NULL;

/* One key as a call site holds it: the handle and what it was made from. */
typedef struct CachedKey {
  enkripsi_text_cipher* cipher; /* NULL: none made yet, or dropped */
  char* path;                   /* the setting's value it was read from, in fn_mcxt */
  dev_t dev;
  ino_t ino;
  struct timespec mtime;
  off_t size;
  TimestampTz checked; /* the statement whose start last saw the file as it is */
} CachedKey;

/* What one call site keeps in fn_extra. */
typedef struct CallKeys {
  CachedKey current; /* enkripsi.key_file */
  CachedKey old;     /* enkripsi.old_key_file, for enkripsi_rekey */
  MemoryContextCallback release;
  struct CallKeys* previous; /* in live_keys until released */
  struct CallKeys* next;
} CallKeys;

/* Every CallKeys not yet released, so that the backend's end wipes what a context still held. */
static CallKeys* live_keys = NULL;

static void drop_key(CachedKey* key) {
  enkripsi_text_cipher* cipher = key->cipher;
  key->cipher = NULL;
  enkripsi_text_cipher_free(cipher);
}

static void release_call_keys(void* arg) {
  CallKeys* keys = (CallKeys*)arg;
  drop_key(&keys->current);
  drop_key(&keys->old);
  if (keys->previous == NULL && live_keys != keys) return; /* released at the backend's end */
  if (keys->previous != NULL)
    keys->previous->next = keys->next;
  else
    live_keys = keys->next;
  if (keys->next != NULL) keys->next->previous = keys->previous;
  keys->previous = keys->next = NULL;
}

static void release_all_keys(int code, Datum arg) {
  (void)code;
  (void)arg;
  while (live_keys != NULL) release_call_keys(live_keys);
}

void _PG_init(void) {
  DefineCustomStringVariable(
      KEY_FILE_SETTING, "The file whose bytes are the key text of the enkripsi functions.",
      "The key text is the file's bytes without one trailing LF or CRLF; the file must be a "
      "regular file of at most 64 KiB, owned by the server's account, that no other account "
      "may read or write.",
      &key_file_setting, NULL, PGC_SUSET, 0, NULL, NULL, NULL);
  DefineCustomStringVariable(OLD_KEY_FILE_SETTING,
                             "The key file that enkripsi_rekey decrypts stored texts with.",
                             "Read by the same rules as enkripsi.key_file.", &old_key_file_setting,
                             NULL, PGC_SUSET, 0, NULL, NULL, NULL);
  MarkGUCPrefixReserved("enkripsi");
  on_proc_exit(release_all_keys, (Datum)0);
}

static CallKeys* call_keys(FunctionCallInfo fcinfo) {
  FmgrInfo* flinfo = fcinfo->flinfo;
  CallKeys* keys = (CallKeys*)flinfo->fn_extra;
  if (keys == NULL) {
    keys = MemoryContextAllocZero(flinfo->fn_mcxt, sizeof(CallKeys));
    keys->release.func = release_call_keys;
    keys->release.arg = keys;
    keys->next = live_keys;
    if (live_keys != NULL) live_keys->previous = keys;
    live_keys = keys;
    MemoryContextRegisterResetCallback(flinfo->fn_mcxt, &keys->release);
    flinfo->fn_extra = keys;
  }
  return keys;
}

static bool same_file(const CachedKey* key, const struct stat* st) {
  return key->dev == st->st_dev && key->ino == st->st_ino &&
         key->mtime.tv_sec == st->st_mtim.tv_sec && key->mtime.tv_nsec == st->st_mtim.tv_nsec &&
         key->size == st->st_size;
}

/* The handle for the key file that the setting names now. The file's identity is looked at once
 * per statement (a stat for every row would cost as much as the encryption): a statement uses
 * one key from start to end, and the next statement sees a file replaced meanwhile. */
static enkripsi_text_cipher* key_for(FunctionCallInfo fcinfo, CachedKey* key, const char* setting,
                                     const char* path) {
  TimestampTz statement = GetCurrentStatementStartTimestamp();
  struct stat st;
  enkripsi_text_error error;
  enkripsi_text_cipher* cipher = NULL;
  int status;

  if (path == NULL || path[0] == '\0')
    ereport(ERROR,
            (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE), errmsg("%s is not set", setting),
             errhint("Name a key file owned by the server's account with mode 0600, with "
                     "ALTER SYSTEM SET %s or in postgresql.conf, then reload the "
                     "configuration.",
                     setting)));
  if (key->cipher != NULL && key->checked == statement && strcmp(key->path, path) == 0)
    return key->cipher;

  if (stat(path, &st) != 0) {
    int reason = errno;
    ereport(ERROR, (errcode_for_file_access(), errmsg("%s: cannot read the key file %s: %s",
                                                      setting, path, strerror(reason))));
  }
  if (key->cipher != NULL && strcmp(key->path, path) == 0 && same_file(key, &st)) {
    key->checked = statement;
    return key->cipher;
  }

  drop_key(key);
  if (S_ISREG(st.st_mode) && st.st_uid != geteuid())
    ereport(ERROR, (errcode(ERRCODE_CONFIG_FILE_ERROR),
                    errmsg("%s: cannot read the key file %s: it is not owned by the "
                           "server's account",
                           setting, path)));
  if (S_ISREG(st.st_mode) && st.st_size == 0)
    ereport(ERROR, (errcode(ERRCODE_CONFIG_FILE_ERROR),
                    errmsg("%s: cannot read the key file %s: the file is empty", setting, path)));
  status = enkripsi_text_cipher_from_file(path, ENKRIPSI_TEXT_PRIVATE_FILE, &cipher, &error);
  if (status != ENKRIPSI_TEXT_OK)
    ereport(ERROR, (errcode(status == ENKRIPSI_TEXT_NO_MEMORY ? ERRCODE_OUT_OF_MEMORY
                                                              : ERRCODE_CONFIG_FILE_ERROR),
                    errmsg("%s: %s", setting, error.message),
                    errhint("The key file must be a regular file of at most 64 KiB, owned by the "
                            "server's account, with mode 0600 or 0400.")));

  /* Held before anything below may fail, so that the release callback wipes it. */
  key->cipher = cipher;
  if (key->path != NULL) pfree(key->path);
  key->path = MemoryContextStrdup(fcinfo->flinfo->fn_mcxt, path);
  key->dev = st.st_dev;
  key->ino = st.st_ino;
  key->mtime = st.st_mtim;
  key->size = st.st_size;
  key->checked = statement;
  return cipher;
}

static enkripsi_text_cipher* current_key(FunctionCallInfo fcinfo) {
  return key_for(fcinfo, &call_keys(fcinfo)->current, KEY_FILE_SETTING, key_file_setting);
}

static void report_failure(int status, const enkripsi_text_error* error) pg_attribute_noreturn();

/* Raises the ERROR for a failed call of the text API. */
static void report_failure(int status, const enkripsi_text_error* error) {
  if (status == ENKRIPSI_TEXT_NOT_BASE64)
    ereport(ERROR,
            (errcode(ERRCODE_INVALID_TEXT_REPRESENTATION), errmsg("the stored text is not Base64"),
             errdetail("An encrypted text is one line of canonical Base64 (RFC 4648).")));
  if (status == ENKRIPSI_TEXT_NO_MEMORY)
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
  ereport(ERROR,
          (errcode(ERRCODE_EXTERNAL_ROUTINE_EXCEPTION), errmsg("enkripsi: %s", error->message)));
  pg_unreachable();
}

/* The text value of the Base64 text of size bytes at data. */
static text* encrypt_bytes(enkripsi_text_cipher* cipher, const char* data, size_t size) {
  size_t length = enkripsi_text_encrypted_size(size);
  size_t written = 0;
  enkripsi_text_error error;
  text* result;
  int status;

  if ((length == 0 && size != 0) || length > MaxAllocSize - VARHDRSZ)
    ereport(ERROR,
            (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
             errmsg("the encrypted text of %zu bytes would exceed the largest text value", size)));
  result = (text*)palloc(VARHDRSZ + length);
  status = enkripsi_text_encrypt(cipher, data, size, VARDATA(result), length, &written, &error);
  if (status != ENKRIPSI_TEXT_OK) report_failure(status, &error);
  SET_VARSIZE(result, VARHDRSZ + written);
  return result;
}

/* The bytes that the stored text decrypts to, as a varlena (bytea or text alike). */
static struct varlena* decrypt_text(enkripsi_text_cipher* cipher, const text* stored) {
  const char* data = VARDATA_ANY(stored);
  size_t size = VARSIZE_ANY_EXHDR(stored);
  size_t capacity = enkripsi_text_decrypted_size(data, size);
  size_t written = 0;
  enkripsi_text_error error;
  struct varlena* result = (struct varlena*)palloc(VARHDRSZ + capacity);
  int status =
      enkripsi_text_decrypt(cipher, data, size, VARDATA(result), capacity, &written, &error);
  if (status != ENKRIPSI_TEXT_OK) report_failure(status, &error);
  SET_VARSIZE(result, VARHDRSZ + written);
  return result;
}

static int encoding_of(Name name) {
  int encoding = pg_char_to_encoding(NameStr(*name));
  if (encoding < 0 || !PG_VALID_ENCODING(encoding))
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("\"%s\" is not a valid encoding name", NameStr(*name))));
  return encoding;
}

Datum enkripsi_pg_encrypt(PG_FUNCTION_ARGS) {
  bytea* data = PG_GETARG_BYTEA_PP(0);
  enkripsi_text_cipher* cipher = current_key(fcinfo);
  PG_RETURN_TEXT_P(encrypt_bytes(cipher, VARDATA_ANY(data), VARSIZE_ANY_EXHDR(data)));
}

/* The value's characters in the named encoding: a host that stores code page 1252 bytes gets
 * the texts it would have made itself from the same characters. */
Datum enkripsi_pg_encrypt_text(PG_FUNCTION_ARGS) {
  text* value = PG_GETARG_TEXT_PP(0);
  int encoding = encoding_of(PG_GETARG_NAME(1));
  const char* source = VARDATA_ANY(value);
  int size = VARSIZE_ANY_EXHDR(value);
  char* converted = pg_server_to_any(source, size, encoding);
  size_t length = converted == source ? (size_t)size : strlen(converted);
  enkripsi_text_cipher* cipher = current_key(fcinfo);
  text* result = encrypt_bytes(cipher, converted, length);
  if (converted != source) pfree(converted);
  PG_RETURN_TEXT_P(result);
}

Datum enkripsi_pg_decrypt(PG_FUNCTION_ARGS) {
  text* stored = PG_GETARG_TEXT_PP(0);
  enkripsi_text_cipher* cipher = current_key(fcinfo);
  PG_RETURN_BYTEA_P(decrypt_text(cipher, stored));
}

/* The decrypted bytes read as characters of the named encoding, converted to the database's
 * (checked as such: bytes that are no characters there, a NUL too, raise an ERROR). */
Datum enkripsi_pg_decrypt_text(PG_FUNCTION_ARGS) {
  text* stored = PG_GETARG_TEXT_PP(0);
  int encoding = encoding_of(PG_GETARG_NAME(1));
  enkripsi_text_cipher* cipher = current_key(fcinfo);
  struct varlena* bytes = decrypt_text(cipher, stored);
  const char* source = VARDATA(bytes);
  int size = VARSIZE(bytes) - VARHDRSZ;
  char* converted = pg_any_to_server(source, size, encoding);
  text* result;
  if (converted == source) PG_RETURN_TEXT_P((text*)bytes);
  result = cstring_to_text(converted);
  pfree(converted);
  pfree(bytes);
  PG_RETURN_TEXT_P(result);
}

/* The value that the stored text holds under the old key file, encrypted under the current one.
 * The value itself is wiped before its memory is released. */
Datum enkripsi_pg_rekey(PG_FUNCTION_ARGS) {
  text* stored = PG_GETARG_TEXT_PP(0);
  CallKeys* keys = call_keys(fcinfo);
  enkripsi_text_cipher* old_cipher =
      key_for(fcinfo, &keys->old, OLD_KEY_FILE_SETTING, old_key_file_setting);
  enkripsi_text_cipher* new_cipher =
      key_for(fcinfo, &keys->current, KEY_FILE_SETTING, key_file_setting);
  struct varlena* value = decrypt_text(old_cipher, stored);
  text* volatile result = NULL;
  PG_TRY();
  { result = encrypt_bytes(new_cipher, VARDATA(value), VARSIZE(value) - VARHDRSZ); }
  PG_FINALLY();
  {
    explicit_bzero(VARDATA(value), VARSIZE(value) - VARHDRSZ);
    pfree(value);
  }
  PG_END_TRY();
  PG_RETURN_TEXT_P(result);
}
