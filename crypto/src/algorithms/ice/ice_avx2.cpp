// SPDX-License-Identifier: BSD-2-Clause
// The AVX2 kernels, Kernel::kGather and Kernel::kMixed, with their entries of ice::kKernels and
// their capability check. Every function with vector code carries ENKRIPSI_ISA_AVX2, and none
// runs unless RunsHere said that the processor has AVX2. Where the build has no AVX2 kernels the
// file compiles to nothing.
#include "algorithms/ice/internal.h"
#include "algorithms/ice/kernels.h"
#include "cpu/features.h"

#if ENKRIPSI_X86_AVX2

#include <immintrin.h>

namespace enk::ice {
namespace {

constexpr std::size_t kVectorBlocks = 8;
// A gather takes far longer than its share of a round, so one vector of blocks leaves the
// processor waiting; four vectors in flight (32 blocks) measured fastest on Zen 3.
constexpr std::size_t kGatherVectors = 4;
// The mixed kernel: two vectors of blocks whose S-box inputs the vector unit computes and whose
// table reads are scalar loads. On Zen 3 this measured fastest: faster than gathers alone, than
// gathers beside such vectors, and than scalar blocks beside gathers.
constexpr std::size_t kMixedVectors = 2;

ENKRIPSI_ISA_AVX2 inline __m256i Splat(std::uint32_t v) noexcept {
  return _mm256_set1_epi32(static_cast<int>(v));
}

ENKRIPSI_ISA_AVX2 inline __m256i Gather(const std::array<std::uint32_t, 1024>& box,
                                        __m256i index) noexcept {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(box.data()), index, 4);
}

// The four S-box inputs of SwapRoundInto for eight halves at once; both rotations are
// byte shuffles.
struct VectorSBoxInputs {
  __m256i in0, in1, in2, in3;
};

ENKRIPSI_ISA_AVX2 inline VectorSBoxInputs VectorInputs(__m256i x, const RoundKey& k) noexcept {
  const __m256i rotate8 = _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3,
                                           0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
  const __m256i rotate16 = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2,
                                            3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m256i ten = Splat(0x3FF);
  const __m256i difference = _mm256_xor_si256(x, _mm256_shuffle_epi8(x, rotate16));
  const __m256i high = _mm256_xor_si256(_mm256_and_si256(difference, Splat(k.swap_hi)),
                                        _mm256_xor_si256(x, Splat(k.key_hi)));
  const __m256i low = _mm256_xor_si256(_mm256_and_si256(difference, Splat(k.swap_lo)),
                                       _mm256_xor_si256(x, Splat(k.key_lo)));
  return {_mm256_and_si256(_mm256_shuffle_epi8(high, rotate8), ten),
          _mm256_and_si256(_mm256_srli_epi32(low, 16), ten),
          _mm256_and_si256(_mm256_srli_epi32(high, 8), ten), _mm256_and_si256(low, ten)};
}

// SwapRoundInto on eight halves at once, the table reads by gathers.
ENKRIPSI_ISA_AVX2 inline __m256i VectorRoundInto(__m256i target, __m256i x, const RoundKey& k,
                                                 const SBoxes& s) noexcept {
  const VectorSBoxInputs in = VectorInputs(x, k);
  const __m256i f = _mm256_or_si256(_mm256_or_si256(Gather(s[0], in.in0), Gather(s[1], in.in1)),
                                    _mm256_or_si256(Gather(s[2], in.in2), Gather(s[3], in.in3)));
  return _mm256_xor_si256(target, f);
}

ENKRIPSI_ISA_AVX2 inline __m256i ByteSwapWords(__m256i v) noexcept {
  const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2,
                                        1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm256_shuffle_epi8(v, swap);
}

// Eight blocks of 8 bytes into their left and right words, big-endian.
ENKRIPSI_ISA_AVX2 inline void LoadEight(const std::uint8_t* in, __m256i& l, __m256i& r) noexcept {
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i lo = _mm256_permutevar8x32_epi32(
      ByteSwapWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in))), split);
  const __m256i hi = _mm256_permutevar8x32_epi32(
      ByteSwapWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32))), split);
  l = _mm256_permute2x128_si256(lo, hi, 0x20);
  r = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// The output block is R then L, as in the one-block transform.
ENKRIPSI_ISA_AVX2 inline void StoreEight(__m256i l, __m256i r, std::uint8_t* out) noexcept {
  const __m256i join = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i lo = _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(r, l, 0x20), join);
  const __m256i hi = _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(r, l, 0x31), join);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ByteSwapWords(lo));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), ByteSwapWords(hi));
}

