// SPDX-License-Identifier: BSD-2-Clause
// Kernel::kScalar, the portable kernel: independent blocks interleaved so that the out-of-order
// core overlaps their round chains, which one block alone keeps waiting on.
#include "algorithms/ice/internal.h"
#include "algorithms/ice/kernels.h"
#include "common/endian.h"

namespace enk::ice {
namespace {

// 32-bit x86 has too few registers for four blocks in flight; two already fill it.
#if defined(__x86_64__) || defined(_M_X64) || defined(__aarch64__)
constexpr std::size_t kLanes = 4;
#else
constexpr std::size_t kLanes = 2;
#endif

template <std::size_t N>
void Interleaved(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                 const std::uint8_t* in, std::uint8_t* out) noexcept {
  std::uint32_t l[N], r[N];
  for (std::size_t j = 0; j < N; ++j) {
    l[j] = LoadBigEndian32(in + 8 * j);
    r[j] = LoadBigEndian32(in + 8 * j + 4);
  }
  for (std::uint32_t i = 0; i < rounds; i += 2) {
    for (std::size_t j = 0; j < N; ++j) l[j] = SwapRoundInto(l[j], r[j], keys[i], s);
    for (std::size_t j = 0; j < N; ++j) r[j] = SwapRoundInto(r[j], l[j], keys[i + 1], s);
  }
  for (std::size_t j = 0; j < N; ++j) {
    StoreBigEndian32(r[j], out + 8 * j);
    StoreBigEndian32(l[j], out + 8 * j + 4);
  }
}

}  // namespace

void ScalarBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept {
  for (; count >= kLanes; count -= kLanes, in += 8 * kLanes, out += 8 * kLanes) {
    Interleaved<kLanes>(keys, rounds, s, in, out);
  }
  for (; count > 0; --count, in += 8, out += 8) Interleaved<1>(keys, rounds, s, in, out);
}

const Implementation kScalarImplementation = {Kernel::kScalar, RunsAnywhere, ScalarBlocks, false,
                                              32};

}  // namespace enk::ice
