// SHA-512 of FIPS 180-4 as a hash component.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/cipher_base.h"

namespace enkripsi {

// The compression function of FIPS 180-4 §6.4.2 over count whole 128-byte blocks.
// CompressPortable is the plain form; Compress runs the fastest form this processor supports,
// which may be the plain one (FastKernelActive tells). Both keep the message schedule in storage
// of their own and wipe it once before they return, however many blocks they compressed.
namespace sha512_kernels {
inline constexpr std::uint32_t kBlockBytes = 128;
using State = std::array<std::uint64_t, 8>;

void CompressPortable(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;
void Compress(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;
bool FastKernelActive() noexcept;
}  // namespace sha512_kernels

// The fields of Sha512Base, in one plain struct so that Wipe can clear them with one SecureWipe
// (Wipe runs twice in every digest, from Init and from Final).
struct Sha512Fields {
  // Bits absorbed since Init, as one unsigned 128-bit count.
  std::uint64_t length_high_ = 0;
  std::uint64_t length_low_ = 0;
  // Bytes waiting in block_buffer_; every byte from here to the end is zero between calls.
  std::uint32_t buffer_fill_ = 0;
  sha512_kernels::State hash_state_{};
  std::array<std::uint8_t, sha512_kernels::kBlockBytes> block_buffer_{};
};

class Sha512Base : public Hash, protected Sha512Fields {
 public:
  static constexpr std::uint32_t kBlockBytes = sha512_kernels::kBlockBytes;

  explicit Sha512Base(platform::Component* owner = nullptr) noexcept : Hash(owner) {}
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

}  // namespace enkripsi
