// SPDX-License-Identifier: BSD-2-Clause
// What the output file does alike on every system: the names it takes, its messages, a
// descriptor taken as its stream, closing and giving up.
#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>  // close
#else
#include <unistd.h>
#endif

#include "platform/std_streams.h"

namespace enk::platform {

OutputFile::~OutputFile() { Discard(); }

Status OutputFile::Open(const std::string& path) {
  if (path == "-") {
    OpenStandardOutput();
    return {};
  }
  shown_ = path;
  // Opened by that name it would be the null device that stands in for the closed stream,
  // written into nothing where the closed stream is an error.
  if (NamesClosedDescriptor(path)) {
    errno = EBADF;
    return CannotWrite();
  }
  // No file has the empty name; taken as a path, it would be the folder "." or a temporary
  // beside nothing.
  if (path.empty()) {
    errno = ENOENT;
    return CannotWrite();
  }
  return OpenNamed(path);
}

Status OutputFile::CannotWrite() const {
  const int error = errno;
  return {StatusCode::kIo, "cannot write " + shown_ + ": " + std::strerror(error)};
}

Status OutputFile::Take(int fd) {
  file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    return CannotWrite();
  }
  owned_ = true;
  return {};
}

bool OutputFile::CloseFile(bool ok) {
  if (!owned_) return ok;
  const int saved = errno;
  const bool closed = std::fclose(file_) == 0;
  owned_ = false;
  file_ = nullptr;
  if (!ok && saved != 0) errno = saved;  // the first failure's reason
  return ok && closed;
}

Status OutputFile::CommitFailed() {
  if (errno == 0) errno = EIO;  // a write failed earlier; its own reason is gone by now
  Status failed = CannotWrite();
  Discard();
  return failed;
}

}  // namespace enk::platform
