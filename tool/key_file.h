// --key-file: the key text is the file's bytes without one trailing LF or CRLF. The file is
// read straight into a wiping container (no stream buffer, no growing string that would leave
// copies of the key in freed memory), without blocking on a FIFO or a device planted in its
// place, and only when it is a regular file of a sensible size.
#pragma once

#include <cstddef>
#include <string>

#include "platform/secret.h"

namespace enk::tool {

// A key text is a password, not a document.
inline constexpr std::size_t kMaxKeyFileBytes = std::size_t{64} << 10;

// Removes one trailing LF or CRLF.
void StripOneLineEnd(SecretString& text);

// Fills key with the key text of the file at path; on failure returns false with
// "cannot read the key file PATH: REASON" in error and leaves key empty.
bool ReadKeyFile(const std::string& path, SecretString& key, std::string& error);

}  // namespace enk::tool
