// SPDX-License-Identifier: BSD-2-Clause
// Big-endian words in byte buffers at any alignment, whatever the machine's own order: the block
// formats here put the most significant byte first. Compilers make one load or store of each,
// with a byte swap on a little-endian machine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace enk {

// Reverses the order of the eight bytes of v; compilers make a single instruction of it.
constexpr std::uint64_t ByteSwap64(std::uint64_t v) noexcept {
  v = (v & 0x00ff00ff00ff00ff) << 8 | (v >> 8 & 0x00ff00ff00ff00ff);
  v = (v & 0x0000ffff0000ffff) << 16 | (v >> 16 & 0x0000ffff0000ffff);
  return v << 32 | v >> 32;
}

constexpr std::uint32_t ByteSwap32(std::uint32_t v) noexcept {
  v = (v & 0x00ff00ff) << 8 | (v >> 8 & 0x00ff00ff);
  return v << 16 | v >> 16;
}

inline std::uint32_t LoadBigEndian32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap32(v);
  return v;
}

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
  return v;
}

inline void StoreBigEndian32(std::uint32_t v, std::uint8_t* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap32(v);
  std::memcpy(p, &v, sizeof v);
}

inline void StoreBigEndian64(std::uint64_t v, std::uint8_t* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace enk
