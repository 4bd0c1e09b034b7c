// SPDX-License-Identifier: BSD-2-Clause
// Terminals told apart by the device they are, on pseudo-terminals of the test's own: no
// terminal needs to be attached to the test.
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace enk::platform {
namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// A pseudo-terminal: its controller, kept open so that its other side stays a terminal, and
// the path of that other side.
class Pty {
 public:
  Pty() : controller_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (controller_ >= 0 && ::grantpt(controller_) == 0 && ::unlockpt(controller_) == 0) {
      path_ = ::ptsname(controller_);
    }
  }
  ~Pty() {
    if (controller_ >= 0) ::close(controller_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // The terminal side, opened anew: each call gives a stream of its own on the same terminal.
  File Open() const { return File(std::fopen(path_.c_str(), "r+")); }
  bool ok() const { return !path_.empty(); }

 private:
  int controller_;
  std::string path_;
};

File PipeEnd() {
  int fds[2];
  if (::pipe(fds) != 0) return nullptr;
  ::close(fds[0]);
  return File(::fdopen(fds[1], "w"));
}

TEST(Terminal, TwoStreamsShareATerminalOnlyWhenItIsTheSameOne) {
  const Pty a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  const File a1 = a.Open(), a2 = a.Open(), b1 = b.Open(), pipe1 = PipeEnd(), pipe2 = PipeEnd();
  ASSERT_TRUE(a1 && a2 && b1 && pipe1 && pipe2);

  EXPECT_TRUE(IsTerminal(a1.get()));
  EXPECT_FALSE(IsTerminal(pipe1.get()));

  const struct {
    const char* what;
    std::FILE* first;
    std::FILE* second;
    bool same;
  } cases[] = {
      {"one terminal, two streams", a1.get(), a2.get(), true},
      {"one stream", a1.get(), a1.get(), true},
      {"two terminals", a1.get(), b1.get(), false},
      {"a terminal and a pipe", a1.get(), pipe1.get(), false},
      {"a pipe and a terminal", pipe1.get(), a1.get(), false},
      {"two pipes", pipe1.get(), pipe2.get(), false},
      // Two ends of one pipe are one file, but no terminal.
      {"one pipe", pipe1.get(), pipe1.get(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameTerminal(c.first, c.second), c.same) << c.what;
}

}  // namespace
}  // namespace enk::platform
