// SPDX-License-Identifier: BSD-2-Clause
// The ICE key schedule: subkeys from the key as the definition deals them out (word at a time
// for keying, bit by bit as the reference), and their split form for the block kernels.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <stdexcept>

#include "algorithms/ice/internal.h"
#include "crypto/algorithms/ice/ice.h"
#include "platform/secret.h"
#include "platform/secure_wipe.h"

namespace enk {
namespace {

// Rotations of the four key words for the eight subkeys of each half of a key group: the first
// half fills subkeys from the front of the schedule, the second from the back.
constexpr std::array<std::uint8_t, 16> kKeyRotation = {0, 1, 2, 3, 2, 1, 3, 0,
                                                       1, 3, 2, 0, 3, 1, 0, 2};

// Pads the key to 16 bytes and runs build(words, first, rotations) for the level's subkeys in
// the definition's order; the one order for both ways of building subkeys.
template <class Build>
void FillSchedule(const std::uint8_t* key, std::uint32_t size_bits, std::uint32_t level,
                  Build&& build) {
  // A shorter key is the key followed by zero bytes; a partial last byte does not count.
  std::uint8_t padded[CustomIce::kMaxKeyBytes] = {};
  const ScopedWipe wipe_padded(padded);
  const std::uint32_t used = std::min<std::uint32_t>(size_bits / 8, CustomIce::kMaxKeyBytes);
  if (used != 0) std::memcpy(padded, key, used);

  const std::uint32_t rounds = 16 * level;
  std::array<std::uint16_t, 4> words{};
  const ScopedWipe wipe_words(words);
  for (std::uint32_t i = 0; i < level; ++i) {
    const std::uint8_t* group = padded + 8 * i;
    // Big-endian words; word 3 takes the group's first two bytes.
    for (int j = 0; j < 4; ++j) {
      words[3 - j] = static_cast<std::uint16_t>(group[2 * j] << 8 | group[2 * j + 1]);
    }
    build(words, 8 * i, std::span<const std::uint8_t, 8>(kKeyRotation.data(), 8));
    build(words, rounds - 8 - 8 * i, std::span<const std::uint8_t, 8>(kKeyRotation.data() + 8, 8));
  }
}

// The definition's subkey build, one bit at a time.
void BuildSubkeysBitwise(std::array<std::uint16_t, 4>& words, CustomIce::Subkey* subkeys,
                         std::span<const std::uint8_t, 8> rotations) noexcept {
  for (std::uint32_t m = 0; m < 8; ++m) {
    CustomIce::Subkey& subkey = subkeys[m];
    std::uint32_t* target[3] = {&subkey.k0, &subkey.k1, &subkey.k2};
    subkey = CustomIce::Subkey{};
    // 15 x 4 bits dealt in turn to the three words: 20 bits each, the first one ending as
    // bit 19.
    for (std::uint32_t t = 0; t < 15; ++t) {
      std::uint32_t& word = *target[t % 3];
      for (std::uint32_t k = 0; k < 4; ++k) {
        std::uint16_t& w = words[(rotations[m] + k) % 4];
        const std::uint32_t bit = w & 1u;
        word = (word << 1) | bit;
        // Rotate the 16-bit word right by one, complementing the bit that wraps to the top.
        w = static_cast<std::uint16_t>((w >> 1) | ((bit ^ 1u) << 15));
      }
    }
  }
}

// Where each bit of a key word lands in a subkey. Bit by bit, step t of a subkey takes bit t of
// each of the four words in rotation order into word t mod 3 of the subkey, as the
// (t div 3)-th of its five nibbles counted from the top, the first word's bit the nibble's
// highest. Entry v of these tables holds, for the bits of v (the low and the high byte of a
// word), those landing places for the rotation's first word, with k0, k1 and k2 in bits 0..19,
// 20..39 and 40..59; the later words' bits land one, two and three places lower.
constexpr std::array<std::uint64_t, 256> SubkeyBits(std::uint32_t first_bit) {
  std::array<std::uint64_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint32_t t = first_bit + i;
      if (t >= 15 || ((v >> i) & 1) == 0) continue;  // bit 15 is never taken
      table[v] |= std::uint64_t{1} << (20 * (t % 3) + 4 * (4 - t / 3) + 3);
    }
  }
  return table;
}
constexpr auto kSubkeyBitsLow = SubkeyBits(0);
constexpr auto kSubkeyBitsHigh = SubkeyBits(8);

