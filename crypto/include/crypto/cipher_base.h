// SPDX-License-Identifier: BSD-2-Clause
// The component bases of every cipher and hash, the abstract block cipher, and the framework's
// exceptions.
//
// Class-level answers (GetId, GetAlgorithm, GetMaxKeySize, GetHashSize, GetBlockSize, SelfTest)
// are static members that each concrete class declares for itself, so they can be asked of a
// class without an object. The read-only properties (Id, Algorithm, MaxKeySize, HashSize,
// BlockSize) are their virtual counterparts: through a base reference they give the answer of
// the most derived class.
//
// C++ runs no override while a base is being constructed or destroyed, so "created wiped" and
// "destroyed wiped" are kept level by level: each constructor leaves its own fields in the wiped
// state, and each class that holds key material wipes an initialised object in its destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/algorithm_ids.h"
#include "platform/component.h"

namespace enk {

class CipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BlockCipherError : public CipherError {
 public:
  using CipherError::CipherError;
};

class HashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fixed messages that callers and stored logs of hosts may match on.
namespace messages {
inline constexpr const char* kInvalidKeySize = "Invalid key size";
inline constexpr const char* kNoMemoryForDigest =
    "Unable to allocate sufficient memory for hash digest";
inline constexpr const char* kCipherNotInitialized = "Cipher not initialized";
inline constexpr const char* kHashNotInitialized = "Hash not initialized";
}  // namespace messages

// The one failure of key derivation (InitFromText), whatever its cause: a type of its own, so
// that callers tell it from other cipher failures without comparing messages.
class DigestMemoryError final : public CipherError {
 public:
  DigestMemoryError() : CipherError(messages::kNoMemoryForDigest) {}
};

class Hash : public platform::Component {
 public:
  explicit Hash(platform::Component* owner = nullptr) noexcept : Component(owner) {}
  ~Hash() override;

  static std::int32_t GetId() noexcept { return algorithm_ids::kNone; }
  static std::string GetAlgorithm() { return {}; }
  static std::int32_t GetHashSize() noexcept { return -1; }  // bits
  static bool SelfTest() { return false; }

  virtual std::int32_t Id() const noexcept { return GetId(); }
  virtual std::string Algorithm() const { return GetAlgorithm(); }
  virtual std::int32_t HashSize() const noexcept { return GetHashSize(); }

  virtual void Init() {}
  // digest must hold HashSize() / 8 bytes.
  virtual void Final(std::uint8_t* digest);
  virtual void Wipe() {}
  virtual void Update(const void* buffer, std::uint32_t size);

  // Hashes the text's bytes over its counted length: zero bytes included, no terminator.
  void UpdateText(std::string_view text);

  bool Initialized() const noexcept { return initialized_; }

 protected:
  bool initialized_ = false;
};

// A hash class as a value: its class-level digest size, and its virtual constructor.
struct HashClass {
  std::int32_t (*GetHashSize)() noexcept;
  std::unique_ptr<Hash> (*Create)(platform::Component* owner);

  template <class H>
  static constexpr HashClass Of() noexcept {
    return {&H::GetHashSize, [](platform::Component* owner) -> std::unique_ptr<Hash> {
              return std::make_unique<H>(owner);
            }};
  }
};

class Cipher : public platform::Component {
 public:
  explicit Cipher(platform::Component* owner = nullptr) noexcept : Component(owner) {}
  ~Cipher() override;

  static std::int32_t GetId() noexcept { return algorithm_ids::kNone; }
  static std::string GetAlgorithm() { return {}; }
  static std::int32_t GetMaxKeySize() noexcept { return -1; }  // bits
  static bool SelfTest() { return false; }

  virtual std::int32_t Id() const noexcept { return GetId(); }
  virtual std::string Algorithm() const { return GetAlgorithm(); }
  virtual std::int32_t MaxKeySize() const noexcept { return GetMaxKeySize(); }

  // Overrides run this first: it wipes an initialised cipher, checks the key size and marks
  // the cipher initialised. It reads neither the key nor the IV (iv may be null: no IV).
  virtual void Init(const std::uint8_t* key, std::uint32_t size_bits, const std::uint8_t* iv);
  // Overrides clear their own key material first and end by running this.
  virtual void Wipe() noexcept { initialized_ = false; }
  virtual void Reset() {}
  virtual void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size);
  virtual void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size);
  // Raw bytes in, Base64 text out, and back.
  virtual std::string EncryptText(std::string_view text);
  virtual std::string DecryptText(std::string_view text);

  // Keys the cipher with the first min(MaxKeySize, hash size) bits of the digest of text,
  // with no IV. Every failure is reported as DigestMemoryError (a CipherError with
  // kNoMemoryForDigest).
  void InitFromText(std::string_view text, const HashClass& hash_class);

  bool Initialized() const noexcept { return initialized_; }

 protected:
  bool initialized_ = false;
};

enum class ChainingMode : std::uint8_t { cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR };

// The abstract block cipher: routes Encrypt and Decrypt to the selected chaining mode and fixes
// the text operations to 8-bit cipher feedback. Every hook below does nothing here.
class BlockCipher : public Cipher {
 public:
  explicit BlockCipher(platform::Component* owner = nullptr) noexcept : Cipher(owner) {}

  static std::int32_t GetBlockSize() noexcept { return -1; }  // bits
  virtual std::int32_t BlockSize() const noexcept { return GetBlockSize(); }

  // Changing the mode leaves the chaining value as it is: the next call continues from it.
  ChainingMode CipherMode() const noexcept { return cipher_mode_; }
  void SetCipherMode(ChainingMode mode) noexcept { cipher_mode_ = mode; }

  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  // Always 8-bit CFB, whatever CipherMode says, continuing from the current feedback register.
  std::string EncryptText(std::string_view text) override;
  std::string DecryptText(std::string_view text) override;

  virtual void SetIV(const std::uint8_t* /*value*/) {}
  virtual void GetIV(std::uint8_t* /*value*/) {}
  // One block each; in and out may be the same block.
  virtual void EncryptBlock(const std::uint8_t* /*in*/, std::uint8_t* /*out*/) {}
  virtual void DecryptBlock(const std::uint8_t* /*in*/, std::uint8_t* /*out*/) {}

  // The chaining modes: exactly size bytes out, in and out may be the same buffer.
  virtual void EncryptCBC(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void DecryptCBC(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void EncryptCFB8bit(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void DecryptCFB8bit(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void EncryptCFBblock(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void DecryptCFBblock(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void EncryptOFB(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void DecryptOFB(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void EncryptCTR(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
  virtual void DecryptCTR(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}

 protected:
  // Builds the key schedule; Init calls it after the size check, with the object marked
  // initialised, and uses EncryptBlock right after it.
  virtual void SetupKey(const std::uint8_t* /*key*/, std::uint32_t /*size_bits*/) {}

  ChainingMode cipher_mode_ = ChainingMode::cmCBC;
};

}  // namespace enk
