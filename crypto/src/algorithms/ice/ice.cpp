// SPDX-License-Identifier: BSD-2-Clause
// The ICE cipher object: construction, wiping, the block transform both ways, the kernel that
// runs the modes' bulk work, and the levels' known-answer test.
#include "crypto/algorithms/ice/ice.h"

#include <new>
#include <type_traits>

#include "algorithms/ice/internal.h"
#include "common/endian.h"
#include "platform/secure_wipe.h"

namespace enk {

namespace ice {

const Implementation kPlainImplementation = {Kernel::kPlain, RunsAnywhere, nullptr, false, 1};

}  // namespace ice

using ice::Internals;

CustomIce::CustomIce(platform::Component* owner)
    : BlockCipher64(owner), sboxes_(&ice::SBoxTable()), kernel_(&ice::kKernels.Default()) {
  // Every object holds the complete table before its first block (the constructor builds it if
  // no object did before), which keeps the block transform free of any check.
  static_assert(sizeof(ice::KeyForms) == sizeof(key_forms_) &&
                    alignof(ice::KeyForms) <= alignof(std::uint32_t),
                "key_forms_ holds exactly one ice::KeyForms");
  // Wipe clears them as bytes, and nothing destroys them.
  static_assert(std::is_trivially_copyable_v<ice::KeyForms> &&
                std::is_trivially_destructible_v<ice::KeyForms>);
  ::new (static_cast<void*>(key_forms_)) ice::KeyForms{};
}

CustomIce::~CustomIce() {
  // The bases' destructors cannot reach this class's Wipe, so the schedule is cleared here.
  if (initialized_) Wipe();
}

void CustomIce::Wipe() noexcept {
  SecureWipe(key_schedule_.data(), sizeof(key_schedule_));
  ice::KeyForms& forms = Internals::Forms(*this);
  SecureWipe(forms.encrypt.data(), sizeof(forms.encrypt));
  forms.encrypt_bytes_ready = false;
  DropDecryptKeys();
  rounds_ = 0;
  BlockCipher64::Wipe();
}

std::uint32_t CustomIce::RoundFunction(std::uint32_t half, std::uint32_t subkey) const noexcept {
  const Subkey& sk = key_schedule_[subkey];
  const ice::SBoxes& sbox = *sboxes_;

  // Two 20-bit expansions; their four 10-bit halves are the cyclic runs of half that start at
  // bits 24, 16 (left) and 8, 0 (right).
  const std::uint32_t rotated = (half >> 14) | (half << 18);
  std::uint32_t left = ((half >> 16) & 0x3FF) | (rotated & 0xFFC00);
  std::uint32_t right = (half & 0x3FF) | ((half << 2) & 0xFFC00);

  // The salt swaps the bits of the two expansions where it has a one.
  const std::uint32_t swap = sk.k2 & (left ^ right);
  left ^= swap ^ sk.k0;
  right ^= swap ^ sk.k1;

  return sbox[0][left >> 10] | sbox[1][left & 0x3FF] | sbox[2][right >> 10] |
         sbox[3][right & 0x3FF];
}

void CustomIce::PlainEncrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept {
  std::uint32_t l = LoadBigEndian32(in);
  std::uint32_t r = LoadBigEndian32(in + 4);
  // Two rounds per pass, each half updated in place, so the halves never change places.
  for (std::uint32_t i = 0; i < rounds_; i += 2) {
    l ^= RoundFunction(r, i);
    r ^= RoundFunction(l, i + 1);
  }
  StoreBigEndian32(r, out);
  StoreBigEndian32(l, out + 4);
}

void CustomIce::PlainDecrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept {
  std::uint32_t l = LoadBigEndian32(in);
  std::uint32_t r = LoadBigEndian32(in + 4);
  // The same walk with the subkeys in reverse order.
  for (std::uint32_t i = rounds_; i > 0; i -= 2) {
    l ^= RoundFunction(r, i - 1);
    r ^= RoundFunction(l, i - 2);
  }
  StoreBigEndian32(r, out);
  StoreBigEndian32(l, out + 4);
}

namespace {

// All rounds on the block held as l and r, with the round count known at compile time for the
// ICE2 case so that the loop unrolls.
inline void FastRounds(std::uint32_t& l, std::uint32_t& r, const ice::RoundKey* keys,
                       std::uint32_t rounds, const ice::SBoxes& s) noexcept {
  if (rounds == 32) {
    ice::Rounds(l, r, keys, 32, s);
  } else {
    ice::Rounds(l, r, keys, rounds, s);
  }
}

// One block through the kernels' round function.
void FastBlock(const ice::RoundKey* keys, std::uint32_t rounds, const ice::SBoxes& s,
               const std::uint8_t* in, std::uint8_t* out) noexcept {
  std::uint32_t l = LoadBigEndian32(in);
  std::uint32_t r = LoadBigEndian32(in + 4);
  FastRounds(l, r, keys, rounds, s);
  StoreBigEndian32(r, out);
  StoreBigEndian32(l, out + 4);
}

}  // namespace

void CustomIce::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  if (kernel_->blocks == nullptr) {
    PlainEncrypt(in, out);
  } else {
    FastBlock(Internals::Forms(*this).encrypt.data(), rounds_, *sboxes_, in, out);
  }
}

void CustomIce::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  if (kernel_->blocks == nullptr) {
    PlainDecrypt(in, out);
  } else {
    FastBlock(DecryptKeys(), rounds_, *sboxes_, in, out);
  }
}

void CustomIce::RunKernel(const ice::RoundKey* keys, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t count) const noexcept {
  // kPlain never comes here: its callers take the bases' plain loops instead.
  kernel_->blocks(keys, rounds_, *sboxes_, in, out, count);
  // The kernels hold the blocks' halves and S-box inputs in registers, which the compiler spills
  // to the kernel's frame where it runs short of them (the gather kernel does on x86-64, and the
  // scalar one on 32-bit x86); those frames lie below this one, and are overwritten here.
  WipeStackBelow<kKernelStackBytes>();
}

void CustomIce::BulkEncrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (kernel_->blocks == nullptr) return BlockCipher64::BulkEncrypt(in, out, count);
  RunKernel(Internals::BatchEncryptKeys(*this), in, out, count);
}

void CustomIce::BulkDecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (kernel_->blocks == nullptr) return BlockCipher64::BulkDecrypt(in, out, count);
  RunKernel(Internals::BatchDecryptKeys(*this), in, out, count);
}

void CustomIce::Cfb8Chain(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  if (kernel_->blocks == nullptr) return BlockCipher64::Cfb8Chain(in, out, size);
  ice::KeyForms& forms = Internals::Forms(*this);
  if (!forms.chain_ready) {
    ice::MakeCfb8ChainKeys(forms.encrypt.data(), rounds_, forms.chain);
    forms.chain_ready = true;
  }
  ice::Cfb8Serial(forms.chain, rounds_, *sboxes_, cv_, in, out, size);
}

bool CustomIce::PassesKnownAnswer(const ice::Level& level) {
  Init(level.key.data(), level.key_bits, nullptr);
  Block block{};
  EncryptBlock(level.plain.data(), block.data());
  const bool encrypted = block == level.cipher;
  Reset();
  DecryptBlock(block.data(), block.data());
  const bool decrypted = block == level.plain;
  Wipe();
  return encrypted && decrypted;
}

}  // namespace enk
