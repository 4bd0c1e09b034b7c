#include "crypto/algorithms/sha512.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "crypto/secure_wipe.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define ENKRIPSI_SHA512_X86_KERNEL 1
#include <immintrin.h>
#endif

namespace enkripsi {
namespace {

using sha512_kernels::State;

// Reverses the order of the eight bytes of v; compilers make a single instruction of it.
constexpr std::uint64_t ByteSwap64(std::uint64_t v) noexcept {
  v = (v & 0x00ff00ff00ff00ff) << 8 | (v >> 8 & 0x00ff00ff00ff00ff);
  v = (v & 0x0000ffff0000ffff) << 16 | (v >> 16 & 0x0000ffff0000ffff);
  return v << 32 | v >> 32;
}

// FIPS 180-4 §3.1: message words and the digest are big-endian.
std::uint64_t LoadBigEndian64(const std::uint8_t* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
  return v;
}

void StoreBigEndian64(std::uint64_t v, std::uint8_t* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
  std::memcpy(p, &v, sizeof v);
}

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

// Byte offsets of the length field in the last block (FIPS 180-4 §5.1.2).
constexpr std::uint32_t kLengthOffset = 112;
constexpr std::size_t kBlockBytes = Sha512Base::kBlockBytes;

}  // namespace

namespace sha512_kernels {

void CompressPortable(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  std::array<std::uint64_t, 80> w;
  for (; count > 0; --count, blocks += kBlockBytes) {
    // Message schedule, FIPS 180-4 §6.4.2 step 1, expanded in one pass before the rounds.
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian64(blocks + 8 * t);
    for (int t = 16; t < 80; ++t) {
      w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    }

    std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];

    // The 80 rounds with the constants K0..K79 of FIPS 180-4 §4.2.3.
    Round(a, b, c, d, e, f, g, h, 0x428a2f98d728ae22 + w[0]);
    Round(h, a, b, c, d, e, f, g, 0x7137449123ef65cd + w[1]);
    Round(g, h, a, b, c, d, e, f, 0xb5c0fbcfec4d3b2f + w[2]);
    Round(f, g, h, a, b, c, d, e, 0xe9b5dba58189dbbc + w[3]);
    Round(e, f, g, h, a, b, c, d, 0x3956c25bf348b538 + w[4]);
    Round(d, e, f, g, h, a, b, c, 0x59f111f1b605d019 + w[5]);
    Round(c, d, e, f, g, h, a, b, 0x923f82a4af194f9b + w[6]);
    Round(b, c, d, e, f, g, h, a, 0xab1c5ed5da6d8118 + w[7]);
    Round(a, b, c, d, e, f, g, h, 0xd807aa98a3030242 + w[8]);
    Round(h, a, b, c, d, e, f, g, 0x12835b0145706fbe + w[9]);
    Round(g, h, a, b, c, d, e, f, 0x243185be4ee4b28c + w[10]);
    Round(f, g, h, a, b, c, d, e, 0x550c7dc3d5ffb4e2 + w[11]);
    Round(e, f, g, h, a, b, c, d, 0x72be5d74f27b896f + w[12]);
    Round(d, e, f, g, h, a, b, c, 0x80deb1fe3b1696b1 + w[13]);
    Round(c, d, e, f, g, h, a, b, 0x9bdc06a725c71235 + w[14]);
    Round(b, c, d, e, f, g, h, a, 0xc19bf174cf692694 + w[15]);
    Round(a, b, c, d, e, f, g, h, 0xe49b69c19ef14ad2 + w[16]);
    Round(h, a, b, c, d, e, f, g, 0xefbe4786384f25e3 + w[17]);
    Round(g, h, a, b, c, d, e, f, 0x0fc19dc68b8cd5b5 + w[18]);
    Round(f, g, h, a, b, c, d, e, 0x240ca1cc77ac9c65 + w[19]);
    Round(e, f, g, h, a, b, c, d, 0x2de92c6f592b0275 + w[20]);
    Round(d, e, f, g, h, a, b, c, 0x4a7484aa6ea6e483 + w[21]);
    Round(c, d, e, f, g, h, a, b, 0x5cb0a9dcbd41fbd4 + w[22]);
    Round(b, c, d, e, f, g, h, a, 0x76f988da831153b5 + w[23]);
    Round(a, b, c, d, e, f, g, h, 0x983e5152ee66dfab + w[24]);
    Round(h, a, b, c, d, e, f, g, 0xa831c66d2db43210 + w[25]);
    Round(g, h, a, b, c, d, e, f, 0xb00327c898fb213f + w[26]);
    Round(f, g, h, a, b, c, d, e, 0xbf597fc7beef0ee4 + w[27]);
    Round(e, f, g, h, a, b, c, d, 0xc6e00bf33da88fc2 + w[28]);
    Round(d, e, f, g, h, a, b, c, 0xd5a79147930aa725 + w[29]);
    Round(c, d, e, f, g, h, a, b, 0x06ca6351e003826f + w[30]);
    Round(b, c, d, e, f, g, h, a, 0x142929670a0e6e70 + w[31]);
    Round(a, b, c, d, e, f, g, h, 0x27b70a8546d22ffc + w[32]);
    Round(h, a, b, c, d, e, f, g, 0x2e1b21385c26c926 + w[33]);
    Round(g, h, a, b, c, d, e, f, 0x4d2c6dfc5ac42aed + w[34]);
    Round(f, g, h, a, b, c, d, e, 0x53380d139d95b3df + w[35]);
    Round(e, f, g, h, a, b, c, d, 0x650a73548baf63de + w[36]);
    Round(d, e, f, g, h, a, b, c, 0x766a0abb3c77b2a8 + w[37]);
    Round(c, d, e, f, g, h, a, b, 0x81c2c92e47edaee6 + w[38]);
    Round(b, c, d, e, f, g, h, a, 0x92722c851482353b + w[39]);
    Round(a, b, c, d, e, f, g, h, 0xa2bfe8a14cf10364 + w[40]);
    Round(h, a, b, c, d, e, f, g, 0xa81a664bbc423001 + w[41]);
    Round(g, h, a, b, c, d, e, f, 0xc24b8b70d0f89791 + w[42]);
    Round(f, g, h, a, b, c, d, e, 0xc76c51a30654be30 + w[43]);
    Round(e, f, g, h, a, b, c, d, 0xd192e819d6ef5218 + w[44]);
    Round(d, e, f, g, h, a, b, c, 0xd69906245565a910 + w[45]);
    Round(c, d, e, f, g, h, a, b, 0xf40e35855771202a + w[46]);
    Round(b, c, d, e, f, g, h, a, 0x106aa07032bbd1b8 + w[47]);
    Round(a, b, c, d, e, f, g, h, 0x19a4c116b8d2d0c8 + w[48]);
    Round(h, a, b, c, d, e, f, g, 0x1e376c085141ab53 + w[49]);
    Round(g, h, a, b, c, d, e, f, 0x2748774cdf8eeb99 + w[50]);
    Round(f, g, h, a, b, c, d, e, 0x34b0bcb5e19b48a8 + w[51]);
    Round(e, f, g, h, a, b, c, d, 0x391c0cb3c5c95a63 + w[52]);
    Round(d, e, f, g, h, a, b, c, 0x4ed8aa4ae3418acb + w[53]);
    Round(c, d, e, f, g, h, a, b, 0x5b9cca4f7763e373 + w[54]);
    Round(b, c, d, e, f, g, h, a, 0x682e6ff3d6b2b8a3 + w[55]);
    Round(a, b, c, d, e, f, g, h, 0x748f82ee5defb2fc + w[56]);
    Round(h, a, b, c, d, e, f, g, 0x78a5636f43172f60 + w[57]);
    Round(g, h, a, b, c, d, e, f, 0x84c87814a1f0ab72 + w[58]);
    Round(f, g, h, a, b, c, d, e, 0x8cc702081a6439ec + w[59]);
    Round(e, f, g, h, a, b, c, d, 0x90befffa23631e28 + w[60]);
    Round(d, e, f, g, h, a, b, c, 0xa4506cebde82bde9 + w[61]);
    Round(c, d, e, f, g, h, a, b, 0xbef9a3f7b2c67915 + w[62]);
    Round(b, c, d, e, f, g, h, a, 0xc67178f2e372532b + w[63]);
    Round(a, b, c, d, e, f, g, h, 0xca273eceea26619c + w[64]);
    Round(h, a, b, c, d, e, f, g, 0xd186b8c721c0c207 + w[65]);
    Round(g, h, a, b, c, d, e, f, 0xeada7dd6cde0eb1e + w[66]);
    Round(f, g, h, a, b, c, d, e, 0xf57d4f7fee6ed178 + w[67]);
    Round(e, f, g, h, a, b, c, d, 0x06f067aa72176fba + w[68]);
    Round(d, e, f, g, h, a, b, c, 0x0a637dc5a2c898a6 + w[69]);
    Round(c, d, e, f, g, h, a, b, 0x113f9804bef90dae + w[70]);
    Round(b, c, d, e, f, g, h, a, 0x1b710b35131c471b + w[71]);
    Round(a, b, c, d, e, f, g, h, 0x28db77f523047d84 + w[72]);
    Round(h, a, b, c, d, e, f, g, 0x32caab7b40c72493 + w[73]);
    Round(g, h, a, b, c, d, e, f, 0x3c9ebe0a15c9bebc + w[74]);
    Round(f, g, h, a, b, c, d, e, 0x431d67c49c100d4c + w[75]);
    Round(e, f, g, h, a, b, c, d, 0x4cc5d4becb3e42b6 + w[76]);
    Round(d, e, f, g, h, a, b, c, 0x597f299cfc657e2a + w[77]);
    Round(c, d, e, f, g, h, a, b, 0x5fcb6fab3ad6faec + w[78]);
    Round(b, c, d, e, f, g, h, a, 0x6c44198c4a475817 + w[79]);

    AddWorkingVariables(state, a, b, c, d, e, f, g, h);
  }
  // The schedule is message-derived.
  SecureWipe(w.data(), sizeof w);
}

}  // namespace sha512_kernels

