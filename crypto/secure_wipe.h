// Overwriting key material in a way the optimiser may not drop as a dead store.
#pragma once

#include <cstddef>
#include <cstdint>

namespace enkripsi {

// Fills n bytes at p with value, even if p is never read again.
void SecureFill(void* p, std::size_t n, std::uint8_t value) noexcept;

inline void SecureWipe(void* p, std::size_t n) noexcept { SecureFill(p, n, 0); }

}  // namespace enkripsi
