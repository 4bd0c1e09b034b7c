// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/algorithms/sha512/sha512.h"

#include <array>
#include <cstring>
#include <string_view>

#include "algorithms/sha512/internal.h"
#include "common/endian.h"
#include "platform/secure_wipe.h"

namespace enk {
namespace {

// Byte offset of the length field in the last block (FIPS 180-4 §5.1.2).
constexpr std::uint32_t kLengthOffset = 112;

}  // namespace

Sha512Base::Sha512Base(platform::Component* owner) noexcept
    : Hash(owner), kernel_(&sha512::kKernels.Default()) {}

Sha512Base::~Sha512Base() {
  // Hash's destructor can only reach Hash::Wipe, so the state is cleared here.
  if (initialized_) Wipe();
}

void Sha512Base::Wipe() noexcept {
  SecureWipe(static_cast<Sha512Fields*>(this), sizeof(Sha512Fields));
  initialized_ = false;
}

void Sha512Base::RunKernel(const std::uint8_t* blocks, std::size_t count) noexcept {
  kernel_->compress(hash_state_, blocks, count);
}

void Sha512Base::Update(const void* buffer, std::uint32_t size) {
  if (!initialized_) throw HashError(messages::kHashNotInitialized);

  // The bit count is 128 bits wide; 8 * size is formed in 64 bits so that no size can overflow
  // it, and a wrap of the low half carries into the high half.
  const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
  length_low_ += bits;
  if (length_low_ < bits) ++length_high_;

  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const std::uint32_t room = kBlockBytes - buffer_fill_;
  if (size < room) {
    if (size > 0) std::memcpy(block_buffer_.data() + buffer_fill_, in, size);
    buffer_fill_ += size;
    return;
  }

  // A block that becomes full is compressed at once, so buffer_fill_ never rests at kBlockBytes.
  // The caller's whole blocks are compressed where they lie, in one call: copied through
  // block_buffer_ they would give the same state, and the buffer would end up cleared all the
  // same.
  if (buffer_fill_ > 0) {
    std::memcpy(block_buffer_.data() + buffer_fill_, in, room);
    in += room;
    size -= room;
    CompressBlock();
  }
  const std::uint32_t whole = size / kBlockBytes;
  if (whole > 0) {
    RunKernel(in, whole);
    in += std::size_t{whole} * kBlockBytes;
    size -= whole * kBlockBytes;
  }
  if (size > 0) std::memcpy(block_buffer_.data(), in, size);
  buffer_fill_ = size;
}

void Sha512Base::CompressBlock() noexcept {
  buffer_fill_ = 0;
  RunKernel(block_buffer_.data(), 1);
  // The cleared buffer is the zero tail that Update and Final rely on.
  SecureWipe(block_buffer_.data(), block_buffer_.size());
}

void Sha512::Init() {
  // An object that is not initialised has every field zero already (it is new, or Final or Wipe
  // left it so, and Sha512 being final no subclass can set them), so only a running digest needs
  // clearing.
  if (initialized_) Wipe();
  // FIPS 180-4 §5.3.5.
  hash_state_ = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                 0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  initialized_ = true;
}

void Sha512::Final(std::uint8_t* digest) {
  if (!initialized_) throw HashError(messages::kHashNotInitialized);

  // Padding of FIPS 180-4 §5.1.2: a 1 bit, zeros, then the 128-bit bit count. The bytes after
  // buffer_fill_ are already zero.
  block_buffer_[buffer_fill_] = 0x80;
  if (buffer_fill_ >= kLengthOffset) CompressBlock();  // no room left for the count
  StoreBigEndian64(length_high_, block_buffer_.data() + kLengthOffset);
  StoreBigEndian64(length_low_, block_buffer_.data() + kLengthOffset + 8);
  // The last block need not be cleared on its own: Wipe below clears the buffer with the rest.
  RunKernel(block_buffer_.data(), 1);

  for (int i = 0; i < 8; ++i) StoreBigEndian64(hash_state_[i], digest + 8 * i);
  Wipe();
}

bool Sha512::SelfTest() {
  // FIPS 180-2, Appendix C.1 and C.2.
  static constexpr std::string_view kMessage1 = "abc";
  static constexpr std::string_view kMessage2 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
      "nopqrsmnopqrstnopqrstu";
  static constexpr std::array<std::uint8_t, 64> kDigest1 = {
      0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae,
      0x20, 0x41, 0x31, 0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e,
      0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a, 0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1,
      0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd, 0x45, 0x4d, 0x44, 0x23,
      0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f};
  static constexpr std::array<std::uint8_t, 64> kDigest2 = {
      0x8e, 0x95, 0x9b, 0x75, 0xda, 0xe3, 0x13, 0xda, 0x8c, 0xf4, 0xf7, 0x28, 0x14,
      0xfc, 0x14, 0x3f, 0x8f, 0x77, 0x79, 0xc6, 0xeb, 0x9f, 0x7f, 0xa1, 0x72, 0x99,
      0xae, 0xad, 0xb6, 0x88, 0x90, 0x18, 0x50, 0x1d, 0x28, 0x9e, 0x49, 0x00, 0xf7,
      0xe4, 0x33, 0x1b, 0x99, 0xde, 0xc4, 0xb5, 0x43, 0x3a, 0xc7, 0xd3, 0x29, 0xee,
      0xb6, 0xdd, 0x26, 0x54, 0x5e, 0x96, 0xe5, 0x5b, 0x87, 0x4b, 0xe9, 0x09};

  Sha512 hash;
  std::array<std::uint8_t, 64> digest{};

  hash.Init();
  hash.UpdateText(kMessage1);
  hash.Final(digest.data());
  const bool first = digest == kDigest1;

  hash.Init();
  hash.UpdateText(kMessage2);
  hash.Final(digest.data());
  const bool second = digest == kDigest2;

  return first && second;
}

}  // namespace enk
