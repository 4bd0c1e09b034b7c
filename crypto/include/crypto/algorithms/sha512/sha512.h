// SPDX-License-Identifier: BSD-2-Clause
// SHA-512 of FIPS 180-4 as a hash component. Its blocks are compressed by one of the module's
// kernels, the fastest this machine runs.
//
// The module's sources (crypto/src/algorithms/sha512/, its private declarations in internal.h):
// sha512.cpp (the hash object: Init, Update, Final, Wipe, and the kernel table),
// sha512_portable.cpp and sha512_x86.cpp (the compression kernels).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/algorithm_ids.h"
#include "crypto/cipher_base.h"

namespace enk {
namespace sha512 {

inline constexpr std::uint32_t kBlockBytes = 128;
using State = std::array<std::uint64_t, 8>;

// One kernel's entry of the module's table, and the module's way inside a hash object; both
// defined in its internal header.
struct Implementation;
struct Internals;

}  // namespace sha512

// The fields of Sha512Base, in one plain struct so that Wipe can clear them with one SecureWipe
// (Wipe runs twice in every digest, from Init and from Final).
struct Sha512Fields {
  // Bits absorbed since Init, as one unsigned 128-bit count.
  std::uint64_t length_high_ = 0;
  std::uint64_t length_low_ = 0;
  // Bytes waiting in block_buffer_; every byte from here to the end is zero between calls.
  std::uint32_t buffer_fill_ = 0;
  sha512::State hash_state_{};
  std::array<std::uint8_t, sha512::kBlockBytes> block_buffer_{};
};

class Sha512Base : public Hash, protected Sha512Fields {
 public:
  static constexpr std::uint32_t kBlockBytes = sha512::kBlockBytes;

  explicit Sha512Base(platform::Component* owner = nullptr) noexcept;
  ~Sha512Base() override;

  void Wipe() noexcept override;
  void Update(const void* buffer, std::uint32_t size) override;

  // Read-only views for inspection (tests observe the wiped state through them).
  std::uint64_t LengthHigh() const noexcept { return length_high_; }
  std::uint64_t LengthLow() const noexcept { return length_low_; }
  std::uint32_t BufferFill() const noexcept { return buffer_fill_; }
  const std::array<std::uint64_t, 8>& State() const noexcept { return hash_state_; }
  const std::array<std::uint8_t, kBlockBytes>& BlockBuffer() const noexcept {
    return block_buffer_;
  }

 protected:
  // Compresses block_buffer_ into hash_state_ and clears the buffer (FIPS 180-4 §6.4.2).
  void CompressBlock() noexcept;
  // count whole blocks at blocks into hash_state_, by this object's kernel.
  void RunKernel(const std::uint8_t* blocks, std::size_t count) noexcept;

 private:
  friend struct sha512::Internals;

  // This object's entry of the module's kernel table; never null. Outside Sha512Fields: the
  // choice survives Wipe.
  const sha512::Implementation* kernel_;
};

class Sha512 final : public Sha512Base {
 public:
  explicit Sha512(platform::Component* owner = nullptr) noexcept : Sha512Base(owner) {}

  static std::int32_t GetId() noexcept { return algorithm_ids::kSha512; }
  static std::string GetAlgorithm() { return "SHA512"; }
  static std::int32_t GetHashSize() noexcept { return 512; }
  // The two FIPS 180-2 Appendix C messages.
  static bool SelfTest();

  std::int32_t Id() const noexcept override { return GetId(); }
  std::string Algorithm() const override { return GetAlgorithm(); }
  std::int32_t HashSize() const noexcept override { return GetHashSize(); }

  void Init() override;
  void Final(std::uint8_t* digest) override;
};

}  // namespace enk