// V vectors of kVectorBlocks blocks, all rounds in one loop, the table reads by gathers.
template <std::size_t V>
ENKRIPSI_ISA_AVX2 void GatherGroup(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                                   const std::uint8_t* in, std::uint8_t* out) noexcept {
  __m256i vl[V], vr[V];
  for (std::size_t v = 0; v < V; ++v) LoadEight(in + 64 * v, vl[v], vr[v]);
  for (std::uint32_t i = 0; i < rounds; i += 2) {
    for (std::size_t v = 0; v < V; ++v) vl[v] = VectorRoundInto(vl[v], vr[v], keys[i], s);
    for (std::size_t v = 0; v < V; ++v) vr[v] = VectorRoundInto(vr[v], vl[v], keys[i + 1], s);
  }
  for (std::size_t v = 0; v < V; ++v) StoreEight(vl[v], vr[v], out + 64 * v);
}

// The S-box inputs for eight halves, stored for scalar table reads.
ENKRIPSI_ISA_AVX2 inline void StoreVectorInputs(__m256i x, const RoundKey& k,
                                                std::uint32_t (&inputs)[4][8]) noexcept {
  const VectorSBoxInputs in = VectorInputs(x, k);
  _mm256_store_si256(reinterpret_cast<__m256i*>(inputs[0]), in.in0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(inputs[1]), in.in1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(inputs[2]), in.in2);
  _mm256_store_si256(reinterpret_cast<__m256i*>(inputs[3]), in.in3);
}

// V vectors of blocks whose S-box inputs are computed in the vector unit, stored, and read back
// by plain loads for the table reads, which the core does three per cycle where a gather of
// eight takes several cycles. The inputs and the table words pass through this frame, which
// RunKernel overwrites once the kernel has returned.
template <std::size_t V>
ENKRIPSI_ISA_AVX2 void MixedGroup(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                                  const std::uint8_t* in, std::uint8_t* out) noexcept {
  __m256i vl[V], vr[V];
  for (std::size_t v = 0; v < V; ++v) LoadEight(in + 64 * v, vl[v], vr[v]);
  alignas(32) std::uint32_t inputs[V][4][8];
  alignas(32) std::uint32_t f[V][8];
  // One half-round: target ^= the round function of x, for V vectors of blocks.
  const auto half = [&](__m256i(&target)[V], const __m256i(&x)[V],
                        const RoundKey& k) ENKRIPSI_ISA_AVX2 {
    for (std::size_t v = 0; v < V; ++v) StoreVectorInputs(x[v], k, inputs[v]);
    for (std::size_t v = 0; v < V; ++v) {
      for (std::size_t j = 0; j < 8; ++j) {
        f[v][j] = s[0][inputs[v][0][j]] | s[1][inputs[v][1][j]] | s[2][inputs[v][2][j]] |
                  s[3][inputs[v][3][j]];
      }
    }
    for (std::size_t v = 0; v < V; ++v) {
      target[v] =
          _mm256_xor_si256(target[v], _mm256_load_si256(reinterpret_cast<const __m256i*>(f[v])));
    }
  };
  for (std::uint32_t i = 0; i < rounds; i += 2) {
    half(vl, vr, keys[i]);
    half(vr, vl, keys[i + 1]);
  }
  for (std::size_t v = 0; v < V; ++v) StoreEight(vl[v], vr[v], out + 64 * v);
}

// Groups of V vectors, then single vectors, then the scalar kernel for the last few blocks.
template <std::size_t V,
          void (*G)(const RoundKey*, std::uint32_t, const SBoxes&, const std::uint8_t*,
                    std::uint8_t*) noexcept,
          void (*G1)(const RoundKey*, std::uint32_t, const SBoxes&, const std::uint8_t*,
                     std::uint8_t*) noexcept>
ENKRIPSI_ISA_AVX2 void Run(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                           const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept {
  constexpr std::size_t kGroup = kVectorBlocks * V;
  for (; count >= kGroup; count -= kGroup, in += 8 * kGroup, out += 8 * kGroup) {
    G(keys, rounds, s, in, out);
  }
  for (; count >= kVectorBlocks; count -= kVectorBlocks, in += 64, out += 64) {
    G1(keys, rounds, s, in, out);
  }
  ScalarBlocks(keys, rounds, s, in, out, count);
}

}  // namespace

void GatherBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept {
  Run<kGatherVectors, GatherGroup<kGatherVectors>, GatherGroup<1>>(keys, rounds, s, in, out, count);
}

void MixedBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                 const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept {
  Run<kMixedVectors, MixedGroup<kMixedVectors>, MixedGroup<1>>(keys, rounds, s, in, out, count);
}

namespace {

// Both kernels need AVX2 and nothing beyond it.
bool RunsHere() noexcept { return cpu::Detected().avx2; }

}  // namespace

// 32 lanes measured fastest or within the noise of it for both on Zen 3.
const Implementation kGatherImplementation = {Kernel::kGather, RunsHere, GatherBlocks, false, 32};
const Implementation kMixedImplementation = {Kernel::kMixed, RunsHere, MixedBlocks, false, 32};

}  // namespace enk::ice

#endif  // ENKRIPSI_X86_AVX2