// The salt and key of one round in the GF(2^8) kernel's byte layout (see ice::GfniRoundKey). A
// box's 10-bit input has its row bits at 0 and 9 and its middle bits at 1..8.
ice::GfniRoundKey GfniSplit(std::uint32_t salt_hi, std::uint32_t salt_lo, std::uint32_t left_hi,
                            std::uint32_t left_lo, std::uint32_t right_hi,
                            std::uint32_t right_lo) noexcept {
  const auto middle = [](std::uint32_t v) { return (v >> 1) & 0xFF; };
  // Bytes 1 and 3 hold their two bit groups swapped.
  const auto swapped = [](std::uint32_t byte) { return ((byte << 4) | (byte >> 4)) & 0xFF; };
  // Row bits: in bytes 0 and 2 at bits 7 (an input's bit 0) and 0 (its bit 9); in bytes 1 and 3,
  // swapped, at bits 3 and 4.
  const auto rows02 = [](std::uint32_t low_of, std::uint32_t high_of) {
    return (low_of & 1) << 7 | ((high_of >> 9) & 1);
  };
  const auto rows13 = [](std::uint32_t low_of, std::uint32_t high_of) {
    return (low_of & 1) << 3 | ((high_of >> 9) & 1) << 4;
  };
  constexpr std::uint32_t kEveryByte = 0x01010101;
  ice::GfniRoundKey g;
  g.column_salt_hi = swapped(middle(salt_hi)) * kEveryByte;
  g.column_salt_lo = middle(salt_lo) * kEveryByte;
  g.column_key[0] = swapped(middle(left_hi)) * kEveryByte;
  g.column_key[1] = middle(left_lo) * kEveryByte;
  g.column_key[2] = swapped(middle(right_hi)) * kEveryByte;
  g.column_key[3] = middle(right_lo) * kEveryByte;
  g.row_salt_hi = rows02(salt_hi, salt_hi) * kEveryByte;
  g.row_salt_lo = rows13(salt_lo, salt_lo) * kEveryByte;
  // The selections carry box 0's low and box 2's high row bit, box 2's low and box 0's high,
  // box 1's low and box 3's high, box 3's low and box 1's high.
  g.row_key[0] = rows02(left_hi, right_hi) * kEveryByte;
  g.row_key[1] = rows02(right_hi, left_hi) * kEveryByte;
  g.row_key[2] = rows13(left_lo, right_lo) * kEveryByte;
  g.row_key[3] = rows13(right_lo, left_lo) * kEveryByte;
  return g;
}

// Written field by field into its place: a whole RoundKey built aside and copied in costs
// stores that the copy's wider loads then wait on. The byte form is left as it is (zero until
// AddByteKeys makes it).
void Split(const CustomIce::Subkey& k, ice::RoundKey& out) noexcept {
  const std::uint32_t salt_hi = k.k2 >> 10, salt_lo = k.k2 & 0x3FF;
  const std::uint32_t left_hi = k.k0 >> 10, left_lo = k.k0 & 0x3FF;
  const std::uint32_t right_hi = k.k1 >> 10, right_lo = k.k1 & 0x3FF;
  // A 10-bit value at box 0's bits (24..31, 0, 1), box 2's (8..17), box 1's (16..25), box 3's.
  const auto at0 = [](std::uint32_t v) { return v << 24 | v >> 8; };
  const auto at2 = [](std::uint32_t v) { return v << 8; };
  const auto at1 = [](std::uint32_t v) { return v << 16; };
  out.keep_hi = ~salt_hi & 0x3FF;
  out.salt_hi = salt_hi;
  out.keep_lo = ~salt_lo & 0x3FF;
  out.salt_lo = salt_lo;
  out.left_hi = left_hi;
  out.left_lo = left_lo;
  out.right_hi = right_hi;
  out.right_lo = right_lo;
  out.swap_hi = at0(salt_hi) | at2(salt_hi);
  out.swap_lo = at1(salt_lo) | salt_lo;
  out.key_hi = at0(left_hi) | at2(right_hi);
  out.key_lo = at1(left_lo) | right_lo;
}

// Level 0 would be a cipher of no rounds; 3 and up overrun the 32-subkey schedule.
constexpr bool SupportedLevel(std::uint32_t level) noexcept {
  return level >= 1 && level <= CustomIce::kMaxSubkeys / 16;
}
[[noreturn]] void RefuseLevel() { throw std::invalid_argument("ICE level must be 1 or 2"); }

}  // namespace

