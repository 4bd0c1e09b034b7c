// SPDX-License-Identifier: BSD-2-Clause
// The ice module's private declarations: its kernel table, the key in the forms the kernels use,
// the shared S-box table with the definition's plain paths that the fast ones are held against,
// and what tests and benchmarks reach inside an object. The module's sources include it, and
// tests and benchmarks through the enkripsi_crypto_testing target; nothing else does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "algorithms/ice/cfb8.h"
#include "algorithms/ice/kernels.h"
#include "cpu/kernel.h"
#include "crypto/algorithms/ice/ice.h"

namespace enk::ice {

// One way of running an object's blocks. The fast kernels share the one-block transform (Rounds)
// and the one-text 8-bit CFB chain (Cfb8Serial) and differ in how they run independent blocks.
struct Implementation {
  Kernel kernel;
  bool (*runs_here)() noexcept;
  // count independent blocks: the modes' bulk work and the lanes of many 8-bit CFB texts. Null
  // for kPlain, which takes one block at a time through the definition's round function in the
  // bases' loops: the reference every other kernel is held against.
  BlocksKernel blocks;
  // Whether the kernel reads the round keys' GF(2^8) byte form (RoundKey::gfni), which the
  // object then makes on the first batch after keying: the other kernels never pay for it.
  bool byte_keys;
  // How many texts EncryptCFB8bitTexts runs side by side when the object was given no number:
  // enough blocks per step to keep the kernel busy (bench: BM_EncryptCFB8bitTexts/<kernel>/
  // lanes:<n>).
  std::uint32_t cfb8_lanes;
};

// Each defined beside its kernel: in ice.cpp, ice_scalar.cpp, ice_avx2.cpp and ice_gfni.cpp.
extern const Implementation kPlainImplementation;
extern const Implementation kScalarImplementation;
#if ENKRIPSI_X86_AVX2
extern const Implementation kGatherImplementation;
extern const Implementation kMixedImplementation;
extern const Implementation kGfni256Implementation;
extern const Implementation kGfniImplementation;
#endif

// The module's kernels, from the reference to the preferred one: a new object takes kGfni where
// it runs (the fastest by far for batches of blocks, and it passes small ones to kMixed), else
// kGfni256 (its 256-bit form, for GFNI without AVX-512), else kMixed, which measured fastest on
// Zen 3, and kScalar elsewhere.
// clang-format off
inline constexpr const Implementation* kImplementations[] = {
    &kPlainImplementation,
    &kScalarImplementation,
#if ENKRIPSI_X86_AVX2
    &kGatherImplementation,
    &kMixedImplementation,
    &kGfni256Implementation,
    &kGfniImplementation,
#endif
};
// clang-format on
inline constexpr KernelTable<Implementation> kKernels{kImplementations};

// The key in the forms the kernels run on, made from the schedule: derived key material, kept in
// the cipher object (CustomIce::key_forms_) and wiped with the schedule.
struct KeyForms {
  // The split schedule in the order of encryption, made with the schedule.
  RoundKeys encrypt{};
  // The same in the order of decryption, made on the first decryption after keying; read only
  // once decrypt_ready says it was made.
  RoundKeys decrypt{};
  // The round keys as the 8-bit CFB chain uses them, made on its first use after keying; read
  // only once chain_ready says so.
  Cfb8ChainKeys chain{};
  bool decrypt_ready = false;
  bool chain_ready = false;
  // Whether encrypt and decrypt hold their GF(2^8) byte form (made on first use by a kernel
  // that reads it; zero until then).
  bool encrypt_bytes_ready = false;
  bool decrypt_bytes_ready = false;
};

// Fills in the GF(2^8) byte form (RoundKey::gfni) of rounds split round keys (key_schedule.cpp).
void AddByteKeys(RoundKey* keys, std::uint32_t rounds) noexcept;

// Builds the shared table on first use (once, even when many threads ask at once) and returns
// it. Every ICE constructor calls it, so an object never sees a table that is not complete.
const SBoxes& SBoxTable();
// True once all 4096 entries of the shared table are stored.
bool SBoxesReady() noexcept;
// How many times the shared table has been built in this process: 0 before the first ICE
// object, 1 for ever after. For tests that show a later object does not rebuild it.
int SBoxBuildCount() noexcept;

// Computes the whole table into a caller's buffer: entry v of box b is the S-box output for the
// 10-bit input v, already moved to its final bits by the permutation. The shared build uses it;
// benchmarks time it on a table of their own. It takes every seventh power from a table of
// powers of a generator of the field and every permutation from one table per box.
void BuildSBoxes(SBoxes& table) noexcept;
// The same table computed entry by entry as the definition states it (GfPower7, Permute32):
// the reference that tests compare BuildSBoxes with.
void BuildSBoxesPlain(SBoxes& table) noexcept;

// Building blocks of the table, from the published definition.
std::uint8_t GfMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept;
std::uint8_t GfPower7(std::uint32_t x, std::uint32_t modulus) noexcept;
std::uint32_t Permute32(std::uint32_t x) noexcept;

// The schedule that CustomIce::SetupLevelKey makes, built one key bit at a time as the
// definition states it: the reference that tests compare the word-at-a-time build with. Raises
// std::invalid_argument for a level other than 1 or 2.
CustomIce::KeySchedule PlainKeySchedule(const std::uint8_t* key, std::uint32_t size_bits,
                                        std::uint32_t level);

// Inside an ICE object, for the module's sources, tests and benchmarks (a friend of CustomIce).
struct Internals {
  // Chooses the object's kernel; refuses one that kKernels does not offer here (see
  // KernelTable::Find) and keeps the current one.
  static bool SetKernel(CustomIce& cipher, Kernel kernel) noexcept {
    return kKernels.Choose(kernel, cipher.kernel_);
  }
  static Kernel CurrentKernel(const CustomIce& cipher) noexcept { return cipher.kernel_->kernel; }
  // How many texts EncryptCFB8bitTexts runs side by side: 1 to kMaxCfb8Lanes, or 0 for what
  // measured fastest with the object's kernel. Refuses anything else.
  static bool SetCfb8Lanes(CustomIce& cipher, std::uint32_t lanes) noexcept {
    if (lanes > kMaxCfb8Lanes) return false;
    cipher.cfb8_lanes_ = lanes;
    return true;
  }
  static KeyForms& Forms(CustomIce& cipher) noexcept {
    return *std::launder(reinterpret_cast<KeyForms*>(cipher.key_forms_));
  }
  // The round keys for the object's kernel's batches, in the order of encryption or of
  // decryption, with the byte form made first where the kernel reads it.
  static const RoundKey* BatchEncryptKeys(CustomIce& cipher) noexcept {
    KeyForms& forms = Forms(cipher);
    if (cipher.kernel_->byte_keys && !forms.encrypt_bytes_ready) {
      AddByteKeys(forms.encrypt.data(), cipher.rounds_);
      forms.encrypt_bytes_ready = true;
    }
    return forms.encrypt.data();
  }
  static const RoundKey* BatchDecryptKeys(CustomIce& cipher) noexcept {
    const RoundKey* keys = cipher.DecryptKeys();
    KeyForms& forms = Forms(cipher);
    if (cipher.kernel_->byte_keys && !forms.decrypt_bytes_ready) {
      AddByteKeys(forms.decrypt.data(), cipher.rounds_);
      forms.decrypt_bytes_ready = true;
    }
    return keys;
  }
};

inline bool SetKernel(CustomIce& cipher, Kernel kernel) noexcept {
  return Internals::SetKernel(cipher, kernel);
}
inline Kernel CurrentKernel(const CustomIce& cipher) noexcept {
  return Internals::CurrentKernel(cipher);
}
inline bool SetCfb8Lanes(CustomIce& cipher, std::uint32_t lanes) noexcept {
  return Internals::SetCfb8Lanes(cipher, lanes);
}

}  // namespace enk::ice
