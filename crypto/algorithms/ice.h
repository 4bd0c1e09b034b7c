// The ICE block cipher (64-bit block, 16 rounds per level), offered at level 2 as Ice2 with a
// 128-bit key and 32 rounds, and at level 1 as Ice with a 64-bit key and 16 rounds. The S-boxes
// and the bit permutation are merged into one table of 4 x 1024 words shared by every ICE object
// and built once per process.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "crypto/algorithms/ice_kernels.h"
#include "crypto/block_cipher64.h"

namespace enkripsi {

namespace ice {

using SBoxTableType = std::array<std::array<std::uint32_t, 1024>, 4>;

// Builds the shared table on first use (once, even when many threads ask at once) and returns
// it. Every ICE constructor calls it, so an object never sees a table that is not complete.
const SBoxTableType& SBoxTable();
// True once all 4096 entries of the shared table are stored.
bool SBoxesReady() noexcept;
// How many times the shared table has been built in this process: 0 before the first ICE
// object, 1 for ever after. For tests that show a later object does not rebuild it.
int SBoxBuildCount() noexcept;

// Computes the whole table into a caller's buffer: entry v of box b is the S-box output for the
// 10-bit input v, already moved to its final bits by the permutation. The shared build uses it;
// benchmarks time it on a table of their own. It takes every seventh power from a table of
// powers of a generator of the field and every permutation from one table per box.
void BuildSBoxes(SBoxTableType& table) noexcept;
// The same table computed entry by entry as the definition states it (GfPower7, Permute32):
// the reference that tests compare BuildSBoxes with.
void BuildSBoxesPlain(SBoxTableType& table) noexcept;

// How an ICE object transforms its blocks. Every kernel gives the same bytes as kPlain.
enum class Kernel : std::uint8_t {
  kPlain,   // one block at a time through the definition's round function: the reference
  kScalar,  // portable: independent blocks interleaved in plain C++
  kAvx2,    // eight blocks per AVX2 vector, S-box lookups by gathers (x86-64 only)
  kMixed,   // S-box inputs in AVX2, table reads by scalar loads (x86-64 only)
};
// kPlain and kScalar always; the AVX2 kernels where they were built and the processor has AVX2.
bool KernelSupported(Kernel kernel) noexcept;
// What a new ICE object uses: the fastest supported kernel, chosen once at run time.
Kernel BestKernel() noexcept;
const char* KernelName(Kernel kernel) noexcept;

// Building blocks of the table, from the published definition.
std::uint8_t GfMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept;
std::uint8_t GfPower7(std::uint32_t x, std::uint32_t modulus) noexcept;
std::uint32_t Permute32(std::uint32_t x) noexcept;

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

  // Chooses the block kernel of this object (tests and benchmarks compare them); refuses, and
  // keeps the current one, if the kernel is not supported here.
  bool SetKernel(ice::Kernel kernel) noexcept;
  ice::Kernel CurrentKernel() const noexcept { return kernel_; }

  // Many texts' chains side by side, each lane a text, lanes refilled as texts end (kPlain: one
  // text after the other, as the base does).
  void EncryptCFB8bitTexts(std::span<const Cfb8Text> texts) override;
  // How many texts EncryptCFB8bitTexts runs side by side: 1 to 64, or 0 for what measured
  // fastest with the object's kernel (benchmarks compare lane counts). Refuses anything else.
  bool SetCfb8Lanes(std::uint32_t lanes) noexcept;

  // The schedule that SetupLevelKey makes, built one key bit at a time as the definition
  // states it: the reference that tests compare the word-at-a-time BuildSubkeys with.
  static KeySchedule PlainKeySchedule(const std::uint8_t* key, std::uint32_t size_bits,
                                      std::uint32_t level);

 protected:
  // The kernels of the modes' bulk hooks; with kPlain these are the bases' plain loops.
  void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void EncryptCFB8bitBytes(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;

  std::uint32_t rounds_ = 0;
  KeySchedule key_schedule_{};

 private:
  // Eight subkeys from first on, drawing bits from the four 16-bit key words, which it leaves
  // advanced for the next call. Takes each word's fifteen bits for a subkey at once.
  void BuildSubkeys(std::array<std::uint16_t, 4>& words, std::uint32_t first,
                    std::span<const std::uint8_t, 8> rotations) noexcept;
  std::uint32_t RoundFunction(std::uint32_t half, std::uint32_t subkey) const noexcept;
  void PlainEncrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept;
  void PlainDecrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept;
  void RunKernel(const ice::kernels::RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t count) const noexcept;

  // The decryption order of the split schedule, made on the first decryption after keying, so
  // that keying for encryption alone (as every text operation is) does not pay for it.
  const ice::kernels::RoundKeys& DecryptKeys() noexcept;
  void DropDecryptKeys() noexcept;

  // The schedule split for the kernels, in the order of use: encryption, then decryption.
  // Derived key material, wiped with the schedule.
  ice::kernels::RoundKeys encrypt_keys_{};
  // Not cleared on construction: it is read only once decrypt_keys_ready_ says it was filled.
  ice::kernels::RoundKeys decrypt_keys_;
  bool decrypt_keys_ready_ = false;
  ice::Kernel kernel_;
  std::uint32_t cfb8_lanes_ = 0;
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

// ICE at level 1. No algorithm identifier is assigned to it, so it answers the bases' "none".
class Ice final : public CustomIce {
 public:
  explicit Ice(platform::Component* owner = nullptr) : CustomIce(owner) {}

  static std::int32_t GetId() noexcept { return algorithm_ids::kNone; }
  static std::string GetAlgorithm() { return "Ice"; }
  static std::int32_t GetMaxKeySize() noexcept { return 64; }
  // The published level-1 known-answer vector, forwards and backwards.
  static bool SelfTest();

  std::int32_t Id() const noexcept override { return GetId(); }
  std::string Algorithm() const override { return GetAlgorithm(); }
  std::int32_t MaxKeySize() const noexcept override { return GetMaxKeySize(); }

 protected:
  void SetupKey(const std::uint8_t* key, std::uint32_t size_bits) override {
    SetupLevelKey(key, size_bits, 1);
  }
};

}  // namespace enkripsi