void CustomIce::SetupLevelKey(const std::uint8_t* key, std::uint32_t size_bits,
                              std::uint32_t level) {
  if (!SupportedLevel(level)) {
    Wipe();
    RefuseLevel();
  }
  rounds_ = 16 * level;
  FillSchedule(key, size_bits, level,
               [this](std::array<std::uint16_t, 4>& words, std::uint32_t first,
                      std::span<const std::uint8_t, 8> rotations) {
                 BuildSubkeys(words, first, rotations);
               });
  ice::RoundKeys& encrypt = ice::Internals::Forms(*this).encrypt;
  for (std::uint32_t i = 0; i < rounds_; ++i) {
    Split(key_schedule_[i], encrypt[i]);
  }
  // A byte form made for the previous key is made again for this one at once, so that none of
  // that key stays behind; otherwise it is made on first use.
  if (ice::Internals::Forms(*this).encrypt_bytes_ready) ice::AddByteKeys(encrypt.data(), rounds_);
  DropDecryptKeys();  // made again from this schedule when first needed
}

void ice::AddByteKeys(RoundKey* keys, std::uint32_t rounds) noexcept {
  for (std::uint32_t i = 0; i < rounds; ++i) {
    RoundKey& k = keys[i];
    k.gfni = GfniSplit(k.salt_hi, k.salt_lo, k.left_hi, k.left_lo, k.right_hi, k.right_lo);
  }
}

CustomIce::KeySchedule ice::PlainKeySchedule(const std::uint8_t* key, std::uint32_t size_bits,
                                             std::uint32_t level) {
  CustomIce::KeySchedule schedule{};
  if (!SupportedLevel(level)) RefuseLevel();
  FillSchedule(key, size_bits, level,
               [&schedule](std::array<std::uint16_t, 4>& words, std::uint32_t first,
                           std::span<const std::uint8_t, 8> rotations) {
                 BuildSubkeysBitwise(words, schedule.data() + first, rotations);
               });
  return schedule;
}

void CustomIce::BuildSubkeys(std::array<std::uint16_t, 4>& words, std::uint32_t first,
                             std::span<const std::uint8_t, 8> rotations) noexcept {
  for (std::uint32_t m = 0; m < 8; ++m) {
    // The fifteen steps of a subkey all at once: each word's bits 0..14 go to their places
    // (see SubkeyBits), one place lower for each position later in the rotation.
    std::uint64_t bits = 0;
    for (std::uint32_t p = 0; p < 4; ++p) {
      const std::uint16_t w = words[(rotations[m] + p) % 4];
      bits |= (kSubkeyBitsLow[w & 0xFF] | kSubkeyBitsHigh[w >> 8]) >> p;
    }
    key_schedule_[first + m] = Subkey{static_cast<std::uint32_t>(bits & 0xFFFFF),
                                      static_cast<std::uint32_t>((bits >> 20) & 0xFFFFF),
                                      static_cast<std::uint32_t>((bits >> 40) & 0xFFFFF)};
    // Fifteen single-bit rotations, each complementing the bit that wraps: bits 0..14 go up by
    // one, complemented, and bit 15 comes down to bit 0.
    for (std::uint16_t& w : words) {
      w = static_cast<std::uint16_t>((w >> 15) | ((~w & 0x7FFFu) << 1));
    }
  }
}

const ice::RoundKey* CustomIce::DecryptKeys() noexcept {
  ice::KeyForms& forms = ice::Internals::Forms(*this);
  if (!forms.decrypt_ready) {
    for (std::uint32_t i = 0; i < rounds_; ++i) {
      Split(key_schedule_[rounds_ - 1 - i], forms.decrypt[i]);
    }
    forms.decrypt_ready = true;
  }
  return forms.decrypt.data();
}

void CustomIce::DropDecryptKeys() noexcept {
  ice::KeyForms& forms = ice::Internals::Forms(*this);
  // Until made, each form is all zero; so only a made one needs wiping.
  if (forms.decrypt_ready) SecureWipe(forms.decrypt.data(), sizeof(forms.decrypt));
  forms.decrypt_ready = false;
  forms.decrypt_bytes_ready = false;
  if (forms.chain_ready) SecureWipe(&forms.chain, sizeof(forms.chain));
  forms.chain_ready = false;
}

}  // namespace enk
