// SPDX-License-Identifier: BSD-2-Clause
#include "bench/fresh_process.h"

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace enk::bench {
namespace {

// Seconds the child reported, or a negative value if it failed.
double TimeOneChild(const char* variable) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // The child finds the pipe by this number after the exec, because pipe() leaves its
    // descriptors open across it.
    setenv(variable, fd.c_str(), 1);
    execl("/proc/self/exe", "enkripsi_bench", static_cast<char*>(nullptr));
    _exit(3);
  }
  // The parent's copy of the write end has to go before the read: while it stayed open, a child
  // that died without writing would leave the read waiting forever instead of returning 0.
  close(fds[1]);
  char text[64] = {};
  const ssize_t got = pid > 0 ? read(fds[0], text, sizeof(text) - 1) : -1;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // The text is in nanoseconds, so "2500.000000" becomes 2.5e-6 seconds.
  return std::atof(text) * 1e-9;
}

}  // namespace

bool ReportFromFreshProcess(const char* variable, double (*measure)()) {
  const char* fd_text = std::getenv(variable);
  if (fd_text == nullptr) return false;
  const double ns = measure();
  // A nonzero exit status makes the parent drop the figure, so a failed measurement can't pass for
  // a time.
  if (ns < 0) _exit(4);
  const std::string text = std::to_string(ns);
  if (write(std::atoi(fd_text), text.data(), text.size()) < 0) _exit(2);
  _exit(0);
}

void RunInFreshProcesses(benchmark::State& state, const char* variable) {
  for (auto _ : state) {
    const double seconds = TimeOneChild(variable);
    if (seconds < 0) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace enk::bench
#endif
