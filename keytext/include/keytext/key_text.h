// SPDX-License-Identifier: BSD-2-Clause
// KeyText, the library's one setting: the raw bytes that the cipher key is derived from. There is
// no built-in value; a deployment sets it, and its value is never logged or shown. The library,
// the tool and the Python package take it from the first of these that is set:
//   1. the environment variable ENKRIPSI_KEY_TEXT, when set (set but empty: the empty key text);
//   2. the environment variable ENKRIPSI_KEY_FILE, when set: the named file's bytes without one
//      trailing LF or CRLF, as a key file (set but empty: an error, not "unset");
//   3. the first KeyText= line of enkripsi.ini in the folder of the module's own file;
//   4. on Linux, the first KeyText= line of the installed tree's enkripsi.ini,
//      SYSCONFDIR/enkripsi/enkripsi.ini (/etc/enkripsi/enkripsi.ini for the prefix /usr).
// An ini file that is missing passes to the next source; one that is there but cannot be used
// (or holds no KeyText line) is an error that names it, never passed over.
// The tool also takes it from a key file of its own (--key-file). Every file is read through
// platform/secret_file.h: a regular file of at most kMaxFileBytes, opened without waiting on it,
// straight into a wiping container; every copy of the key text is held in one
// (platform/secret.h).
//
// Each answer is a Status: kOk with the key text; kNotFound when nothing is configured (the
// message says how to configure it, and which ini files were looked for); kUnusable or kIo when
// a source is set or there but cannot be used (the message names it and why).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret.h"
#include "platform/status.h"

namespace enk::keytext {

inline constexpr const char* kVariable = "ENKRIPSI_KEY_TEXT";
inline constexpr const char* kFileVariable = "ENKRIPSI_KEY_FILE";
inline constexpr const char* kIniFileName = "enkripsi.ini";
// A key text is a password, not a document: no file it is read from may be larger.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 10;

// The value of the first "KeyText=" line of an ini file's content, in any section: the bytes
// after "=" up to the line end (a CR before the LF is not part of it), without the blanks (spaces,
// tabs) around them. The name is matched without regard to case, with blanks before and after
// it. A value in double or single quotes is what stands between them, blanks included. A UTF-8
// byte order mark at the start is skipped.
std::optional<SecretString> KeyTextFromIni(std::string_view content);

// The sources of a key text, in the order they count. A null variable is unset; an empty path
// is a file that is not looked for.
struct Sources {
  const char* key_text = nullptr;    // ENKRIPSI_KEY_TEXT's value
  const char* key_file = nullptr;    // ENKRIPSI_KEY_FILE's value
  std::filesystem::path module_ini;  // enkripsi.ini beside the module
  std::filesystem::path system_ini;  // the installed tree's enkripsi.ini
};

// The key text of the first source that is set, into key. Messages start "KeyText is not
// configured: ". On failure key is empty.
Status ResolveKeyText(const Sources& sources, SecretString& key);
// The same with the first variable and one ini file alone.
Status ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path,
                      SecretString& key);

// The installed tree's enkripsi.ini as this build was configured (CMake's
// CMAKE_INSTALL_FULL_SYSCONFDIR, then enkripsi/enkripsi.ini): a build tree looks there too.
// Empty where there is none (anywhere but Linux).
const char* SystemIniPath() noexcept;

// The sources as this process has them: its environment now, the ini beside the module's own
// file, SystemIniPath().
Sources ProcessSources();

// The key text of a key file, into key: the file's bytes without one trailing LF or CRLF.
// Messages read "cannot read the key file PATH: REASON", PATH as given. On failure key is empty.
Status ReadKeyFile(const std::string& path, SecretString& key);

// The key text read from an open descriptor (the tool's --key-fd: a pipe, or a file the shell
// opened), by the key file's rules: up to its end, at most kMaxFileBytes, without one trailing
// LF or CRLF. shown names it in messages: "cannot read SHOWN: REASON". On failure key is empty.
Status ReadKeyDescriptor(int descriptor, const std::string& shown, SecretString& key);

// KeyText as this process uses it: ResolveKeyText(ProcessSources()). A key text once found is
// kept for the life of the process and never changes (key views it when the answer is kOk); a
// call that finds none looks again at the next call, so a setting made after a failed call
// counts without a restart. Any thread may call it, several at once, and in a fork handler: it
// takes no lock. Each failure answered is kept as well, once per distinct message, since its
// message may reach a host that keeps the pointer. Throws std::bad_alloc for want of memory.
const Status& ProcessKeyText(std::string_view& key);

}  // namespace enk::keytext
