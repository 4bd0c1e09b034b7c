// SPDX-License-Identifier: BSD-2-Clause
// The ICE block cipher (64-bit block, 16 rounds per level), offered at level 2 as Ice2 with a
// 128-bit key and 32 rounds, and at level 1 as Ice with a 64-bit key and 16 rounds. The S-boxes
// and the bit permutation are merged into one table of 4 x 1024 words shared by every ICE object
// and built once per process. The block transform runs on one of the module's kernels, the
// fastest this machine runs.
//
// The module's sources (crypto/src/algorithms/ice/, its private declarations in internal.h):
// sbox.cpp (the definition's tables, the field arithmetic and the shared table), key_schedule.cpp
// (subkeys from the key, and their split form for the kernels), ice.cpp (the cipher object:
// keying, wiping, the block transform and the kernel table), kernels.h with ice_scalar.cpp,
// ice_avx2.cpp and ice_gfni.cpp (the fast block kernels), cfb8.h with ice_cfb8_chain.cpp and
// ice_cfb8_lanes.cpp (8-bit CFB: one text's chain, many texts side by side, many texts'
// decryption).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "crypto/algorithm_ids.h"
#include "crypto/block_cipher64.h"

namespace enk {
namespace ice {

// The module's own types, defined in its internal header: the shared S-box table, a subkey split
// for the kernels, one kernel's entry of the module's table, and the module's way inside an
// object.
struct SBoxes;
struct RoundKey;
struct Implementation;
struct Internals;

// What one level class answers for itself: the level, its identity, and the published known
// answer that its SelfTest checks (the key's first key_bits / 8 bytes are used).
struct Level {
  std::uint32_t level;
  std::int32_t id;
  const char* algorithm;
  std::array<std::uint8_t, 16> key;
  std::uint32_t key_bits;
  BlockCipher64::Block plain;
  BlockCipher64::Block cipher;
};

// The known answers of the published ICE definition.
inline constexpr Level kLevel1 = {1,
                                  algorithm_ids::kNone,  // no identifier is assigned to level 1
                                  "Ice",
                                  {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67},
                                  64,
                                  {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
                                  {0x7D, 0x6E, 0xF1, 0xEF, 0x30, 0xD4, 0x7A, 0x96}};
inline constexpr Level kLevel2 = {2,
                                  algorithm_ids::kIce2,
                                  "Ice2",
                                  {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                   0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                                  128,
                                  {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
                                  {0xF9, 0x48, 0x40, 0xD8, 0x69, 0x72, 0xF2, 0x1C}};

}  // namespace ice

// The level-dependent core: key schedule, block transform both ways, wiping. Not used alone.
class CustomIce : public BlockCipher64 {
 public:
  // k0 is XORed into the left expansion, k1 into the right, k2 is the salt; 20 bits each.
  struct Subkey {
    std::uint32_t k0 = 0, k1 = 0, k2 = 0;
    friend bool operator==(const Subkey&, const Subkey&) = default;
  };
  static constexpr std::uint32_t kMaxSubkeys = 32;  // bounds the level to 2
  static constexpr std::uint32_t kMaxKeyBytes = 16;
  using KeySchedule = std::array<Subkey, kMaxSubkeys>;

  explicit CustomIce(platform::Component* owner = nullptr);
  ~CustomIce() override;

  void Wipe() noexcept override;
  // Both words of in are read before out is written, so in and out may be the same block.
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

  // Fills the schedule for ICE of the given level (1 or 2) from the first size_bits / 8 key
  // bytes (at most 16), zero-extended to 16 bytes; the bits of a partial last byte are unused.
  // Any other level (0 would be a cipher of no rounds, 3 and up overrun the schedule) wipes the
  // object and raises std::invalid_argument.
  void SetupLevelKey(const std::uint8_t* key, std::uint32_t size_bits, std::uint32_t level);

  // Read-only views for inspection (tests observe the wiped state through them).
  std::uint32_t Rounds() const noexcept { return rounds_; }
  const KeySchedule& Schedule() const noexcept { return key_schedule_; }

  // Many texts' chains side by side, each lane a text, lanes refilled as texts end (kPlain: one
  // text after the other, as the base does).
  void EncryptCFB8bitTexts(std::span<const Cfb8Text> texts) override;
  // Every text's keystream blocks are known from its ciphertext, so the blocks of many texts go
  // through the kernel together, in runs that do not stop at a text's end (kPlain: one text
  // after the other, as the base does).
  void DecryptCFB8bitTexts(std::span<const Cfb8Text> texts) override;

 protected:
  // The modes' bulk hooks through this object's kernel; with kPlain these are the bases' plain
  // loops.
  void BulkEncrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void BulkDecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void Cfb8Chain(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;

  // The known-answer test of a level on this new object: key it without an IV, encrypt the
  // plaintext, Reset, decrypt in place, wipe. Both comparisons are made whatever the first gave.
  bool PassesKnownAnswer(const ice::Level& level);

  std::uint32_t rounds_ = 0;
  KeySchedule key_schedule_{};

 private:
  friend struct ice::Internals;

  // Eight subkeys from first on, drawing bits from the four 16-bit key words, which it leaves
  // advanced for the next call. Takes each word's fifteen bits for a subkey at once.
  void BuildSubkeys(std::array<std::uint16_t, 4>& words, std::uint32_t first,
                    std::span<const std::uint8_t, 8> rotations) noexcept;
  std::uint32_t RoundFunction(std::uint32_t half, std::uint32_t subkey) const noexcept;
  void PlainEncrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept;
  void PlainDecrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept;
  // The stack that a kernel call may use below RunKernel: its frames measured a few hundred
  // bytes (x86-64, GCC); the rest is margin.
  static constexpr std::size_t kKernelStackBytes = 1024;
  void RunKernel(const ice::RoundKey* keys, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t count) const noexcept;

  // The round keys in decryption order, made on the first decryption after keying, so that
  // keying for encryption alone (as every text operation is) does not pay for them.
  const ice::RoundKey* DecryptKeys() noexcept;
  // Drops the forms made on first use: the decryption order and the 8-bit CFB chain's form.
  void DropDecryptKeys() noexcept;

  // The shared table, complete before the constructor returns.
  const ice::SBoxes* sboxes_;
  // This object's entry of the module's kernel table; never null.
  const ice::Implementation* kernel_;
  std::uint32_t cfb8_lanes_ = 0;
  // The key in the forms the kernels run on (ice::KeyForms): derived key material, held in the
  // object and wiped with the schedule. Its size is that of the type, which only the module's
  // internal header spells out; ice.cpp checks the two agree. Cleared on construction: parts of
  // it are read only once made, but the object must not carry whatever its memory held before
  // (another owner's key material) past a Wipe.
  static constexpr std::size_t kKeyFormsBytes = 6924;
  alignas(std::uint32_t) std::byte key_forms_[kKeyFormsBytes];
};

// One level class: the level and identity of kLevel, everything else from CustomIce. Leaf is
// the concrete class, which SelfTest creates.
template <class Leaf, const ice::Level& kLevel>
class IceOfLevel : public CustomIce {
 public:
  explicit IceOfLevel(platform::Component* owner) : CustomIce(owner) {}

  static std::int32_t GetId() noexcept { return kLevel.id; }
  static std::string GetAlgorithm() { return kLevel.algorithm; }
  static std::int32_t GetMaxKeySize() noexcept {
    return static_cast<std::int32_t>(64 * kLevel.level);
  }
  // The published known-answer vector of the level, forwards and backwards.
  static bool SelfTest() {
    try {
      Leaf c;
      return c.PassesKnownAnswer(kLevel);
    } catch (const CipherError&) {
      return false;
    }
  }

  std::int32_t Id() const noexcept override { return GetId(); }
  std::string Algorithm() const override { return GetAlgorithm(); }
  std::int32_t MaxKeySize() const noexcept override { return GetMaxKeySize(); }

 protected:
  void SetupKey(const std::uint8_t* key, std::uint32_t size_bits) override {
    SetupLevelKey(key, size_bits, kLevel.level);
  }
};

// ICE2: 128-bit key, 32 rounds, algorithm identifier 22.
class Ice2 final : public IceOfLevel<Ice2, ice::kLevel2> {
 public:
  explicit Ice2(platform::Component* owner = nullptr) : IceOfLevel(owner) {}
};

// ICE at level 1: 64-bit key, 16 rounds. No algorithm identifier is assigned to it, so it
// answers the bases' "none".
class Ice final : public IceOfLevel<Ice, ice::kLevel1> {
 public:
  explicit Ice(platform::Component* owner = nullptr) : IceOfLevel(owner) {}
};

}  // namespace enk