#if ENKRIPSI_SHA512_X86_KERNEL
namespace {

// The same compression for x86-64 processors with AVX2 and BMI2, chosen at run time. The rounds
// stay scalar (SHA-512 is one long chain of dependent rounds), arranged below for the shortest
// chain and compiled with BMI2, whose three-operand rotate saves a copy per rotation. The
// message schedule is computed two words at a time in vector registers, sixteen words ahead of
// the rounds that use them, so that it runs on the vector units while the integer units do the
// rounds.

// gcc takes the target for a run of functions by pragma, clang by attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

// K0..K79 of FIPS 180-4 §4.2.3, as a table so that they can be added to the schedule in pairs.
alignas(16) constexpr std::uint64_t kRoundConstants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

__m128i Rotr2(__m128i x, int n) noexcept {
  return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}
__m128i SmallSigma0x2(__m128i x) noexcept {
  return _mm_xor_si128(_mm_xor_si128(Rotr2(x, 1), Rotr2(x, 8)), _mm_srli_epi64(x, 7));
}
__m128i SmallSigma1x2(__m128i x) noexcept {
  return _mm_xor_si128(_mm_xor_si128(Rotr2(x, 19), Rotr2(x, 61)), _mm_srli_epi64(x, 6));
}

// Schedules two words (FIPS 180-4 §6.4.2 step 1). x holds the sixteen words before them in
// pairs, x[q] the oldest pair and the pairs after it (modulo 8) in age order; the new pair
// replaces x[q]. Its sums with the round constants at k go to kw.
inline void SchedulePair(__m128i (&x)[8], int q, std::uint64_t* kw,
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

// Returns v unchanged, but the compiler no longer sees how it was made and so cannot regroup a
// sum across it. It costs no instruction.
inline std::uint64_t Opaque(std::uint64_t v) noexcept {
  __asm__("" : "+r"(v));
  return v;
}

// One round with the result of Round, arranged for the processor rather than the reader:
// - Ch(e, f, g) = ((f ^ g) & e) ^ g, and Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b, where b ^ c is
//   the a ^ b of the round before, carried in ab (so c itself is not needed);
// - the new e is ((d + h + K(t) + W(t)) + Ch) + Σ1(e): the terms that wait longest for e join
//   last, so that one round follows the last after four additions' worth of delay instead of
//   seven, which is what the compiler's own grouping gave; the chain from round to round bounds
//   the speed of the whole compression;
// - the new a is T1 + Maj + Σ0(a), with T1 = new e − d (modulo 2^64), which saves the
//   separate sum that T1 would otherwise need.
inline void RoundX86(std::uint64_t a, std::uint64_t b, std::uint64_t& d, std::uint64_t e,
                     std::uint64_t f, std::uint64_t g, std::uint64_t& h, std::uint64_t kw,
                     std::uint64_t& ab) noexcept {
  const std::uint64_t bc = ab;
  ab = a ^ b;
  const std::uint64_t hk = Opaque(h + kw);
  const std::uint64_t ch = ((f ^ g) & e) ^ g;
  const std::uint64_t old_d = d;
  d = Opaque(Opaque(old_d + hk) + ch) + BigSigma1(e);
  h = Opaque(Opaque(d - old_d) + ((ab & bc) ^ b)) + BigSigma0(a);
}

// The working variables of one compression, with the a ^ b that RoundX86 carries.
struct WorkingVariables {
  std::uint64_t a, b, c, d, e, f, g, h, ab;
};

// Sixteen rounds on the K(t) + W(t) at kw. With kSchedule, the sixteen schedule words after
// them are computed on the way, two after every second round, into next_kw with the round
// constants at next_k. Sixteen rounds at a time keep the loop small enough for the processor's
// cache of decoded instructions, which fully unrolled code would overflow.
template <bool kSchedule>
[[gnu::always_inline]] inline void SixteenRounds(WorkingVariables& v, const std::uint64_t* kw,
                                                 __m128i (&x)[8], std::uint64_t* next_kw,
                                                 const std::uint64_t* next_k) noexcept {
  auto& [a, b, c, d, e, f, g, h, ab] = v;
#pragma GCC unroll 2
  for (int half = 0; half < 2; ++half) {
    const std::uint64_t* k = kw + 8 * half;
    const int q = 4 * half;
    RoundX86(a, b, d, e, f, g, h, k[0], ab);
    RoundX86(h, a, c, d, e, f, g, k[1], ab);
    if constexpr (kSchedule) SchedulePair(x, q, next_kw + 2 * q, next_k + 2 * q);
    RoundX86(g, h, b, c, d, e, f, k[2], ab);
    RoundX86(f, g, a, b, c, d, e, k[3], ab);
    if constexpr (kSchedule) SchedulePair(x, q + 1, next_kw + 2 * q + 2, next_k + 2 * q + 2);
    RoundX86(e, f, h, a, b, c, d, k[4], ab);
    RoundX86(d, e, g, h, a, b, c, k[5], ab);
    if constexpr (kSchedule) SchedulePair(x, q + 2, next_kw + 2 * q + 4, next_k + 2 * q + 4);
    RoundX86(c, d, f, g, h, a, b, k[6], ab);
    RoundX86(b, c, e, f, g, h, a, k[7], ab);
    if constexpr (kSchedule) SchedulePair(x, q + 3, next_kw + 2 * q + 6, next_k + 2 * q + 6);
  }
}

// Returns p unchanged, but the compiler no longer knows where it points. The rounds read the
// schedule through such a pointer, so that the compiler loads each word back from memory
// instead of moving it from the vector register that computed it to an integer one, which costs
// more.
inline const std::uint64_t* Hidden(const std::uint64_t* p) noexcept {
  __asm__("" : "+r"(p));
  return p;
}

void CompressX86(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  const __m128i swap = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  // The schedule as K(t) + W(t), which is what the rounds add.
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
      SixteenRounds<true>(v, Hidden(kw + 16 * chunk), x, kw + 16 * chunk + 16,
                          kRoundConstants + 16 * chunk + 16);
    }
    SixteenRounds<false>(v, Hidden(kw + 64), x, nullptr, nullptr);

    AddWorkingVariables(state, v.a, v.b, v.c, v.d, v.e, v.f, v.g, v.h);
  }
  SecureWipe(schedule.data(), sizeof schedule);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

}  // namespace
#endif

