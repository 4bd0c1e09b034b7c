// SPDX-License-Identifier: BSD-2-Clause
// Kernel::kAvx2: the compression for x86-64 processors with AVX2 and BMI2, with its entry of
// sha512::kKernels and its capability check. Every function with vector code carries
// ENKRIPSI_ISA_AVX2_BMI2, and none runs unless RunsHere said that the processor has both. Where
// the build has no AVX2 kernels the file compiles to nothing.
#include "algorithms/sha512/internal.h"
#include "cpu/features.h"

#if ENKRIPSI_X86_AVX2

#include <immintrin.h>

#include <array>

#include "common/opaque.h"
#include "platform/secure_wipe.h"

namespace enk::sha512 {
namespace {

// The same compression for x86-64 processors with AVX2 and BMI2, chosen at run time. The rounds
// stay scalar (SHA-512 is one long chain of dependent rounds), arranged below for the shortest
// chain and compiled with BMI2, whose three-operand rotate saves a copy per rotation. The
// message schedule is computed two words at a time in vector registers, sixteen words ahead of
// the rounds that use them, so that it runs on the vector units while the integer units do the
// rounds.

ENKRIPSI_ISA_AVX2_BMI2 inline __m128i Rotr2(__m128i x, int n) noexcept {
  return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}
ENKRIPSI_ISA_AVX2_BMI2 inline __m128i SmallSigma0x2(__m128i x) noexcept {
  return _mm_xor_si128(_mm_xor_si128(Rotr2(x, 1), Rotr2(x, 8)), _mm_srli_epi64(x, 7));
}
ENKRIPSI_ISA_AVX2_BMI2 inline __m128i SmallSigma1x2(__m128i x) noexcept {
  return _mm_xor_si128(_mm_xor_si128(Rotr2(x, 19), Rotr2(x, 61)), _mm_srli_epi64(x, 6));
}

// Schedules two words (FIPS 180-4 §6.4.2 step 1). x holds the sixteen words before them in
// pairs, x[q] the oldest pair and the pairs after it (modulo 8) in age order; the new pair
// replaces x[q]. Its sums with the round constants at k go to kw.
ENKRIPSI_ISA_AVX2_BMI2 inline void SchedulePair(__m128i (&x)[8], int q, std::uint64_t* kw,
                                                const std::uint64_t* k) noexcept {
  const __m128i w16 = x[q];
  const __m128i w15 = _mm_alignr_epi8(x[(q + 1) % 8], w16, 8);
  const __m128i w7 = _mm_alignr_epi8(x[(q + 5) % 8], x[(q + 4) % 8], 8);
  const __m128i w2 = x[(q + 7) % 8];
  const __m128i w =
      _mm_add_epi64(_mm_add_epi64(w16, SmallSigma0x2(w15)), _mm_add_epi64(w7, SmallSigma1x2(w2)));
  x[q] = w;
  const __m128i kk = _mm_load_si128(reinterpret_cast<const __m128i*>(k));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(kw), _mm_add_epi64(w, kk));
}

// One round with the result of Round (internal.h), arranged for the processor rather than the
// reader:
// - Ch(e, f, g) = ((f ^ g) & e) ^ g, and Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b, where b ^ c is
//   the a ^ b of the round before, carried in ab (so c itself is not needed);
// - the new e is ((d + h + K(t) + W(t)) + Ch) + Σ1(e): the terms that wait longest for e join
//   last, so that one round follows the last after four additions' worth of delay instead of
//   seven, which is what the compiler's own grouping gave; the chain from round to round bounds
//   the speed of the whole compression;
// - the new a is T1 + Maj + Σ0(a), with T1 = new e − d (modulo 2^64), which saves the
//   separate sum that T1 would otherwise need.
ENKRIPSI_ISA_AVX2_BMI2 inline void RoundAvx2(std::uint64_t a, std::uint64_t b, std::uint64_t& d,
                                             std::uint64_t e, std::uint64_t f, std::uint64_t g,
                                             std::uint64_t& h, std::uint64_t kw,
                                             std::uint64_t& ab) noexcept {
  const std::uint64_t bc = ab;
  ab = a ^ b;
  const std::uint64_t hk = Opaque(h + kw);
  const std::uint64_t ch = ((f ^ g) & e) ^ g;
  const std::uint64_t old_d = d;
  d = Opaque(Opaque(old_d + hk) + ch) + BigSigma1(e);
  h = Opaque(Opaque(d - old_d) + ((ab & bc) ^ b)) + BigSigma0(a);
}

// The working variables of one compression, with the a ^ b that RoundAvx2 carries.
struct WorkingVariables {
  std::uint64_t a, b, c, d, e, f, g, h, ab;
};

// Sixteen rounds on the K(t) + W(t) at kw. With kSchedule, the sixteen schedule words after
// them are computed on the way, two after every second round, into next_kw with the round
// constants at next_k. Sixteen rounds at a time keep the loop small enough for the processor's
// cache of decoded instructions, which fully unrolled code would overflow.
template <bool kSchedule>
[[gnu::always_inline]] ENKRIPSI_ISA_AVX2_BMI2 inline void SixteenRounds(
    WorkingVariables& v, const std::uint64_t* kw, __m128i (&x)[8], std::uint64_t* next_kw,
    const std::uint64_t* next_k) noexcept {
  auto& [a, b, c, d, e, f, g, h, ab] = v;
#pragma GCC unroll 2
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t* k = kw + 8 * half;
    const int q = 4 * half;
    RoundAvx2(a, b, d, e, f, g, h, k[0], ab);
    RoundAvx2(h, a, c, d, e, f, g, k[1], ab);
    if constexpr (kSchedule) SchedulePair(x, q, next_kw + 2 * q, next_k + 2 * q);
    RoundAvx2(g, h, b, c, d, e, f, k[2], ab);
    RoundAvx2(f, g, a, b, c, d, e, k[3], ab);
    if constexpr (kSchedule) SchedulePair(x, q + 1, next_kw + 2 * q + 2, next_k + 2 * q + 2);
    RoundAvx2(e, f, h, a, b, c, d, k[4], ab);
    RoundAvx2(d, e, g, h, a, b, c, k[5], ab);
    if constexpr (kSchedule) SchedulePair(x, q + 2, next_kw + 2 * q + 4, next_k + 2 * q + 4);
    RoundAvx2(c, d, f, g, h, a, b, k[6], ab);
    RoundAvx2(b, c, e, f, g, h, a, k[7], ab);
    if constexpr (kSchedule) SchedulePair(x, q + 3, next_kw + 2 * q + 6, next_k + 2 * q + 6);
  }
}

