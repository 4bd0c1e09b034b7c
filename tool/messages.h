// SPDX-License-Identifier: BSD-2-Clause
// How the tool reports trouble: "enkripsi: " and one line on standard error, so that a script's
// log keeps whose message it is. A message about a file names the file and the system's reason:
// what to look at, and why it failed.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/status.h"

namespace enk::tool {

// Exit statuses: 0 success, 1 a failure (data, files, memory), 2 wrong use.
inline constexpr int kFailed = 1;
inline constexpr int kWrongUse = 2;

inline int Fail(const std::string& message, int status = kFailed) {
  std::fprintf(stderr, "enkripsi: %s\n", message.c_str());
  return status;
}

// The exit status of a command's answer: 0 success, 2 wrong use, 1 every other failure.
inline int ExitStatusOf(const Status& status) {
  if (status.ok()) return 0;
  return status.code() == StatusCode::kWrongUse ? kWrongUse : kFailed;
}

// Says why a command failed, if it did, and gives its exit status: the one place a command's
// answer reaches standard error.
inline int Report(const Status& status) {
  if (!status.ok()) Fail(status.message());
  return ExitStatusOf(status);
}

// An exception that ended a command: memory, or what was thrown, as the command's answer.
inline Status StatusOf(const std::exception& e) {
  const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
  return {memory ? StatusCode::kNoMemory : StatusCode::kFailed, e.what()};
}

// The system's reason for error. A stream that failed earlier may have left errno unset by the
// time its failure shows (at a flush, say): that is an input/output error.
inline std::string SystemReason(int error) { return std::strerror(error != 0 ? error : EIO); }

// A write into the output that failed: "cannot write FILE: REASON" for a file named as the user
// gave it, "error writing standard output: REASON" for an empty name.
inline Status WriteError(const std::string& output, int error) {
  return {StatusCode::kIo,
          (output.empty() ? "error writing standard output" : "cannot write " + output) + ": " +
              SystemReason(error)};
}

// "cannot read PATH: REASON", the reason being errno's text as it stands.
inline std::string CannotRead(const std::string& path) {
  return "cannot read " + path + ": " + std::strerror(errno);
}

}  // namespace enk::tool
