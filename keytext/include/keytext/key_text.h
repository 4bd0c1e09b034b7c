// KeyText, the library's one setting: the raw bytes that the cipher key is derived from. There is
// no built-in value; a deployment sets it, and its value is never logged or shown. It comes
// from, in this order:
//   1. the environment variable ENKRIPSI_KEY_TEXT, when set (set but empty: the empty key text);
//   2. else the first KeyText= line of enkripsi.ini in the folder of the module's own file.
// The tool also takes it from a key file of its own (--key-file). Every file is read through
// platform/secret_file.h: a regular file of at most kMaxFileBytes, opened without waiting on it,
// straight into a wiping container; every copy of the key text is held in one
// (platform/secret.h).
//
// Each answer is a Status: kOk with the key text; kNotFound when nothing is configured (the
// message says how to configure it, and which ini file was looked for); kUnusable or kIo when a
// file is there but cannot be used (the message names the file and why).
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
inline constexpr const char* kIniFileName = "enkripsi.ini";
// A key text is a password, not a document: no file it is read from may be larger.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 10;

// The value of the first "KeyText=" line of an ini file's content, in any section: the bytes
// after "=" up to the line end (a CR before the LF is not part of it), without the blanks (spaces,
// tabs) around them. The name is matched without regard to case, with blanks before and after
// it. A value in double or single quotes is what stands between them, blanks included. A UTF-8
// byte order mark at the start is skipped.
std::optional<SecretString> KeyTextFromIni(std::string_view content);

// The configured key text, into key: env_value (the environment variable, null when unset)
// wins, even when empty; else the ini file at ini_path (empty: none known), when it is there.
// Messages start "KeyText is not configured: ". On failure key is empty.
Status ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path,
                      SecretString& key);

// The key text of a key file, into key: the file's bytes without one trailing LF or CRLF.
// Messages read "cannot read the key file PATH: REASON", PATH as given. On failure key is empty.
Status ReadKeyFile(const std::string& path, SecretString& key);

// KeyText as this process uses it: resolved on first use from ENKRIPSI_KEY_TEXT and enkripsi.ini
// beside the module, then kept for the life of the process, answer and key text alike (key
// views it when the answer is kOk). A failure to resolve it for want of memory is tried again
// at the next call.
const Status& ProcessKeyText(std::string_view& key);

}  // namespace enk::keytext
