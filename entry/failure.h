// Failures inside the boundary: classified by kind, never by message. How a failure then leaves
// an entry point (a structured exception on 32-bit Windows, errno elsewhere) is the exports'
// business (exports.cpp).
#pragma once

#include "entry/entry_points.h"

namespace enk::entry {

using entry_points::Failure;
using entry_points::Fault;

inline constexpr Failure kNoKeyText{Fault::kNoKeyText};
inline constexpr Failure kNoMemory{Fault::kNoMemory};
inline constexpr Failure kTooLong{Fault::kTooLong};
inline constexpr Failure kInvalid{Fault::kInvalid};
inline constexpr Failure kInternal{Fault::kInternal};

// Classifies the exception in flight; call only inside a catch block.
Failure CurrentFailure() noexcept;

}  // namespace enk::entry
