// SPDX-License-Identifier: BSD-2-Clause
// Reading a secret (a key text, a file that holds one) from a file. The file is read only when
// it is a regular file of at most a given size; whatever else stands at the path (a FIFO
// without a writer, a device, a folder) is refused at once, never waited for. The bytes go
// straight into a wiping container, so no stream buffer or grown string leaves a copy of them
// in freed memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/secret.h"
#include "platform/status.h"

namespace enk::platform {

// What a path names, as far as reading it goes.
enum class FileKind { kUnknown, kRegular, kFolder, kFifo, kSocket, kDevice };

// "a regular file", "a folder", "a FIFO", "a socket", "a device"; "a file" for kUnknown.
const char* Describe(FileKind kind) noexcept;

// Reads the whole regular file at path, of at most limit bytes, into content; shown is the file
// as messages name it. The answer:
//   kOk        content holds the file's bytes;
//   kNotFound  nothing is there (the file, or a folder on the way, is missing);
//   kUnusable  it is not a regular file, or it is larger than limit (also when it grew past
//              limit while being read);
//   kIo        the system refused to open or to read it.
// Every message reads "cannot read SHOWN: REASON", the reason being the system's or "not a
// regular file (a FIFO)", "larger than LIMIT bytes". On failure content is empty. *kind, where
// given, tells what path names (kUnknown when nothing could be told), for callers that word
// their own message.
Status ReadSecretFile(const std::filesystem::path& path, std::size_t limit, SecretString& content,
                      const std::string& shown, FileKind* kind = nullptr);

// Reads what the open descriptor gives up to its end (a pipe until its writers close it, a file
// from where it stands), at most limit bytes, into content; the descriptor stays open. Whatever
// it names is read, since its opener chose it. The answer:
//   kOk        content holds the bytes;
//   kIo        the descriptor is not open ("Bad file descriptor"), or reading it failed;
//   kUnusable  more than limit bytes came (at most limit + 1 are read).
// Messages read as ReadSecretFile's. On failure content is empty.
Status ReadSecretDescriptor(int descriptor, std::size_t limit, SecretString& content,
                            const std::string& shown);

}  // namespace enk::platform
