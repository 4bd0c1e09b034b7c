// SPDX-License-Identifier: BSD-2-Clause
// The standard descriptors on POSIX systems, where a closed one is the lowest free number and
// so the next one that open(2) gives.
#include "platform/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace enk::platform {
namespace {

bool g_closed[3] = {false, false, false};  // which of 0, 1 and 2 the program was started without

// The descriptor that a name of the /dev/fd kind stands for; -1 for any other name.
int DescriptorNamed(std::string_view path) {
  constexpr std::string_view kStreams[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (int fd = 0; fd < 3; ++fd) {
    if (path == kStreams[fd]) return fd;
  }
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.substr(0, folder.size()) != folder) continue;
    const std::string_view digits = path.substr(folder.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    return std::atoi(std::string(digits).c_str());
  }
  return -1;
}

}  // namespace

void ReserveStandardDescriptors() {
  // Lowest numbers first: open gives the lowest free one, so each lands on its own number.
  // Standard input is opened write-only and standard output read-only, so that using them as
  // streams fails with EBADF exactly as it did while they were closed; standard error is
  // opened for writing, which the null device swallows.
  constexpr int kModes[] = {O_WRONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closed[fd] = true;
    const int got = open("/dev/null", kModes[fd] | O_NOCTTY);
    if (got >= 0 && got != fd) {  // not the lowest free number: cannot happen, but never leak
      dup2(got, fd);
      close(got);
    }
  }
}

bool NamesClosedDescriptor(const std::string& path) {
  if (!g_closed[0] && !g_closed[1] && !g_closed[2]) return false;
  std::string name = path;
  // Hop by hop along a chain of symbolic links: /dev/stdin is one to /proc/self/fd/0, whose own
  // target is the null device now.
  for (int hops = 0; hops < 40; ++hops) {
    const int fd = DescriptorNamed(name);
    if (fd >= 0) return fd < 3 && g_closed[fd];
    char target[4096];
    const ssize_t n = readlink(name.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) return false;  // no link
    std::string next(target, static_cast<std::size_t>(n));
    if (next[0] != '/') {
      const std::size_t slash = name.rfind('/');
      next.insert(0, slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
    }
    name = std::move(next);
  }
  return false;
}

}  // namespace enk::platform
