// How a failure leaves an entry point: never as a C++ exception. On 32-bit Windows it is raised
// as a structured exception carrying the message; elsewhere it is reported through errno.
#pragma once

// The codes and messages only: the entry points share their name with our namespace.
#define ENKRIPSI_NO_PROTOTYPES
#include "enkripsi.h"

namespace enkripsi::entry {

struct Failure {
  int code = 0;  // ENKRIPSI_ERR_*, 0 for none
  const char* message = "";

  explicit operator bool() const noexcept { return code != 0; }
};

inline constexpr Failure kNoKeyText{ENKRIPSI_ERR_NO_KEY_TEXT, ENKRIPSI_MSG_NO_KEY_TEXT};
inline constexpr Failure kNoMemory{ENKRIPSI_ERR_NO_MEMORY, ENKRIPSI_MSG_NO_MEMORY};
inline constexpr Failure kTooLong{ENKRIPSI_ERR_TOO_LONG, ENKRIPSI_MSG_TOO_LONG};
inline constexpr Failure kInvalid{ENKRIPSI_ERR_INVALID, ENKRIPSI_MSG_INVALID};
inline constexpr Failure kInternal{ENKRIPSI_ERR_INTERNAL, ENKRIPSI_MSG_INTERNAL};

// Classifies the exception in flight; call only inside a catch block.
Failure CurrentFailure() noexcept;

// Hands a failure to the caller of an entry point. Call it with no C++ object of the entry
// point's own still alive: on Windows it does not return.
void Raise(const Failure& failure) noexcept;

}  // namespace enkripsi::entry
