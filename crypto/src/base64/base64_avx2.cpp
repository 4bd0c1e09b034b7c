// SPDX-License-Identifier: BSD-2-Clause
// Kernel::kAvx2 of the Base64 codec: the decoder's steps for x86-64 processors with AVX2, with
// the kernel's entry of base64::kKernels and its capability check. Every function with vector
// code carries ENKRIPSI_ISA_AVX2, and none runs unless RunsHere said that the processor has AVX2.
// Where the build has no AVX2 kernels the file compiles to nothing.
#include "base64/internal.h"
#include "cpu/features.h"

#if ENKRIPSI_X86_AVX2

#include <immintrin.h>

namespace enk::base64 {

namespace {

// Bytes of c from first to last, as all-ones bytes. The comparisons are signed: characters
// from 0x80 up are negative and so fall in no range.
ENKRIPSI_ISA_AVX2 inline __m256i InRange(__m256i c, char first, char last) noexcept {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(first - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(last + 1)), c));
}
ENKRIPSI_ISA_AVX2 inline __m256i OffsetWhere(__m256i mask, int offset) noexcept {
  return _mm256_and_si256(mask, _mm256_set1_epi8(static_cast<char>(offset)));
}

// 32 characters (eight quads, 24 bytes) at a time, classified by range comparisons, translated
// by adding the offset of their range, and packed with multiply-adds. Stops before the first
// step that holds a character outside the alphabet (a pad included). Returns the quads consumed.
ENKRIPSI_ISA_AVX2 std::int32_t DecodeVectorSteps(const unsigned char* in, std::uint8_t* out,
                                                 std::int32_t quads) noexcept {
  // (a << 6 | b) in each 16-bit half, then (ab << 12 | cd) in each 32-bit lane.
  const __m256i pair_weights = _mm256_set1_epi32(0x01400140);
  const __m256i quad_weights = _mm256_set1_epi32(0x00011000);
  // The three bytes of each lane, most significant first, to the front of each 128-bit half;
  // then the two halves' twelve bytes side by side.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                         1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  std::int32_t done = 0;
  for (; quads - done >= 8; done += 8, in += 32, out += 24) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i upper = InRange(c, 'A', 'Z');
    const __m256i lower = InRange(c, 'a', 'z');
    const __m256i digit = InRange(c, '0', '9');
    const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
    const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
    const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                          _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
    if (_mm256_movemask_epi8(valid) != -1) break;

    // RFC 4648 Table 1: A-Z are 0-25, a-z 26-51, 0-9 52-61, + 62, / 63.
    const __m256i offset = _mm256_or_si256(
        _mm256_or_si256(OffsetWhere(upper, -'A'), OffsetWhere(lower, 26 - 'a')),
        _mm256_or_si256(
            OffsetWhere(digit, 52 - '0'),
            _mm256_or_si256(OffsetWhere(plus, 62 - '+'), OffsetWhere(slash, 63 - '/'))));
    const __m256i values = _mm256_add_epi8(c, offset);
    const __m256i pairs = _mm256_maddubs_epi16(values, pair_weights);
    const __m256i lanes = _mm256_madd_epi16(pairs, quad_weights);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lanes, order), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return done;
}

// The vector steps, then the portable ones from where they stopped.
std::int32_t DecodeAvx2Steps(const unsigned char* in, std::uint8_t* out,
                             std::int32_t quads) noexcept {
  const std::int32_t wide = DecodeVectorSteps(in, out, quads);
  return wide + DecodeScalarSteps(in + 4 * wide, out + 3 * wide, quads - wide);
}

bool RunsHere() noexcept { return cpu::Detected().avx2; }

}  // namespace

// The encoder has no vector steps: kAvx2 encodes as kScalar does.
const Implementation kAvx2Implementation = {Kernel::kAvx2, RunsHere, EncodeScalarSteps,
                                            DecodeAvx2Steps};

}  // namespace enk::base64

#endif  // ENKRIPSI_X86_AVX2
