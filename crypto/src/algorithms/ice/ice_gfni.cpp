// SPDX-License-Identifier: BSD-2-Clause
// Kernel::kGfni: ICE's S-boxes computed with the GF(2^8) instructions on 64 blocks per set of
// 512-bit vectors, and Kernel::kGfni256, the same on 32 blocks per set of 256-bit vectors, with
// their entries of ice::kKernels and their capability checks. Every function with vector code
// carries its ISA attribute (ENKRIPSI_ISA_GFNI_AVX512, or ENKRIPSI_ISA_GFNI_AVX2 for the other),
// and none runs unless RunsHere or RunsHere256 said that the processor and the system offer it.
// Where the build has no x86-64 vector kernels the file compiles to nothing.
//
// Why it works: each S-box row is x^7 in GF(2^8) under a modulus of its own, applied to the
// middle eight input bits XORed with a constant. Every such field is isomorphic to the one the
// instructions compute in (modulus 0x11B): a root of the row's modulus there gives the bit matrix
// of the change of basis. One row then takes four instructions: y = A c + e (into that field,
// the row's constant folded in), w = y^-8 (an inversion followed by the linear map x -> x^8),
// t = y w = y^-7, o = B t^-1 = B y^7 (back to the row's field, and the bits moved where the
// permutation sends them). Two row bits pick one of the four rows: merge masks and a blend.
//
// Constant time by construction: the round loop reads no table and holds no branch but its own;
// every address it reads is a constant's or the round key's, which the loop steps through in
// order. A test reads the compiled loop and fails if that stops being so.
#include "algorithms/ice/definition.h"
#include "algorithms/ice/internal.h"
#include "algorithms/ice/kernels.h"
#include "cpu/features.h"

#if ENKRIPSI_X86_AVX2

// GCC 12 takes the self-initialised "undefined" vectors in its AVX-512 intrinsics for reads of
// uninitialised values once they inline into a function of another target.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <array>
#include <type_traits>

#include "platform/secure_wipe.h"

