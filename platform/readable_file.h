// SPDX-License-Identifier: BSD-2-Clause
// A file opened for reading as a secret's reading needs it, on each system alike (posix/ and
// win32/ hold the two): the open never waits, what the path names is told before anything is
// read, and reads go into the caller's memory with no buffer of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/secret_file.h"

namespace enk::platform {

class ReadableFile {
 public:
  ReadableFile() = default;
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // Opens path without waiting on it (for a FIFO's writer, say). On success kind tells what it
  // names and, for a regular file, size its size; what is no regular file may be left unopened.
  std::error_code Open(const std::filesystem::path& path, FileKind& kind, std::uint64_t& size);
  // Reads through descriptor, a C runtime descriptor the caller opened and keeps: it is read
  // where it stands (a pipe, a file from its offset) and never closed here.
  std::error_code Borrow(int descriptor);
  // Reads up to room bytes; got is 0 at the end of the file.
  std::error_code Read(char* into, std::size_t room, std::size_t& got);
  // Whether an error of Open says that nothing is there.
  static bool Missing(const std::error_code& error) noexcept;

 private:
  std::intptr_t handle_ = -1;  // the descriptor, or the HANDLE (INVALID_HANDLE_VALUE is -1)
  bool owned_ = true;          // closed with this object: false for a borrowed descriptor
};

}  // namespace enk::platform
