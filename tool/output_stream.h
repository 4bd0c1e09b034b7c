// SPDX-License-Identifier: BSD-2-Clause
// The output of a run as its writers see it: a stream, and the name a failure to write it is
// reported by, so that a full disk or a file-size limit met halfway names the file the user gave.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/status.h"
#include "tool/messages.h"

namespace enk::tool {

class OutputStream {
 public:
  // name: the output file as the user named it; empty for standard output.
  OutputStream(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

  std::FILE* file() const noexcept { return file_; }

  // Every byte of data, or the write's failure.
  Status Write(std::string_view data) const {
    if (data.empty() || std::fwrite(data.data(), 1, data.size(), file_) == data.size()) return {};
    return WriteError(name_, errno);
  }

  // What the stream holds reaches the file; a write that failed earlier fails here too, with
  // the reason it left in errno.
  Status Flush() const {
    if (std::fflush(file_) == 0 && !std::ferror(file_)) return {};
    return WriteError(name_, errno);
  }

 private:
  std::FILE* file_;
  std::string name_;
};

}  // namespace enk::tool
