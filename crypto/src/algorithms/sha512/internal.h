// The compression function of FIPS 180-4 §6.4.2, internal to the sha512 module: the functions
// of the standard that both kernels use, and the kernels themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/cpu/features.h"

namespace enkripsi::sha512 {

constexpr std::uint64_t Rotr(std::uint64_t x, int n) noexcept { return x >> n | x << (64 - n); }

// The functions of FIPS 180-4 §4.1.3.
constexpr std::uint64_t Ch(std::uint64_t x, std::uint64_t y, std::uint64_t z) noexcept {
  return (x & y) ^ (~x & z);
}
constexpr std::uint64_t Maj(std::uint64_t x, std::uint64_t y, std::uint64_t z) noexcept {
  return (x & y) ^ (x & z) ^ (y & z);
}
constexpr std::uint64_t BigSigma0(std::uint64_t x) noexcept {
  return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39);
}
constexpr std::uint64_t BigSigma1(std::uint64_t x) noexcept {
  return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41);
}
constexpr std::uint64_t SmallSigma0(std::uint64_t x) noexcept {
  return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7);
}
constexpr std::uint64_t SmallSigma1(std::uint64_t x) noexcept {
  return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6);
}

// One round of FIPS 180-4 §6.4.2 step 3. Instead of shifting the eight working variables along,
// each call names them in rotated order, so only d and h receive new values; kw is K(t) + W(t).
inline void Round(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& d,
                  std::uint64_t e, std::uint64_t f, std::uint64_t g, std::uint64_t& h,
                  std::uint64_t kw) noexcept {
  const std::uint64_t t1 = h + BigSigma1(e) + Ch(e, f, g) + kw;
  const std::uint64_t t2 = BigSigma0(a) + Maj(a, b, c);
  d += t1;
  h = t1 + t2;
}

// FIPS 180-4 §6.4.2 step 4; unsigned arithmetic is modulo 2^64.
inline void AddWorkingVariables(State& state, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                std::uint64_t d, std::uint64_t e, std::uint64_t f, std::uint64_t g,
                                std::uint64_t h) noexcept {
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// Kernel::kPlain: the rounds and the schedule as the standard writes them.
void CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;

#if ENKRIPSI_X86_AVX2
// Kernel::kAvx2: the schedule in vector registers beside scalar rounds with BMI2.
void CompressAvx2(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;
#endif

}  // namespace enkripsi::sha512
