// SPDX-License-Identifier: BSD-2-Clause
// The constant tables of the published ICE definition and its arithmetic in GF(2^8), as every
// way of computing the S-boxes needs them: the tables (sbox.cpp) and the GF(2^8) instruction
// kernels (ice_gfni.cpp), which map the same fields onto the one their instructions use.
#pragma once

#include <cstdint>

namespace enk::ice {

// Irreducible degree-8 polynomials over GF(2) (bit i is the coefficient of x^i), [box][row].
inline constexpr std::uint32_t kSBoxModulus[4][4] = {
    {333, 313, 505, 369},
    {379, 375, 319, 391},
    {361, 445, 451, 397},
    {397, 425, 395, 505},
};

// Added to the column before the power is taken, [box][row].
inline constexpr std::uint8_t kSBoxXor[4][4] = {
    {0x83, 0x85, 0x9B, 0xCD},
    {0xCC, 0xA7, 0xAD, 0x41},
    {0x4B, 0x2E, 0xD4, 0x33},
    {0xEA, 0xCB, 0x2E, 0x04},
};

// The permutation: the destination bit of each source bit 0..31.
inline constexpr std::uint8_t kPBoxDestination[32] = {0,  7,  10, 13, 19, 21, 24, 30, 3,  5,  8,
                                                      14, 16, 23, 26, 29, 2,  4,  9,  15, 17, 22,
                                                      27, 28, 1,  6,  11, 12, 18, 20, 25, 31};

// a times b in GF(2^8) modulo the degree-8 polynomial modulus (a and b below 256).
constexpr std::uint32_t GfMultiplyModulo(std::uint32_t a, std::uint32_t b,
                                         std::uint32_t modulus) noexcept {
  std::uint32_t result = 0;
  for (; b != 0; b >>= 1) {
    if (b & 1) result ^= a;
    a <<= 1;
    if (a & 0x100) a ^= modulus;
  }
  return result;
}

}  // namespace enk::ice
