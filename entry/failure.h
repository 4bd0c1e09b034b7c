// SPDX-License-Identifier: BSD-2-Clause
// How a call of an export fails: a kind, and a message of the failure's own where the kind's
// standard one says too little. The kinds are the public header's error codes, so this is the
// one place where the two meet; the standard messages are the header's too.
#pragma once

#include "enkripsi.h"

namespace enk::entry {

enum class Fault : int {
  kNone = 0,
  kNoKeyText = ENKRIPSI_ERR_NO_KEY_TEXT,
  kNoMemory = ENKRIPSI_ERR_NO_MEMORY,
  kTooLong = ENKRIPSI_ERR_TOO_LONG,
  kInvalid = ENKRIPSI_ERR_INVALID,
  kInternal = ENKRIPSI_ERR_INTERNAL,
};

// A plain value with nothing to destroy: on Windows it is raised as a structured
// exception, and the host that catches it unwinds the export's frame without running any
// destructor of ours.
struct Failure {
  Fault fault = Fault::kNone;
  // A message of this failure's own, in place of its kind's standard one: the key derivation's,
  // or which key-text file could not be used and why. Static or kept for the life of the
  // process; null for the standard message.
  const char* message = nullptr;

  explicit operator bool() const noexcept { return fault != Fault::kNone; }
  // The error code a host gets, and the message that goes with it.
  int Code() const noexcept { return static_cast<int>(fault); }
  const char* Message() const noexcept {
    return message ? message : enkripsi_error_message(Code());
  }
};

inline constexpr Failure kNoKeyText{Fault::kNoKeyText};
inline constexpr Failure kNoMemory{Fault::kNoMemory};
inline constexpr Failure kTooLong{Fault::kTooLong};
inline constexpr Failure kInvalid{Fault::kInvalid};
inline constexpr Failure kInternal{Fault::kInternal};

// Classifies the exception in flight, the one place where the framework's exceptions become
// failures; call only inside a catch block.
Failure CurrentFailure() noexcept;

}  // namespace enk::entry