// The rounds read the schedule through a pointer passed through Opaque, so that the
// compiler loads each word back from memory instead of moving it from the vector register that
// computed it to an integer one, which costs more.
[[gnu::noinline]] ENKRIPSI_ISA_AVX2_BMI2 void CompressRounds(State& state,
                                                             const std::uint8_t* blocks,
                                                             std::size_t count) noexcept {
  const __m128i swap = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  // The schedule as K(t) + W(t), which is what the rounds add. Message-derived: it lies in this
  // frame, which CompressAvx2 overwrites whole when the call returns.
  alignas(16) std::array<std::uint64_t, 80> schedule;
  std::uint64_t* const kw = schedule.data();
  for (; count > 0; --count, blocks += kBlockBytes) {
    __m128i x[8];
    for (int q = 0; q < 8; ++q) {
      const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * q));
      x[q] = _mm_shuffle_epi8(raw, swap);  // FIPS 180-4 §3.1: big-endian words
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 2 * q));
      _mm_store_si128(reinterpret_cast<__m128i*>(kw + 2 * q), _mm_add_epi64(x[q], k));
    }

    WorkingVariables v{state[0], state[1], state[2], state[3],           state[4],
                       state[5], state[6], state[7], state[1] ^ state[2]};
    // Rounds 0..63, each sixteen scheduling the words of the next sixteen, then rounds 64..79.
#pragma GCC unroll 1
    for (int chunk = 0; chunk < 4; ++chunk) {
      SixteenRounds<true>(v, Opaque(kw + 16 * chunk), x, kw + 16 * chunk + 16,
                          kRoundConstants + 16 * chunk + 16);
    }
    SixteenRounds<false>(v, Opaque(kw + 64), x, nullptr, nullptr);

    AddWorkingVariables(state, v.a, v.b, v.c, v.d, v.e, v.f, v.g, v.h);
  }
}

}  // namespace

void CompressAvx2(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  CompressRounds(state, blocks, count);
  // The kernel's frame holds the schedule and the message words that the compiler spills from
  // the vector registers (18 spills, a frame of about 900 bytes with GCC 12), where no ScopedWipe
  // reaches the spills; the frame is overwritten whole.
  WipeStackBelow<1024>();
}

namespace {

// The rounds use BMI2 beside the AVX2 schedule; every processor with AVX2 so far has it too.
bool RunsHere() noexcept { return cpu::Detected().avx2 && cpu::Detected().bmi2; }

}  // namespace

const Implementation kAvx2Implementation = {Kernel::kAvx2, RunsHere, CompressAvx2};

}  // namespace enk::sha512

#endif  // ENKRIPSI_X86_AVX2
