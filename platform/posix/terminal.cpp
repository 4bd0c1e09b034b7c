// SPDX-License-Identifier: BSD-2-Clause
// Terminals on POSIX systems: isatty(3), and a terminal told by its device number.
#include "platform/terminal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace enk::platform {

bool IsTerminal(std::FILE* stream) noexcept { return isatty(fileno(stream)) != 0; }

bool SameTerminal(std::FILE* a, std::FILE* b) noexcept {
  if (!IsTerminal(a) || !IsTerminal(b)) return false;
  struct stat sa {
  }, sb{};
  // Two terminals that cannot be told apart are taken for one.
  if (fstat(fileno(a), &sa) != 0 || fstat(fileno(b), &sb) != 0) return true;
  return sa.st_rdev == sb.st_rdev;
}

}  // namespace enk::platform
