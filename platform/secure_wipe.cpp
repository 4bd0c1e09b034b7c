// SPDX-License-Identifier: BSD-2-Clause
#include "platform/secure_wipe.h"

#include <cstring>

namespace enk {

void SecureFill(void* p, std::size_t n, std::uint8_t value) noexcept {
  if (n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  std::memset(p, value, n);
  // The empty asm claims to read the memory behind p, so the stores above stay live.
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = value;
#endif
}

}  // namespace enk
