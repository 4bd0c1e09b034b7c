// SPDX-License-Identifier: BSD-2-Clause
// The output file on Windows: a named temporary beside the target, created exclusively, with a
// random name; SIGINT and SIGTERM (Ctrl+C, Ctrl+Break) remove it, and Commit renames it over
// the target.
#include "platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace enk::platform {
namespace {

// The temporary that a signal must remove, in storage the handler may read: a signal handler
// can only unlink a path it finds ready.
char g_pending_path[4096];
volatile std::sig_atomic_t g_has_pending = 0;

extern "C" void RemovePendingAndReraise(int signal_number) {
  const int saved = errno;
  if (g_has_pending) _unlink(g_pending_path);
  errno = saved;
  // The handler was installed to run once: the default action (termination by this signal, as
  // the caller expects to see it) follows as soon as the handler returns.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void InstallSignalHandlers() {
  std::signal(SIGINT, RemovePendingAndReraise);
  std::signal(SIGTERM, RemovePendingAndReraise);
}

// Creates a file of its own beside target (_O_EXCL: never someone else's file). Returns its
// descriptor, or -1 with errno set.
int CreateTemporary(const std::string& target, std::string& path) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".enkripsi-%06x", random() & 0xFFFFFFu);
    path = target + suffix;
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

void OutputFile::OpenStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  file_ = stdout;
  shown_ = "standard output";
}

Status OutputFile::OpenNamed(const std::string& path) {
  struct _stat st {};
  const bool exists = _stat(path.c_str(), &st) == 0;
  const bool regular = exists && (st.st_mode & _S_IFMT) == _S_IFREG;
  if (exists && !regular) {
    // A device or a folder: written in place (a folder fails here, with its reason).
    return Take(_open(path.c_str(), _O_WRONLY | _O_BINARY));
  }

  InstallSignalHandlers();
  std::string temporary;
  const int fd = CreateTemporary(path, temporary);
  if (fd < 0) return CannotWrite();
  if (temporary.size() >= sizeof g_pending_path) {
    _unlink(temporary.c_str());
    _close(fd);
    errno = ENAMETOOLONG;
    return CannotWrite();
  }
  std::memcpy(g_pending_path, temporary.c_str(), temporary.size() + 1);
  g_has_pending = 1;
  temporary_ = std::move(temporary);
  target_ = path;
  Status taken = Take(fd);
  if (!taken) Discard();
  return taken;
}

Status OutputFile::Commit() {
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (ok && !temporary_.empty()) ok = _commit(_fileno(file_)) == 0;
  ok = CloseFile(ok);
  if (ok && !temporary_.empty()) ok = PutInPlace();
  return ok ? Status() : CommitFailed();
}

bool OutputFile::PutInPlace() {
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  g_has_pending = 0;
  temporary_.clear();
  return true;
}

void OutputFile::Discard() noexcept {
  if (owned_) std::fclose(file_);
  owned_ = false;
  file_ = nullptr;
  if (!temporary_.empty()) {
    _unlink(temporary_.c_str());
    g_has_pending = 0;
    temporary_.clear();
  }
}

}  // namespace enk::platform
