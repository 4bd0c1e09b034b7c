// SPDX-License-Identifier: BSD-2-Clause
// The tool's --key-file and --key-fd: the key text is the file's (or the descriptor's) bytes
// without one trailing LF or CRLF, so that a key file written by an editor or by `echo` holds
// the key text it shows.
#include <string>

#include "keytext/key_text.h"
#include "messages.h"
#include "platform/secret_file.h"

namespace enk::keytext {
namespace {

void StripOneLineEnd(SecretString& text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
}

}  // namespace

Status ReadKeyFile(const std::string& path, SecretString& key) {
  platform::FileKind kind = platform::FileKind::kUnknown;
  // Read into the key's own container: nothing of the file is ever held anywhere else.
  const Status read =
      platform::ReadSecretFile(path, kMaxFileBytes, key, messages::KeyFileShown(path), &kind);
  if (!read) return messages::KeyFileUnusable(path, read, kind);
  StripOneLineEnd(key);
  return {};
}

Status ReadKeyDescriptor(int descriptor, const std::string& shown, SecretString& key) {
  const Status read = platform::ReadSecretDescriptor(descriptor, kMaxFileBytes, key, shown);
  if (read.code() == StatusCode::kUnusable) {
    return {read.code(), "cannot read " + shown + ": larger than " +
                             std::to_string(kMaxFileBytes >> 10) + " KiB, which no key text needs"};
  }
  if (!read) return read;
  StripOneLineEnd(key);
  return {};
}

}  // namespace enk::keytext
