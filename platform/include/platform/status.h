// SPDX-License-Identifier: BSD-2-Clause
// The one answer a module gives at its boundary: a code that callers branch on and a message
// for the person reading it. Exceptions stay inside the cipher framework; whatever crosses from
// one module to another (key text, files, the tool's commands, the dialog) is a Status.
//
// A message names the file and the system's reason where there is one ("cannot read FILE:
// Permission denied"). It never holds a key text.
#pragma once

#include <string>
#include <utility>

namespace enk {

enum class StatusCode : int {
  kOk = 0,
  kNotFound,   // nothing there: a missing file or setting, which a caller may treat as "none"
  kUnusable,   // something is there but cannot be used (too large, not a regular file, no line)
  kInvalid,    // the caller's data is malformed (not Base64, a value out of range)
  kIo,         // the operating system refused a read or a write
  kNoMemory,   // an allocation failed
  kNoDisplay,  // the dialog has nowhere to appear
  kWrongUse,   // the caller asked for something the interface does not offer
  kFailed,     // anything else
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  static Status Ok() { return {}; }

  bool ok() const noexcept { return code_ == StatusCode::kOk; }
  explicit operator bool() const noexcept { return ok(); }
  StatusCode code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

}  // namespace enk
