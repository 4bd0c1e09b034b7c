// SPDX-License-Identifier: BSD-2-Clause
// ReadableFile on POSIX systems: open(2) with O_NONBLOCK, so that a FIFO opens at once instead
// of waiting for a writer, and fstat(2) on what was opened, so that the kind told is that of
// the very file read.
#include "readable_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace enk::platform {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kDevice;
}

}  // namespace

ReadableFile::~ReadableFile() {
  if (handle_ >= 0 && owned_) ::close(static_cast<int>(handle_));
}

std::error_code ReadableFile::Open(const std::filesystem::path& path, FileKind& kind,
                                   std::uint64_t& size) {
  // No terminal of ours, and no child inherits it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A socket, or a device without its driver, cannot be opened at all: told by its name.
    const std::error_code error = LastError();
    if (error.value() != ENXIO || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
      return error;
    kind = KindOf(st.st_mode);
    return {};
  }
  handle_ = fd;
  if (::fstat(fd, &st) != 0) return LastError();
  kind = KindOf(st.st_mode);
  size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

std::error_code ReadableFile::Borrow(int descriptor) {
  if (descriptor < 0 || ::fcntl(descriptor, F_GETFD) < 0) return {EBADF, std::generic_category()};
  handle_ = descriptor;
  owned_ = false;
  return {};
}

std::error_code ReadableFile::Read(char* into, std::size_t room, std::size_t& got) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle_), into, room);
    // A borrowed descriptor may be non-blocking (a pipe its opener set so): wait for its data.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{static_cast<int>(handle_), POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return LastError();
      errno = EINTR;  // then read again
    }
  } while (n < 0 && errno == EINTR);
  if (n < 0) return LastError();
  got = static_cast<std::size_t>(n);
  return {};
}

bool ReadableFile::Missing(const std::error_code& error) noexcept {
  return error.value() == ENOENT || error.value() == ENOTDIR;
}

}  // namespace enk::platform
