// SPDX-License-Identifier: BSD-2-Clause
// The ICE block kernels. They compute exactly the transform of
// CustomIce's plain EncryptBlock/DecryptBlock (the round function as the published definition
// writes it); the tests compare every kernel with that plain path.
//
// The round function here works on the four 10-bit S-box inputs separately instead of on two
// 20-bit expansions: the salt swaps bits only between the two high halves and between the two
// low halves, so each input is known three or four operations after the half, which shortens
// the chain that 8-bit CFB encryption waits on, at the same operation count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/opaque.h"
#include "cpu/features.h"

namespace enk::ice {

// The shared S-box table: entry v of box b is the S-box output for the 10-bit input v, already
// moved to its final bits by the permutation. A type of its own, so that the cipher's public
// header can name it without its contents.
struct SBoxes : std::array<std::array<std::uint32_t, 1024>, 4> {};

// The GF(2^8) kernel holds a half H as the four bytes of H rotated right by one, one vector per
// byte, with the two bit groups of bytes 1 and 3 swapped (bit q stored at bit q ^ 4). Byte t is
// then the eight middle input bits of box 3 - t; each box's two outer bits (its row) are bits 7
// and 0 of the bytes beside it. What the salt and the key do to that layout, per round:
struct GfniRoundKey {
  // Where the salt swaps the middle bits of the pair (boxes 0 and 2 in bytes 3 and 1, boxes 1
  // and 3 in bytes 2 and 0), and the keys of the four boxes' middle bits, in the stored bytes.
  std::uint32_t column_salt_hi, column_salt_lo;
  std::uint32_t column_key[4];
  // The row bits of boxes 0 and 2 lie in bytes 0 and 2 (bits 7 and 0), those of boxes 1 and 3 in
  // bytes 1 and 3 (stored bits 3 and 4): the salt of each pair there, and the keys of the two
  // selections the kernel makes from each pair of bytes (see RowBits in ice_gfni.cpp).
  std::uint32_t row_salt_hi, row_salt_lo;
  std::uint32_t row_key[4];
};

// One subkey split into the 10-bit pieces the round function uses. For each pair of S-box
// inputs (the high pair, boxes 0 and 2, and the low pair, boxes 1 and 3) the salt says which bits
// the two inputs trade: an input keeps its own bits under keep_* and takes its partner's under
// salt_*. Then k0 goes into boxes 0 and 1, k1 into boxes 2 and 3.
struct RoundKey {
  std::uint32_t keep_hi, salt_hi;    // ~(k2 >> 10) & 0x3FF, k2 >> 10
  std::uint32_t keep_lo, salt_lo;    // ~k2 & 0x3FF, k2 & 0x3FF
  std::uint32_t left_hi, left_lo;    // k0 >> 10, k0 & 0x3FF
  std::uint32_t right_hi, right_lo;  // k1 >> 10, k1 & 0x3FF
  // The salt and the key in the half's own bit positions, for SwapRoundInto: box 0's input is
  // bits 24..31, 0, 1 of the half, box 1's bits 16..25, box 2's bits 8..17, box 3's 0..9.
  std::uint32_t swap_hi, swap_lo;  // salt_hi at boxes 0 and 2's bits; salt_lo at 1 and 3's
  std::uint32_t key_hi, key_lo;    // left_hi at box 0's bits, right_hi at 2's; the same low
  // The salt and the key as bytes of the GF(2^8) kernel's byte-sliced halves (ice_gfni.cpp),
  // each byte four times over so that one word broadcasts to a whole vector.
  GfniRoundKey gfni;
};

constexpr std::uint32_t kMaxRounds = 32;
using RoundKeys = std::array<RoundKey, kMaxRounds>;

// target XOR the round function of x. The four inputs are the cyclic 10-bit runs of x that
// start at bits 24 (a), 16 (b), 8 (c) and 0 (x itself); each takes three or four dependent
// operations, and the four table words are combined as a tree with target, so that a chain of
// rounds waits as little as possible. The compiler would regroup the XOR chains so as to put
// the key last; Opaque keeps them as written.
inline std::uint32_t RoundInto(std::uint32_t target, std::uint32_t x, const RoundKey& k,
                               const SBoxes& s) noexcept {
  const std::uint32_t a = (x << 8) | (x >> 24);
  const std::uint32_t b = x >> 16;
  const std::uint32_t c = x >> 8;
  const std::uint32_t in1 = Opaque((x & k.salt_lo) ^ k.left_lo) ^ (b & k.keep_lo);
  const std::uint32_t in3 = Opaque((x & k.keep_lo) ^ k.right_lo) ^ (b & k.salt_lo);
  const std::uint32_t in0 = Opaque((a & k.keep_hi) ^ k.left_hi) ^ (c & k.salt_hi);
  const std::uint32_t in2 = Opaque((c & k.keep_hi) ^ k.right_hi) ^ (a & k.salt_hi);
  const std::uint32_t low = s[1][in1] | s[3][in3];
  const std::uint32_t high = s[0][in0] | s[2][in2];
  return Opaque(target ^ low) ^ high;
}

// The same as RoundInto in fewer operations and a longer chain, for the kernels whose blocks are
// independent. The inputs that the salt pairs (boxes 0 and 2, boxes 1 and 3) lie 16 bits apart
// in the half, so x XOR x rotated by 16 holds every pair's difference in place: the swap is
// one AND and XOR per pair, after which the key is XORed in and each input is read off.
inline std::uint32_t SwapRoundInto(std::uint32_t target, std::uint32_t x, const RoundKey& k,
                                   const SBoxes& s) noexcept {
  constexpr std::uint32_t kTen = 0x3FF;
  const std::uint32_t difference = x ^ ((x << 16) | (x >> 16));
  const std::uint32_t high = (difference & k.swap_hi) ^ (x ^ k.key_hi);
  const std::uint32_t low = (difference & k.swap_lo) ^ (x ^ k.key_lo);
  return target ^ (s[0][((high << 8) | (high >> 24)) & kTen] | s[1][(low >> 16) & kTen] |
                   s[2][(high >> 8) & kTen] | s[3][low & kTen]);
}

// All rounds on one block held as two words; keys in the order they are applied (reversed for
// decryption), two rounds per pass with no swap of the halves.
inline void Rounds(std::uint32_t& l, std::uint32_t& r, const RoundKey* keys, std::uint32_t rounds,
                   const SBoxes& s) noexcept {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 16
#endif
  for (std::uint32_t i = 0; i < rounds; i += 2) {
    l = RoundInto(l, r, keys[i], s);
    r = RoundInto(r, l, keys[i + 1], s);
  }
}

// A kernel for count independent 8-byte blocks from in to out (the same buffer allowed), keys in
// the order they are applied: the one function by which the fast kernels differ.
using BlocksKernel = void (*)(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                              const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count) noexcept;

// Kernel::kScalar: several blocks interleaved in plain C++ so that their rounds overlap.
void ScalarBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept;

#if ENKRIPSI_X86_AVX2
// Kernel::kGfni: 64 blocks per set of vectors, the S-boxes computed with GF(2^8) instructions
// (no table, no address or branch that depends on the key or the data); batches too small to
// pay for a whole vector go to the mixed kernel.
void GfniBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s, const std::uint8_t* in,
                std::uint8_t* out, std::size_t count) noexcept;
// Kernel::kGfni256: the same on 256-bit vectors (32 blocks per set) for GFNI with AVX2.
void Gfni256Blocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                   const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept;
// Kernel::kGather: eight blocks per vector, the S-box lookups done by gathers.
void GatherBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                  const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept;
// Kernel::kMixed: the vector unit computes the S-box inputs of eight blocks at a time and
// scalar loads read the tables: vector and scalar work side by side on the same blocks, without
// gathers.
void MixedBlocks(const RoundKey* keys, std::uint32_t rounds, const SBoxes& s,
                 const std::uint8_t* in, std::uint8_t* out, std::size_t count) noexcept;
#endif

}  // namespace enk::ice
