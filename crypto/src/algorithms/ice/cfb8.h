// SPDX-License-Identifier: BSD-2-Clause
// The 8-bit CFB encryption kernels. In 8-bit CFB each byte waits
// for the whole block of the byte before it, so one text is one long chain of dependent rounds:
// Cfb8Serial (ice_cfb8_chain.cpp) runs that chain with as little waiting per round as it can.
// The chains of different texts do not wait on each other: Cfb8Lanes (ice_cfb8_lanes.cpp)
// encrypts the feedback registers of up to `lanes` texts in each step, as independent blocks
// through one of the block kernels, and a lane whose text ends takes the next text. Both give
// the bytes of each text encrypted alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "algorithms/ice/kernels.h"
#include "crypto/block_cipher64.h"

namespace enk::ice {

// One text's chain (ice_cfb8_chain.cpp) runs on the round keys in a form of its own, made from
// the split schedule once per key (derived key material: wipe it with the schedule).
struct Cfb8ChainKey {
  // The salt of each pair: an input takes its own box's bits under keep_* and its partner's
  // under salt_*.
  std::uint32_t keep_hi, salt_hi, keep_lo, salt_lo;
  // XORed into the half the round writes: the mask the half carried for the round that read
  // it last, swapped for the one of the round that reads it next.
  std::uint32_t swap_hi, swap_lo;
};
struct Cfb8ChainKeys {
  std::array<Cfb8ChainKey, kMaxRounds> round;
  std::uint32_t first_hi, first_lo;  // the masks of R for round 0
};
void MakeCfb8ChainKeys(const RoundKey* keys, std::uint32_t rounds, Cfb8ChainKeys& chain) noexcept;

// size bytes from in to out (the same buffer allowed), the register in and out of cv.
void Cfb8Serial(const Cfb8ChainKeys& chain, std::uint32_t rounds, const SBoxes& s,
                BlockCipher64::Block& cv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t size) noexcept;

constexpr std::size_t kMaxCfb8Lanes = 128;

// The one text left when no other remains to share the steps with: the caller finishes it with
// its one-text chain, from feedback (the register as a big-endian 64-bit number).
struct Cfb8Rest {
  const std::uint8_t* in = nullptr;
  std::uint8_t* out = nullptr;
  std::size_t size = 0;  // 0: nothing left
  std::uint64_t feedback = 0;
};

// Encrypts texts, each from the IV, in lanes (1..kMaxCfb8Lanes) chains side by side; returns
// the last text's unfinished rest once it runs alone. Wipes its staging before it returns.
Cfb8Rest Cfb8Lanes(BlocksKernel blocks, std::size_t lanes, const RoundKey* keys,
                   std::uint32_t rounds, const SBoxes& s, const BlockCipher64::Block& iv,
                   std::span<const BlockCipher64::Cfb8Text> texts) noexcept;

// Decrypts texts, each from the IV: the register of each byte is the IV and the text's
// ciphertext before it, so every byte of every text is an independent block, run through blocks
// kCfb8DecryptRun at a time across the texts (the same buffer as input and output allowed).
// Wipes its staging before it returns.
constexpr std::size_t kCfb8DecryptRun = 128;
void Cfb8DecryptTexts(BlocksKernel blocks, const RoundKey* keys, std::uint32_t rounds,
                      const SBoxes& s, const BlockCipher64::Block& iv,
                      std::span<const BlockCipher64::Cfb8Text> texts) noexcept;

}  // namespace enk::ice