namespace {

using Kernel = void (*)(State&, const std::uint8_t*, std::size_t) noexcept;

Kernel ChooseKernel() noexcept {
#if ENKRIPSI_SHA512_X86_KERNEL
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return CompressX86;
#endif
  return sha512_kernels::CompressPortable;
}

// Chosen once per process; the choice depends only on the processor.
Kernel ActiveKernel() noexcept {
  static const Kernel kernel = ChooseKernel();
  return kernel;
}

// The members below call these rather than sha512_kernels::Compress and Wipe: in a shared
// library those may be replaced by another library's definitions, so the compiler may not
// inline them, and in a short digest the calls would cost nearly a tenth of the time.
void CompressBlocks(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  ActiveKernel()(state, blocks, count);
}
void ClearFields(Sha512Fields& fields) noexcept { SecureWipe(&fields, sizeof fields); }

}  // namespace

namespace sha512_kernels {

void Compress(State& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  CompressBlocks(state, blocks, count);
}

bool FastKernelActive() noexcept { return ActiveKernel() != CompressPortable; }

}  // namespace sha512_kernels

Sha512Base::~Sha512Base() {
  // Hash's destructor can only reach Hash::Wipe, so the state is cleared here.
  if (initialized_) Wipe();
}

void Sha512Base::Wipe() noexcept {
  ClearFields(*this);
  initialized_ = false;
}

