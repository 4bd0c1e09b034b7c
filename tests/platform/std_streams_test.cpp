// SPDX-License-Identifier: BSD-2-Clause
// A standard descriptor the program was started without, in a child of the test of its own:
// after the reservation it is taken by no file the program opens, it still fails as a closed
// stream would, and every name that stands for it is known as such.
#include "platform/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace enk::platform {
namespace {

namespace fs = std::filesystem;

// Runs in the child: the first check that fails is said on standard error (still open) and
// ends the child with status 1.
void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\n", what);
  std::_Exit(1);
}

void StartedWithoutStandardInput(const std::string& link_to_stdin) {
  ::close(0);
  ReserveStandardDescriptors();
  Check(::fcntl(0, F_GETFD) != -1, "descriptor 0 is taken");
  char byte;
  Check(::read(0, &byte, 1) < 0 && errno == EBADF, "reading it fails with EBADF");
  for (const char* name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    Check(NamesClosedDescriptor(name), name);
  }
  Check(NamesClosedDescriptor(link_to_stdin), "a link to /dev/stdin");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/dev/stderr", "/dev/fd/00x", "/dev/null"}) {
    Check(!NamesClosedDescriptor(name), name);
  }
  const int fd = ::open("/dev/null", O_RDONLY);
  Check(fd > 2, "a file opened now gets no standard descriptor's number");
  std::_Exit(0);
}

TEST(StdStreams, AClosedStandardDescriptorStaysClosedForTheProgram) {
  const fs::path link =
      fs::temp_directory_path() / ("enkripsi_stdin_link_" + std::to_string(::getpid()));
  fs::remove(link);
  fs::create_symlink("/dev/stdin", link);
  EXPECT_EXIT(StartedWithoutStandardInput(link.string()), testing::ExitedWithCode(0), "");
  fs::remove(link);
}

TEST(StdStreams, WithEveryDescriptorOpenNoNameStandsForAClosedOne) {
  ReserveStandardDescriptors();
  for (const char* name : {"/dev/stdin", "/dev/fd/0", "/dev/stdout", "/proc/self/fd/2"}) {
    EXPECT_FALSE(NamesClosedDescriptor(name)) << name;
  }
}

}  // namespace
}  // namespace enk::platform
