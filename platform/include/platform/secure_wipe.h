// SPDX-License-Identifier: BSD-2-Clause
// Overwriting key material in a way the optimiser may not drop as a dead store. SecureWipe zeroes
// as each system has it (posix/ and win32/secure_wipe.cpp: Windows' RtlSecureZeroMemory);
// SecureFill writes any value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace enk {

// Fills n bytes at p with value, even if p is never read again.
void SecureFill(void* p, std::size_t n, std::uint8_t value) noexcept;

// Zeroes n bytes at p, even if p is never read again.
void SecureWipe(void* p, std::size_t n) noexcept;

// Overwrites the kBytes of stack just below the caller's frame: where the calls that the caller
// made before left their frames, and so the registers that the compiler spilled there, which no
// C++ object names and no ScopedWipe can reach. Called right after such a call returns, from the
// same frame; kBytes must cover the deepest frames of that call.
template <std::size_t kBytes>
[[gnu::noinline]] void WipeStackBelow() noexcept {
  unsigned char area[kBytes];
  SecureWipe(area, sizeof area);
}

}  // namespace enk