void Sha512Base::Update(const void* buffer, std::uint32_t size) {
  if (!initialized_) throw HashError(messages::kHashNotInitialized);

  // The bit count is 128 bits wide; 8 * size is formed in 64 bits so that no size can overflow
  // it, and a wrap of the low half carries into the high half.
  const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
  length_low_ += bits;
  if (length_low_ < bits) ++length_high_;

  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const std::uint32_t room = kBlockBytes - buffer_fill_;
  if (size < room) {
    if (size > 0) std::memcpy(block_buffer_.data() + buffer_fill_, in, size);
    buffer_fill_ += size;
    return;
  }

  // A block that becomes full is compressed at once, so buffer_fill_ never rests at kBlockBytes.
  // The caller's whole blocks are compressed where they lie, in one call: copied through
  // block_buffer_ they would give the same state, and the buffer would end up cleared all the
  // same.
  if (buffer_fill_ > 0) {
    std::memcpy(block_buffer_.data() + buffer_fill_, in, room);
    in += room;
    size -= room;
    CompressBlock();
  }
  const std::uint32_t whole = size / kBlockBytes;
  if (whole > 0) {
    CompressBlocks(hash_state_, in, whole);
    in += std::size_t{whole} * kBlockBytes;
    size -= whole * kBlockBytes;
  }
  if (size > 0) std::memcpy(block_buffer_.data(), in, size);
  buffer_fill_ = size;
}

