// SPDX-License-Identifier: BSD-2-Clause
// Kernel::kPlain, the portable compression: FIPS 180-4 §6.4.2 as written, the schedule expanded
// in one pass before the rounds.
#include <array>

#include "algorithms/sha512/internal.h"
#include "common/endian.h"
#include "platform/secret.h"

namespace enk::sha512 {

void CompressPlain(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  // The schedule is message-derived: wiped once, however many blocks it served.
  std::array<std::uint64_t, 80> w;
  const ScopedWipe wipe(w);
  for (; count > 0; --count, blocks += kBlockBytes) {
    // Message schedule, FIPS 180-4 §6.4.2 step 1, expanded in one pass before the rounds.
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian64(blocks + 8 * t);
    for (int t = 16; t < 80; ++t) {
      w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    }

    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];

    // The 80 rounds, eight at a time so that each round names the working variables in their
    // rotated order. Fully unrolled, the constants become immediates.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 10
#endif
    for (int t = 0; t < 80; t += 8) {
      Round(a, b, c, d, e, f, g, h, kRoundConstants[t] + w[t]);
      Round(h, a, b, c, d, e, f, g, kRoundConstants[t + 1] + w[t + 1]);
      Round(g, h, a, b, c, d, e, f, kRoundConstants[t + 2] + w[t + 2]);
      Round(f, g, h, a, b, c, d, e, kRoundConstants[t + 3] + w[t + 3]);
      Round(e, f, g, h, a, b, c, d, kRoundConstants[t + 4] + w[t + 4]);
      Round(d, e, f, g, h, a, b, c, kRoundConstants[t + 5] + w[t + 5]);
      Round(c, d, e, f, g, h, a, b, kRoundConstants[t + 6] + w[t + 6]);
      Round(b, c, d, e, f, g, h, a, kRoundConstants[t + 7] + w[t + 7]);
    }

    AddWorkingVariables(state, a, b, c, d, e, f, g, h);
  }
}

const Implementation kPlainImplementation = {Kernel::kPlain, RunsAnywhere, CompressPlain};

}  // namespace enk::sha512
