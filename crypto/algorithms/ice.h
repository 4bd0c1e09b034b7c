// The ICE block cipher (64-bit block, 16 rounds per level), offered at level 2 as Ice2 with a
// 128-bit key and 32 rounds. The S-boxes and the bit permutation are merged into one table of
// 4 x 1024 words shared by every ICE object and built once per process.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "crypto/block_cipher64.h"

namespace enkripsi {

namespace ice {

using SBoxTableType = std::array<std::array<std::uint32_t, 1024>, 4>;

// Builds the table on first use (once, even when many threads ask at once) and returns it.
const SBoxTableType& SBoxTable();
// True once all 4096 entries are stored.
bool SBoxesReady() noexcept;

// Building blocks of the table, from the published definition.
std::uint8_t GfMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept;
std::uint8_t GfPower7(std::uint32_t x, std::uint32_t modulus) noexcept;
std::uint32_t Permute32(std::uint32_t x) noexcept;

}  // namespace ice

class CustomIce : public BlockCipher64 {
 public:
  // k0 is XORed into the left expansion, k1 into the right, k2 is the salt; 20 bits each.
  struct Subkey {
    std::uint32_t k0 = 0, k1 = 0, k2 = 0;
  };
  static constexpr std::uint32_t kMaxSubkeys = 32;  // bounds the level to 2
  using KeySchedule = std::array<Subkey, kMaxSubkeys>;

  explicit CustomIce(platform::Component* owner = nullptr);
  ~CustomIce() override;

  void Wipe() noexcept override;
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

  // Fills the schedule for ICE of the given level (1 or 2) from the first size_bits / 8 key
  // bytes, zero-extended to 16 bytes.
  void SetupLevelKey(const std::uint8_t* key, std::uint32_t size_bits, std::uint32_t level);

  // Read-only views for inspection (tests observe the wiped state through them).
  std::uint32_t Rounds() const noexcept { return rounds_; }
  const KeySchedule& Schedule() const noexcept { return key_schedule_; }

 protected:
  std::uint32_t rounds_ = 0;
  KeySchedule key_schedule_{};
};

class Ice2 final : public CustomIce {
 public:
  explicit Ice2(platform::Component* owner = nullptr) : CustomIce(owner) {}

  static std::int32_t GetId() noexcept { return algorithm_ids::kIce2; }
  static std::string GetAlgorithm() { return "Ice2"; }
  static std::int32_t GetMaxKeySize() noexcept { return 128; }
  // The published ICE2 known-answer vector, forwards and backwards.
  static bool SelfTest();

  std::int32_t Id() const noexcept override { return GetId(); }
  std::string Algorithm() const override { return GetAlgorithm(); }
  std::int32_t MaxKeySize() const noexcept override { return GetMaxKeySize(); }

 protected:
  void SetupKey(const std::uint8_t* key, std::uint32_t size_bits) override {
    SetupLevelKey(key, size_bits, 2);
  }
};

}  // namespace enkripsi