void Sha512Base::CompressBlock() noexcept {
  buffer_fill_ = 0;
  CompressBlocks(hash_state_, block_buffer_.data(), 1);
  // The cleared buffer is the zero tail that Update and Final rely on.
  SecureWipe(block_buffer_.data(), block_buffer_.size());
}

void Sha512::Init() {
  // What Wipe would do here, initialized_ being set below. An object that is not initialised has
  // every field zero already (it is new, or Final or Wipe left it so, and Sha512 being final no
  // subclass can set them), so only a running digest needs clearing.
  if (initialized_) ClearFields(*this);
  // FIPS 180-4 §5.3.5.
  hash_state_ = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                 0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  initialized_ = true;
}

void Sha512::Final(std::uint8_t* digest) {
  if (!initialized_) throw HashError(messages::kHashNotInitialized);

  // Padding of FIPS 180-4 §5.1.2: a 1 bit, zeros, then the 128-bit bit count. The bytes after
  // buffer_fill_ are already zero.
  block_buffer_[buffer_fill_] = 0x80;
  if (buffer_fill_ >= kLengthOffset) CompressBlock();  // no room left for the count
  StoreBigEndian64(length_high_, block_buffer_.data() + kLengthOffset);
  StoreBigEndian64(length_low_, block_buffer_.data() + kLengthOffset + 8);
  // The last block need not be cleared on its own: Wipe below clears the buffer with the rest.
  CompressBlocks(hash_state_, block_buffer_.data(), 1);

  for (int i = 0; i < 8; ++i) StoreBigEndian64(hash_state_[i], digest + 8 * i);
  // Wipe, spelt out.
  ClearFields(*this);
  initialized_ = false;
}

bool Sha512::SelfTest() {
  // FIPS 180-2, Appendix C.1 and C.2.
  static constexpr std::string_view kMessage1 = "abc";
  static constexpr std::string_view kMessage2 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
      "nopqrsmnopqrstnopqrstu";
  static constexpr std::array<std::uint8_t, 64> kDigest1 = {
      0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae,
      0x20, 0x41, 0x31, 0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e,
      0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a, 0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1,
      0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd, 0x45, 0x4d, 0x44, 0x23,
      0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f};
  static constexpr std::array<std::uint8_t, 64> kDigest2 = {
      0x8e, 0x95, 0x9b, 0x75, 0xda, 0xe3, 0x13, 0xda, 0x8c, 0xf4, 0xf7, 0x28, 0x14,
      0xfc, 0x14, 0x3f, 0x8f, 0x77, 0x79, 0xc6, 0xeb, 0x9f, 0x7f, 0xa1, 0x72, 0x99,
      0xae, 0xad, 0xb6, 0x88, 0x90, 0x18, 0x50, 0x1d, 0x28, 0x9e, 0x49, 0x00, 0xf7,
      0xe4, 0x33, 0x1b, 0x99, 0xde, 0xc4, 0xb5, 0x43, 0x3a, 0xc7, 0xd3, 0x29, 0xee,
      0xb6, 0xdd, 0x26, 0x54, 0x5e, 0x96, 0xe5, 0x5b, 0x87, 0x4b, 0xe9, 0x09};

  Sha512 hash;
  std::array<std::uint8_t, 64> digest{};

  hash.Init();
  hash.UpdateText(kMessage1);
  hash.Final(digest.data());
  const bool first = digest == kDigest1;

  hash.Init();
  hash.UpdateText(kMessage2);
  hash.Final(digest.data());
  const bool second = digest == kDigest2;

  return first && second;
}

}  // namespace enkripsi
