// 8-bit CFB encryption of many texts at once, internal to the ice module. In 8-bit CFB each
// byte waits for the whole block of the byte before it, so one text is one long chain of
// dependent rounds; the chains of different texts do not wait on each other, so each step here
// encrypts the feedback registers of up to `lanes` texts as independent blocks through one of
// the block kernels, and a lane whose text ends takes the next text. The bytes are those of
// each text encrypted alone from the IV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/algorithms/ice_kernels.h"
#include "crypto/block_cipher64.h"

namespace enkripsi::ice::kernels {

// A kernel for count independent blocks (ScalarBlocks, Avx2Blocks, MixedBlocks).
using BlocksKernel = void (*)(const RoundKey* keys, std::uint32_t rounds, const SBoxTable& s,
                              const std::uint8_t* in, std::uint8_t* out,
                              std::size_t count) noexcept;

// One text's chain (ice_cfb8_chain.cpp): size bytes from in to out (the same buffer allowed),
// the register in and out of cv.
void Cfb8Chain(const RoundKey* keys, std::uint32_t rounds, const SBoxTable& s,
               BlockCipher64::Block& cv, const std::uint8_t* in, std::uint8_t* out,
               std::size_t size) noexcept;

constexpr std::size_t kMaxCfb8Lanes = 64;

// The one text left when no other remains to share the steps with: the caller finishes it with
// its one-text chain, from register (the register as a big-endian 64-bit number).
struct Cfb8Rest {
  const std::uint8_t* in = nullptr;
  std::uint8_t* out = nullptr;
  std::size_t size = 0;  // 0: nothing left
  std::uint64_t feedback = 0;
};

// Encrypts texts, each from the IV, in lanes (1..kMaxCfb8Lanes) chains side by side; returns
// the last text's unfinished rest once it runs alone. Wipes its staging before it returns.
Cfb8Rest Cfb8Lanes(BlocksKernel blocks, std::size_t lanes, const RoundKey* keys,
                   std::uint32_t rounds, const SBoxTable& s, const BlockCipher64::Block& iv,
                   std::span<const BlockCipher64::Cfb8Text> texts) noexcept;

}  // namespace enkripsi::ice::kernels
