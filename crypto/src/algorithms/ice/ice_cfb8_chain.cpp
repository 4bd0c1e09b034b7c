// SPDX-License-Identifier: BSD-2-Clause
// One text's 8-bit CFB chain. Every round of every byte waits for the round before it: the
// half it reads is the one the round before wrote. What one round costs on that path is the
// forming of the four S-box indices from the half, one table load, and combining the four
// words into the next half. Three things shorten it, each giving the same bytes:
//
// - The key leaves the path. A round's S-box inputs are the key XORed into a bit selection
//   (the salt) of the half, and a selection is linear, so XORing a fitting mask into the half
//   beforehand gives the keyed inputs. The salt pairs boxes 0 with 2 and 1 with 3, whose
//   inputs lie in disjoint bits of the half, so one mask serves each pair; each half is held
//   twice, once with each pair's mask, and the round that writes a half also swaps the mask
//   of the round that read it for the one of the round that reads it next (off the path, XORed
//   into the old half while the table loads are under way).
// - The load forms the last step of an index. An input takes its bits from two runs of the
//   half, under the salt's mask and its complement, which are disjoint: the input is the sum
//   of the two masked runs, and a load adds a base and a scaled index itself. So the run that
//   needs no shift is masked and added to the table's address while the other is shifted and
//   masked, and the load adds the two: for the low pair, whose box 3 run is bits 0..9 of the
//   half, the loads start two operations after the half instead of four (the high pair needs
//   a rotation first: three). The low pair's words then come a step ahead, which hides their
//   combining, so a round waits for three operations, a load and two XORs.
// - The four table words have disjoint bits (the permutation spreads each box's byte over
//   bits of its own), so they combine by XOR as a tree with the old half.
// BM_EncryptCFB8bit measures the chain, BM_Ice2EncryptBlockChained/1 one block of it at a time
// (their figures: docs/performance.md).

#include "algorithms/ice/cfb8.h"
#include "common/endian.h"
#include "platform/secret.h"

namespace enk::ice {
namespace {

// The masks of the half read by round i: key bits placed so that the salt's selection moves
// them onto the key of each box's input.
struct HalfMasks {
  std::uint32_t hi = 0, lo = 0;
};

HalfMasks MasksOf(const RoundKey& k) noexcept {
  // Box 0's input comes from bits 24..31, 0, 1 of the half, box 1's from 16..25, box 2's from
  // 8..17 and box 3's from 0..9; the salt takes a box's bit from its partner's run instead.
  const std::uint32_t a = (k.left_hi & k.keep_hi) | (k.right_hi & k.salt_hi);
  const std::uint32_t c = (k.right_hi & k.keep_hi) | (k.left_hi & k.salt_hi);
  const std::uint32_t b = (k.left_lo & k.keep_lo) | (k.right_lo & k.salt_lo);
  const std::uint32_t d = (k.right_lo & k.keep_lo) | (k.left_lo & k.salt_lo);
  return {a << 24 | a >> 8 | c << 8, b << 16 | d};
}

// Entry index of the table at `at` (a box's address with the input's other run added). The
// compiler would add the two runs first and then load; written out, the load adds them. The
// tables do not change while a chain runs, so the load needs no memory operand.
inline std::uint32_t Load(const std::uint32_t* at, std::uint32_t index) noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  std::uint32_t v;
  __asm__("movl (%1,%2,4), %0" : "=r"(v) : "r"(at), "r"(std::uint64_t{index}) :);
  return v;
#else
  return at[index];
#endif
}

struct Boxes {
  const std::uint32_t *s0, *s1, *s2, *s3;
};

// target XOR the round function of the half held as xh (with the high pair's mask) and xl (the
// low pair's); the result goes to both copies of target with their masks swapped. The salt's
// two masks of a pair are disjoint, so each input is the sum of its two masked runs.
inline void Round(std::uint32_t& th, std::uint32_t& tl, std::uint32_t xh, std::uint32_t xl,
                  const Cfb8ChainKey& k, const Boxes& s) noexcept {
  const std::uint32_t a = (xh << 8) | (xh >> 24);  // box 0's run at bits 0..9
  const std::uint32_t c = xh >> 8;                 // box 2's
  const std::uint32_t b = xl >> 16;                // box 1's; box 3's is xl itself
  const std::uint32_t f1 = Load(s.s1 + (xl & k.salt_lo), b & k.keep_lo);
  const std::uint32_t f3 = Load(s.s3 + (xl & k.keep_lo), b & k.salt_lo);
  const std::uint32_t f0 = Load(s.s0 + (a & k.keep_hi), c & k.salt_hi);
  const std::uint32_t f2 = Load(s.s2 + (c & k.keep_hi), a & k.salt_hi);
  // The low pair's words come a step before the high pair's.
  const std::uint32_t low = Opaque(f1 ^ f3), high = Opaque(f0 ^ f2);
  th = Opaque(Opaque(th ^ k.swap_hi) ^ low) ^ high;
  tl = Opaque(Opaque(tl ^ k.swap_lo) ^ low) ^ high;
}

}  // namespace