namespace enk::ice {
namespace {

// ---- The constants, computed at compile time from the definition's tables ----

constexpr std::uint32_t kInstructionField = 0x11B;

// A linear map of bytes, given by the images of the eight single bits.
using Images = std::array<std::uint8_t, 8>;

constexpr std::uint8_t Apply(const Images& m, std::uint32_t x) {
  std::uint8_t y = 0;
  for (int i = 0; i < 8; ++i) {
    if ((x >> i) & 1) y ^= m[i];
  }
  return y;
}

// The 64-bit matrix operand of the affine instructions: output bit j is the parity of the input
// AND byte 7 - j of the operand.
constexpr std::uint64_t Matrix(const Images& m) {
  std::uint64_t q = 0;
  for (int j = 0; j < 8; ++j) {
    std::uint64_t row = 0;
    for (int i = 0; i < 8; ++i) row |= static_cast<std::uint64_t>((m[i] >> j) & 1) << i;
    q |= row << (8 * (7 - j));
  }
  return q;
}

// From the row's field into the instructions' field: the smallest root there of the row's
// modulus is the image of x, its powers the images of the basis.
constexpr Images IntoInstructionField(std::uint32_t modulus) {
  for (std::uint32_t root = 2; root < 256; ++root) {
    std::uint32_t value = 0, power = 1;
    for (int i = 0; i <= 8; ++i) {
      if ((modulus >> i) & 1) value ^= power;
      power = GfMultiplyModulo(power, root, kInstructionField);
    }
    if (value != 0) continue;
    Images m{};
    power = 1;
    for (int i = 0; i < 8; ++i) {
      m[i] = static_cast<std::uint8_t>(power);
      power = GfMultiplyModulo(power, root, kInstructionField);
    }
    return m;
  }
  return {};
}

constexpr Images Inverse(const Images& m) {
  std::array<std::uint8_t, 256> back{};
  for (std::uint32_t x = 0; x < 256; ++x) back[Apply(m, x)] = static_cast<std::uint8_t>(x);
  Images inverse{};
  for (int i = 0; i < 8; ++i) inverse[i] = back[1u << i];
  return inverse;
}

// Bytes 1 and 3 of a half are stored with bit q at bit q ^ 4 (see GfniRoundKey); boxes 0 and 2
// read their middle bits from those bytes.
constexpr bool SwappedByte(std::uint32_t byte) { return (byte & 1) != 0; }
constexpr bool SwappedBox(int box) { return box % 2 == 0; }

// Bit k of box b's output goes, through the permutation and the rotation by one of the stored
// half, to stored byte Target(b, k) at bit Place(b, k).
constexpr std::uint32_t Rotated(int box, int k) {
  return (kPBoxDestination[24 - 8 * box + k] + 31) % 32;
}
constexpr std::uint32_t Target(int box, int k) { return Rotated(box, k) / 8; }
constexpr std::uint32_t Place(int box, int k) {
  const std::uint32_t q = Rotated(box, k) % 8;
  return SwappedByte(Target(box, k)) ? q ^ 4 : q;
}

struct Constants {
  std::uint64_t into[4][4];   // A of box, row: the stored middle bits into the instructions' field
  std::uint8_t offset[4][4];  // e: the row's constant, carried along
  std::uint64_t out[4][4];    // B: back to the row's field, each bit at its place
  std::uint64_t eighth;       // x -> x^8 in the instructions' field
  std::uint64_t swap;         // bit q to bit q ^ 4: the stored form of bytes 1 and 3
  // Where box b's output bits for stored byte j lie: every box's masks for one byte together
  // cover it once.
  std::uint8_t mask[4][4];  // [box][byte]
  bool places_distinct;     // every box's eight bits at eight different places
};

constexpr Constants MakeConstants() {
  Constants c{};
  Images eighth{}, swap{};
  for (int i = 0; i < 8; ++i) {
    std::uint32_t x = 1u << i, p = 1;
    for (int e = 0; e < 8; ++e) p = GfMultiplyModulo(p, x, kInstructionField);
    eighth[i] = static_cast<std::uint8_t>(p);
    swap[i] = static_cast<std::uint8_t>(1u << (i ^ 4));
  }
  c.eighth = Matrix(eighth);
  c.swap = Matrix(swap);
  c.places_distinct = true;
  for (int b = 0; b < 4; ++b) {
    Images place{};
    std::uint32_t used = 0;
    for (int k = 0; k < 8; ++k) {
      place[k] = static_cast<std::uint8_t>(1u << Place(b, k));
      c.mask[b][Target(b, k)] |= place[k];
      if (used & place[k]) c.places_distinct = false;
      used |= place[k];
    }
    for (int row = 0; row < 4; ++row) {
      const Images phi = IntoInstructionField(kSBoxModulus[b][row]);
      Images into{};
      for (int i = 0; i < 8; ++i) into[i] = phi[SwappedBox(b) ? i ^ 4 : i];
      c.into[b][row] = Matrix(into);
      c.offset[b][row] = Apply(phi, kSBoxXor[b][row]);
      const Images back = Inverse(phi);
      Images out{};
      for (int i = 0; i < 8; ++i) out[i] = Apply(place, back[i]);
      c.out[b][row] = Matrix(out);
    }
  }
  return c;
}

constexpr Constants kC = MakeConstants();
static_assert(kC.places_distinct, "each box's output bits need places of their own");
static_assert((kC.mask[0][0] | kC.mask[1][0] | kC.mask[2][0] | kC.mask[3][0]) == 0xFF &&
              (kC.mask[0][1] | kC.mask[1][1] | kC.mask[2][1] | kC.mask[3][1]) == 0xFF &&
              (kC.mask[0][2] | kC.mask[1][2] | kC.mask[2][2] | kC.mask[3][2]) == 0xFF &&
              (kC.mask[0][3] | kC.mask[1][3] | kC.mask[2][3] | kC.mask[3][3]) == 0xFF);

// ---- The vector code ----

#define ENK_GFNI ENKRIPSI_ISA_GFNI_AVX512
// The round's helpers inline into the round loop in every build, sanitised ones included, so
// that the loop the test reads is the whole round.
#define ENK_GFNI_INLINE ENKRIPSI_ISA_GFNI_AVX512 __attribute__((always_inline))

ENK_GFNI_INLINE inline __m512i Splat32(std::uint32_t v) noexcept {
  return _mm512_set1_epi32(static_cast<int>(v));
}
ENK_GFNI_INLINE inline __m512i Splat64(std::uint64_t v) noexcept {
  return _mm512_set1_epi64(static_cast<long long>(v));
}
ENK_GFNI_INLINE inline __m512i SplatByte(std::uint8_t v) noexcept {
  return _mm512_set1_epi32(static_cast<int>(v * 0x01010101u));
}

// Where m has a one, a's bit; elsewhere b's.
ENK_GFNI_INLINE inline __m512i Select(__m512i a, __m512i b, __m512i m) noexcept {
  return _mm512_ternarylogic_epi32(a, b, m, 0xE4);
}

// One S-box of 64 blocks: its stored middle bits after salt and key, and its two row bits.
template <int B>
ENK_GFNI_INLINE inline __m512i SBox(__m512i column, __mmask64 low, __mmask64 high) noexcept {
  const __m512i eighth = Splat64(kC.eighth);
  const auto power = [&](auto row) ENK_GFNI_INLINE {
    constexpr int R = decltype(row)::value;
    const __m512i y =
        _mm512_gf2p8affine_epi64_epi8(column, Splat64(kC.into[B][R]), kC.offset[B][R]);
    const __m512i w = _mm512_gf2p8affineinv_epi64_epi8(y, eighth, 0);
    return _mm512_gf2p8mul_epi8(y, w);  // y^-7
  };
  __m512i low_rows = _mm512_gf2p8affineinv_epi64_epi8(power(std::integral_constant<int, 0>{}),
                                                      Splat64(kC.out[B][0]), 0);
  low_rows = _mm512_mask_gf2p8affineinv_epi64_epi8(
      low_rows, low, power(std::integral_constant<int, 1>{}), Splat64(kC.out[B][1]), 0);
  __m512i high_rows = _mm512_gf2p8affineinv_epi64_epi8(power(std::integral_constant<int, 2>{}),
                                                       Splat64(kC.out[B][2]), 0);
  high_rows = _mm512_mask_gf2p8affineinv_epi64_epi8(
      high_rows, low, power(std::integral_constant<int, 3>{}), Splat64(kC.out[B][3]), 0);
  return _mm512_mask_blend_epi8(high, low_rows, high_rows);
}

// One half of 64 blocks: its four stored bytes.
struct Half {
  __m512i b[4];
};

// target ^= the round function of x, under round key k.
ENK_GFNI_INLINE inline void RoundInto(Half& target, const Half& x, const GfniRoundKey& k) noexcept {
  // The middle bits of the four inputs: each pair trades bits under the salt, then the key.
  const __m512i column0 =
      _mm512_xor_si512(Select(x.b[1], x.b[3], Splat32(k.column_salt_hi)), Splat32(k.column_key[0]));
  const __m512i column2 =
      _mm512_xor_si512(Select(x.b[3], x.b[1], Splat32(k.column_salt_hi)), Splat32(k.column_key[2]));
  const __m512i column1 =
      _mm512_xor_si512(Select(x.b[0], x.b[2], Splat32(k.column_salt_lo)), Splat32(k.column_key[1]));
  const __m512i column3 =
      _mm512_xor_si512(Select(x.b[2], x.b[0], Splat32(k.column_salt_lo)), Splat32(k.column_key[3]));
  // The row bits (RowBits): boxes 0 and 2 have theirs at bits 7 and 0 of bytes 2 and 0, boxes 1
  // and 3 at stored bits 3 and 4 of bytes 1 and 3, and the salt trades them between the same
  // bits of the two bytes. Each selection below carries one row bit of each box of a pair.
  const __m512i rows_a =
      _mm512_xor_si512(Select(x.b[0], x.b[2], Splat32(k.row_salt_hi)), Splat32(k.row_key[0]));
  const __m512i rows_b =
      _mm512_xor_si512(Select(x.b[2], x.b[0], Splat32(k.row_salt_hi)), Splat32(k.row_key[1]));
  const __m512i rows_c =
      _mm512_xor_si512(Select(x.b[3], x.b[1], Splat32(k.row_salt_lo)), Splat32(k.row_key[2]));
  const __m512i rows_d =
      _mm512_xor_si512(Select(x.b[1], x.b[3], Splat32(k.row_salt_lo)), Splat32(k.row_key[3]));
  const __m512i bit7 = SplatByte(0x80), bit0 = SplatByte(0x01);
  const __m512i bit3 = SplatByte(0x08), bit4 = SplatByte(0x10);
  const __m512i o0 =
      SBox<0>(column0, _mm512_test_epi8_mask(rows_a, bit7), _mm512_test_epi8_mask(rows_b, bit0));
  const __m512i o2 =
      SBox<2>(column2, _mm512_test_epi8_mask(rows_b, bit7), _mm512_test_epi8_mask(rows_a, bit0));
  const __m512i o1 =
      SBox<1>(column1, _mm512_test_epi8_mask(rows_c, bit3), _mm512_test_epi8_mask(rows_d, bit4));
  const __m512i o3 =
      SBox<3>(column3, _mm512_test_epi8_mask(rows_d, bit3), _mm512_test_epi8_mask(rows_c, bit4));
  // The permutation: every stored byte takes its bits from the four outputs, each already at
  // its place.
  const auto gather = [&](auto byte) ENK_GFNI_INLINE {
    constexpr int J = decltype(byte)::value;
    const __m512i hi = Select(o0, o1, SplatByte(kC.mask[0][J]));
    const __m512i lo = Select(o2, o3, SplatByte(kC.mask[2][J]));
    const __m512i f = Select(hi, lo, SplatByte(kC.mask[0][J] | kC.mask[1][J]));
    target.b[J] = _mm512_xor_si512(target.b[J], f);
  };
  gather(std::integral_constant<int, 0>{});
  gather(std::integral_constant<int, 1>{});
  gather(std::integral_constant<int, 2>{});
  gather(std::integral_constant<int, 3>{});
}

// V sets of 64 blocks, each as its two halves.
template <std::size_t V>
struct Sliced {
  Half l[V], r[V];
};

// Every round on V sets of blocks, the round keys from first to end (an even count, at least
// two). The loops over the sets unroll in every build, so that the round loop is the only one. The
// one loop of the kernel whose work depends on the key and the data: it must hold no branch but its
// own and no address but a constant's or the round key's (checked by gfni_constant_time, which
// reads this function's compiled code by its name). Sanitisers would put checks with branches of
// their own around its reads of the state and the round keys (all of them the caller's, in bounds
// by construction), so it is not sanitised: the loop compiled is the one that ships.
template <std::size_t V>
[[gnu::noinline]] ENK_GFNI void GfniRounds(Sliced<V>& s, const RoundKey* k,
                                           const RoundKey* end) noexcept {
  Half l[V], r[V];
#pragma GCC unroll 4
  for (std::size_t v = 0; v < V; ++v) {
    l[v] = s.l[v];
    r[v] = s.r[v];
  }
  do {
#pragma GCC unroll 4
    for (std::size_t v = 0; v < V; ++v) RoundInto(l[v], r[v], k[0].gfni);
#pragma GCC unroll 4
    for (std::size_t v = 0; v < V; ++v) RoundInto(r[v], l[v], k[1].gfni);
    k += 2;
  } while (k != end);
#pragma GCC unroll 4
  for (std::size_t v = 0; v < V; ++v) {
    s.l[v] = l[v];
    s.r[v] = r[v];
  }
}

// The byte layout of 64 blocks, both ways: each register of eight blocks has its words turned
// into native order and rotated right by one, its bytes grouped by their place in the block (a
// pair of blocks per 16-bit word), then the eight registers are transposed as 8 x 8 words in
// each 128-bit lane, which leaves byte k of all 64 blocks in vector k. The transposition is its
// own inverse. Blocks past count are neither read nor written (masked loads and stores).
ENK_GFNI inline void Transpose(__m512i (&v)[8]) noexcept {
  __m512i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm512_unpacklo_epi16(v[2 * i], v[2 * i + 1]);
    t[2 * i + 1] = _mm512_unpackhi_epi16(v[2 * i], v[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    u[4 * i] = _mm512_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
    u[4 * i + 1] = _mm512_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
    u[4 * i + 2] = _mm512_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
    u[4 * i + 3] = _mm512_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[2 * i] = _mm512_unpacklo_epi64(u[i], u[i + 4]);
    v[2 * i + 1] = _mm512_unpackhi_epi64(u[i], u[i + 4]);
  }
}

// The byte mask of register i of a set (eight blocks) when count blocks of the set are there.
inline __mmask64 RegisterMask(std::size_t count, std::size_t i) noexcept {
  const std::size_t bytes = count * 8 > 64 * i ? count * 8 - 64 * i : 0;
  return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
}

ENK_GFNI inline __m512i ByteSwapWords() noexcept {
  return _mm512_broadcast_i32x4(
      _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}

ENK_GFNI inline void Load(const std::uint8_t* in, std::size_t count, Half& l, Half& r) noexcept {
  const __m512i group =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
  __m512i v[8];
  for (std::size_t i = 0; i < 8; ++i) {
    const __m512i blocks = _mm512_maskz_loadu_epi8(RegisterMask(count, i), in + 64 * i);
    v[i] = _mm512_shuffle_epi8(_mm512_ror_epi32(_mm512_shuffle_epi8(blocks, ByteSwapWords()), 1),
                               group);
  }
  Transpose(v);
  const __m512i swap = Splat64(kC.swap);
  for (int t = 0; t < 4; ++t) {
    l.b[t] = SwappedByte(t) ? _mm512_gf2p8affine_epi64_epi8(v[t], swap, 0) : v[t];
    r.b[t] = SwappedByte(t) ? _mm512_gf2p8affine_epi64_epi8(v[4 + t], swap, 0) : v[4 + t];
  }
}

// The output block is R then L, as in the one-block transform.
ENK_GFNI inline void Store(const Half& l, const Half& r, std::size_t count,
                           std::uint8_t* out) noexcept {
  const __m512i ungroup =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
  const __m512i swap = Splat64(kC.swap);
  __m512i v[8];
  for (int t = 0; t < 4; ++t) {
    v[t] = SwappedByte(t) ? _mm512_gf2p8affine_epi64_epi8(r.b[t], swap, 0) : r.b[t];
    v[4 + t] = SwappedByte(t) ? _mm512_gf2p8affine_epi64_epi8(l.b[t], swap, 0) : l.b[t];
  }
  Transpose(v);
  for (std::size_t i = 0; i < 8; ++i) {
    const __m512i blocks = _mm512_shuffle_epi8(
        _mm512_rol_epi32(_mm512_shuffle_epi8(v[i], ungroup), 1), ByteSwapWords());
    _mm512_mask_storeu_epi8(out + 64 * i, RegisterMask(count, i), blocks);
  }
}

// count blocks (1 to 64 V) from in to out through V sets of vectors.
template <std::size_t V>
ENK_GFNI void GfniGroup(const RoundKey* keys, std::uint32_t rounds, const std::uint8_t* in,
                        std::uint8_t* out, std::size_t count) noexcept {
  Sliced<V> s;
  for (std::size_t v = 0; v < V; ++v) {
    const std::size_t here = count > 64 * v ? count - 64 * v : 0;
    Load(in + 512 * v, here, s.l[v], s.r[v]);
  }
  GfniRounds<V>(s, keys, keys + rounds);
  for (std::size_t v = 0; v < V; ++v) {
    const std::size_t here = count > 64 * v ? count - 64 * v : 0;
    Store(s.l[v], s.r[v], here, out + 512 * v);
  }
  // The halves of every round passed through s: the next caller's frames overwrite nothing of
  // them for sure, so they go here.
  SecureWipe(&s, sizeof s);
}

// Below this many blocks the mixed kernel's table reads finish first (a set of 64 costs the
// same whether it carries 1 block or 64); measured on Zen 5 (bench: BM_IceBlocks/<kernel>/<n>).
constexpr std::size_t kGfniFewest = 16;
// Two sets in flight keep the GF(2^8) units busy where one set's chain of dependent steps
// would leave them waiting; the second set is worth it from about this many blocks.
constexpr std::size_t kTwoSetsFrom = 96;

}  // namespace

void GfniBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s, const std::uint8_t* in,
                std::uint8_t* out, std::size_t count) noexcept {
  if (count < kGfniFewest) return MixedBlocks(keys, rounds, s, in, out, count);
  for (; count >= kTwoSetsFrom; in += 8 * 128, out += 8 * 128) {
    const std::size_t n = count < 128 ? count : 128;
    GfniGroup<2>(keys, rounds, in, out, n);
    count -= n;
  }
  if (count >= kGfniFewest) {
    // 16 to 95 blocks: one set, and a second only past 64.
    if (count > 64) {
      GfniGroup<2>(keys, rounds, in, out, count);
    } else {
      GfniGroup<1>(keys, rounds, in, out, count);
    }
  } else if (count > 0) {
    MixedBlocks(keys, rounds, s, in, out, count);
  }
  // The round loop spills to its frame where its 32 vector registers run short.
  WipeStackBelow<8192>();
}

namespace {

bool RunsHere() noexcept { return cpu::Detected().gfni_avx512; }

// ---- The same on 256-bit vectors, for GFNI beside AVX2 without AVX-512 ----
//
// The layout, the constants and the round are those above, on 32 blocks per set. Without byte
// masks and three-input logic, a bit selection is two XORs and an AND, a row bit becomes a byte
// of all ones by a compare, and the row choices are byte blends.

#define ENK_GFNI256 ENKRIPSI_ISA_GFNI_AVX2
#define ENK_GFNI256_INLINE ENKRIPSI_ISA_GFNI_AVX2 __attribute__((always_inline))

ENK_GFNI256_INLINE inline __m256i YSplat32(std::uint32_t v) noexcept {
  return _mm256_set1_epi32(static_cast<int>(v));
}
ENK_GFNI256_INLINE inline __m256i YSplat64(std::uint64_t v) noexcept {
  return _mm256_set1_epi64x(static_cast<long long>(v));
}
ENK_GFNI256_INLINE inline __m256i YSplatByte(std::uint8_t v) noexcept {
  return _mm256_set1_epi8(static_cast<char>(v));
}
// Where m has a one, a's bit; elsewhere b's.
ENK_GFNI256_INLINE inline __m256i YSelect(__m256i a, __m256i b, __m256i m) noexcept {
  return _mm256_xor_si256(b, _mm256_and_si256(_mm256_xor_si256(a, b), m));
}
// All ones in each byte of x that has the bit.
ENK_GFNI256_INLINE inline __m256i YHas(__m256i x, __m256i bit) noexcept {
  return _mm256_cmpeq_epi8(_mm256_and_si256(x, bit), bit);
}

template <int B>
ENK_GFNI256_INLINE inline __m256i YSBox(__m256i column, __m256i low, __m256i high) noexcept {
  const __m256i eighth = YSplat64(kC.eighth);
  const auto row = [&](auto r) ENK_GFNI256_INLINE {
    constexpr int R = decltype(r)::value;
    const __m256i y =
        _mm256_gf2p8affine_epi64_epi8(column, YSplat64(kC.into[B][R]), kC.offset[B][R]);
    const __m256i w = _mm256_gf2p8affineinv_epi64_epi8(y, eighth, 0);
    return _mm256_gf2p8affineinv_epi64_epi8(_mm256_gf2p8mul_epi8(y, w), YSplat64(kC.out[B][R]), 0);
  };
  const __m256i low_rows = _mm256_blendv_epi8(row(std::integral_constant<int, 0>{}),
                                              row(std::integral_constant<int, 1>{}), low);
  const __m256i high_rows = _mm256_blendv_epi8(row(std::integral_constant<int, 2>{}),
                                               row(std::integral_constant<int, 3>{}), low);
  return _mm256_blendv_epi8(low_rows, high_rows, high);
}

struct YHalf {
  __m256i b[4];
};

ENK_GFNI256_INLINE inline void YRoundInto(YHalf& target, const YHalf& x,
                                          const GfniRoundKey& k) noexcept {
  const __m256i column0 = _mm256_xor_si256(YSelect(x.b[1], x.b[3], YSplat32(k.column_salt_hi)),
                                           YSplat32(k.column_key[0]));
  const __m256i column2 = _mm256_xor_si256(YSelect(x.b[3], x.b[1], YSplat32(k.column_salt_hi)),
                                           YSplat32(k.column_key[2]));
  const __m256i column1 = _mm256_xor_si256(YSelect(x.b[0], x.b[2], YSplat32(k.column_salt_lo)),
                                           YSplat32(k.column_key[1]));
  const __m256i column3 = _mm256_xor_si256(YSelect(x.b[2], x.b[0], YSplat32(k.column_salt_lo)),
                                           YSplat32(k.column_key[3]));
  const __m256i rows_a =
      _mm256_xor_si256(YSelect(x.b[0], x.b[2], YSplat32(k.row_salt_hi)), YSplat32(k.row_key[0]));
  const __m256i rows_b =
      _mm256_xor_si256(YSelect(x.b[2], x.b[0], YSplat32(k.row_salt_hi)), YSplat32(k.row_key[1]));
  const __m256i rows_c =
      _mm256_xor_si256(YSelect(x.b[3], x.b[1], YSplat32(k.row_salt_lo)), YSplat32(k.row_key[2]));
  const __m256i rows_d =
      _mm256_xor_si256(YSelect(x.b[1], x.b[3], YSplat32(k.row_salt_lo)), YSplat32(k.row_key[3]));
  const __m256i bit7 = YSplatByte(0x80), bit0 = YSplatByte(0x01);
  const __m256i bit3 = YSplatByte(0x08), bit4 = YSplatByte(0x10);
  const __m256i o0 = YSBox<0>(column0, YHas(rows_a, bit7), YHas(rows_b, bit0));
  const __m256i o2 = YSBox<2>(column2, YHas(rows_b, bit7), YHas(rows_a, bit0));
  const __m256i o1 = YSBox<1>(column1, YHas(rows_c, bit3), YHas(rows_d, bit4));
  const __m256i o3 = YSBox<3>(column3, YHas(rows_d, bit3), YHas(rows_c, bit4));
  const auto gather = [&](auto byte) ENK_GFNI256_INLINE {
    constexpr int J = decltype(byte)::value;
    const __m256i hi = YSelect(o0, o1, YSplatByte(kC.mask[0][J]));
    const __m256i lo = YSelect(o2, o3, YSplatByte(kC.mask[2][J]));
    const __m256i f = YSelect(hi, lo, YSplatByte(kC.mask[0][J] | kC.mask[1][J]));
    target.b[J] = _mm256_xor_si256(target.b[J], f);
  };
  gather(std::integral_constant<int, 0>{});
  gather(std::integral_constant<int, 1>{});
  gather(std::integral_constant<int, 2>{});
  gather(std::integral_constant<int, 3>{});
}

struct YSliced {
  YHalf l, r;
};

// The round loop of the 256-bit form, under the same rules as GfniRounds (and the same check).
[[gnu::noinline]] ENK_GFNI256 void GfniRounds256(YSliced& s, const RoundKey* k,
                                                 const RoundKey* end) noexcept {
  YHalf l = s.l, r = s.r;
  do {
    YRoundInto(l, r, k[0].gfni);
    YRoundInto(r, l, k[1].gfni);
    k += 2;
  } while (k != end);
  s.l = l;
  s.r = r;
}

ENK_GFNI256_INLINE inline void YTranspose(__m256i (&v)[8]) noexcept {
  __m256i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi16(v[2 * i], v[2 * i + 1]);
    t[2 * i + 1] = _mm256_unpackhi_epi16(v[2 * i], v[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    u[4 * i] = _mm256_unpacklo_epi32(t[4 * i], t[4 * i + 2]);
    u[4 * i + 1] = _mm256_unpackhi_epi32(t[4 * i], t[4 * i + 2]);
    u[4 * i + 2] = _mm256_unpacklo_epi32(t[4 * i + 1], t[4 * i + 3]);
    u[4 * i + 3] = _mm256_unpackhi_epi32(t[4 * i + 1], t[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[2 * i] = _mm256_unpacklo_epi64(u[i], u[i + 4]);
    v[2 * i + 1] = _mm256_unpackhi_epi64(u[i], u[i + 4]);
  }
}

// The dword mask of register i of a set (four blocks) when count blocks of the set are there.
ENK_GFNI256_INLINE inline __m256i YRegisterMask(std::size_t count, std::size_t i) noexcept {
  const std::size_t words = count * 2 > 8 * i ? count * 2 - 8 * i : 0;
  const int n = words >= 8 ? 8 : static_cast<int>(words);
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

ENK_GFNI256_INLINE inline __m256i YByteSwapWords() noexcept {
  return _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                          4, 11, 10, 9, 8, 15, 14, 13, 12);
}

// count blocks (1 to 32) from in to out through one set of 256-bit vectors.
ENK_GFNI256 void GfniGroup256(const RoundKey* keys, std::uint32_t rounds, const std::uint8_t* in,
                              std::uint8_t* out, std::size_t count) noexcept {
  const __m256i group = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8,
                                         1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  const __m256i ungroup = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                           2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const __m256i swap = YSplat64(kC.swap);
  __m256i v[8];
  for (std::size_t i = 0; i < 8; ++i) {
    const __m256i blocks =
        _mm256_maskload_epi32(reinterpret_cast<const int*>(in + 32 * i), YRegisterMask(count, i));
    const __m256i native = _mm256_shuffle_epi8(blocks, YByteSwapWords());
    const __m256i rotated =
        _mm256_or_si256(_mm256_srli_epi32(native, 1), _mm256_slli_epi32(native, 31));
    v[i] = _mm256_shuffle_epi8(rotated, group);
  }
  YTranspose(v);
  YSliced s;
  for (int t = 0; t < 4; ++t) {
    s.l.b[t] = SwappedByte(t) ? _mm256_gf2p8affine_epi64_epi8(v[t], swap, 0) : v[t];
    s.r.b[t] = SwappedByte(t) ? _mm256_gf2p8affine_epi64_epi8(v[4 + t], swap, 0) : v[4 + t];
  }
  GfniRounds256(s, keys, keys + rounds);
  for (int t = 0; t < 4; ++t) {
    v[t] = SwappedByte(t) ? _mm256_gf2p8affine_epi64_epi8(s.r.b[t], swap, 0) : s.r.b[t];
    v[4 + t] = SwappedByte(t) ? _mm256_gf2p8affine_epi64_epi8(s.l.b[t], swap, 0) : s.l.b[t];
  }
  SecureWipe(&s, sizeof s);
  YTranspose(v);
  for (std::size_t i = 0; i < 8; ++i) {
    const __m256i grouped = _mm256_shuffle_epi8(v[i], ungroup);
    const __m256i rotated =
        _mm256_or_si256(_mm256_slli_epi32(grouped, 1), _mm256_srli_epi32(grouped, 31));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + 32 * i), YRegisterMask(count, i),
                           _mm256_shuffle_epi8(rotated, YByteSwapWords()));
  }
}

// Where a set of 32 starts to beat the mixed kernel (bench: BM_IceBlocks/gfni256/<n>).
constexpr std::size_t kGfni256Fewest = 24;

bool RunsHere256() noexcept { return cpu::Detected().gfni_avx2; }

}  // namespace

void Gfni256Blocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                   const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept {
  if (count < kGfni256Fewest) return MixedBlocks(keys, rounds, s, in, out, count);
  for (; count >= kGfni256Fewest; in += 8 * 32, out += 8 * 32) {
    const std::size_t n = count < 32 ? count : 32;
    GfniGroup256(keys, rounds, in, out, n);
    count -= n;
  }
  if (count > 0) MixedBlocks(keys, rounds, s, in, out, count);
  // The round loop spills to its frame: sixteen vector registers hold little more than the
  // halves.
  WipeStackBelow<8192>();
}

const Implementation kGfni256Implementation = {Kernel::kGfni256, RunsHere256, Gfni256Blocks, true,
                                               64};

// A step of fewer blocks costs as much as a whole set of 64, and two sets keep the units busy:
// every lane there is.
const Implementation kGfniImplementation = {Kernel::kGfni, RunsHere, GfniBlocks, true,
                                            kMaxCfb8Lanes};

}  // namespace enk::ice

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // ENKRIPSI_X86_AVX2