void MakeCfb8ChainKeys(const RoundKey* keys, std::uint32_t rounds, Cfb8ChainKeys& chain) noexcept {
  HalfMasks masks[kMaxRounds + 2] = {};
  const ScopedWipe wipe_masks(masks, sizeof masks);
  for (std::uint32_t i = 0; i < rounds; ++i) masks[i + 1] = MasksOf(keys[i]);
  for (std::uint32_t i = 0; i < rounds; ++i) {
    const RoundKey& k = keys[i];
    // The half round i writes was read last by round i - 1 and is read next by round i + 1
    // (none: the masks of entries 0 and rounds + 1 are zero, so the last half ends plain).
    chain.round[i] = {k.keep_hi,
                      k.salt_hi,
                      k.keep_lo,
                      k.salt_lo,
                      masks[i].hi ^ masks[i + 2].hi,
                      masks[i].lo ^ masks[i + 2].lo};
  }
  chain.first_hi = masks[1].hi;
  chain.first_lo = masks[1].lo;
}

void Cfb8Serial(const Cfb8ChainKeys& chain, std::uint32_t rounds, const SBoxes& s,
                BlockCipher64::Block& cv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t size) noexcept {
  const Boxes boxes = {s[0].data(), s[1].data(), s[2].data(), s[3].data()};

  std::uint32_t high = LoadBigEndian32(cv.data());
  std::uint32_t low = LoadBigEndian32(cv.data() + 4);
  // R of the block, with the high pair's mask of round 0; its low pair's copy follows from it.
  std::uint32_t rh = low ^ chain.first_hi;
  const std::uint32_t first_swap = chain.first_hi ^ chain.first_lo;
  for (std::size_t i = 0; i < size; ++i) {
    // Round 0 reads R and writes L, which the block starts plain.
    std::uint32_t rl = rh ^ first_swap, lh = high, ll = high;
    const Cfb8ChainKey* k = chain.round.data();
    const auto run = [&](std::uint32_t n) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 16
#endif
      for (std::uint32_t j = 0; j < n; j += 2) {
        Round(lh, ll, rh, rl, k[j], boxes);
        Round(rh, rl, lh, ll, k[j + 1], boxes);
      }
    };
    if (rounds == 32) {
      run(32);
    } else {
      run(rounds);
    }
    // The last round leaves R plain; the keystream byte is its top byte. The next block's R is
    // this one's shifted by a byte with the ciphertext byte below, masked for round 0: all of
    // it but the keystream byte is known before the block ends, so the next block waits on
    // one shift and one XOR only.
    const std::uint32_t plain = in[i];
    const std::uint32_t next = ((low << 8) ^ chain.first_hi) ^ plain;
    const std::uint32_t keystream = rh >> 24;
    const std::uint32_t c = plain ^ keystream;
    out[i] = static_cast<std::uint8_t>(c);
    high = high << 8 | low >> 24;
    low = low << 8 | c;
    rh = next ^ keystream;
  }
  StoreBigEndian32(high, cv.data());
  StoreBigEndian32(low, cv.data() + 4);
}

}  // namespace enk::ice
