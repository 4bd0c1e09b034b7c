// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/cipher_base.h"

#include <algorithm>
#include <memory>

#include "crypto/base64.h"
#include "crypto/text_stream.h"
#include "platform/secret.h"
#include "platform/secure_wipe.h"

namespace enk {
namespace {

// Buffer operations count in unsigned 32 bits. Longer texts go through in pieces that are a
// multiple of every block size, so the pieces give the same bytes as one call would.
constexpr std::size_t kPiece = std::size_t{1} << 31;

template <class Op>
void InPieces(const std::uint8_t* in, std::uint8_t* out, std::size_t size, Op op) {
  do {
    const std::size_t n = std::min(kPiece, size);
    op(in, out, static_cast<std::uint32_t>(n));
    in += n;
    out += n;
    size -= n;
  } while (size > 0);
}

const std::uint8_t* Bytes(std::string_view s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}
std::uint8_t* Bytes(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

}  // namespace

// ---- Hash ----

Hash::~Hash() {
  if (initialized_) Wipe();
}

void Hash::Final(std::uint8_t* /*digest*/) {}

void Hash::Update(const void* /*buffer*/, std::uint32_t /*size*/) {}

void Hash::UpdateText(std::string_view text) {
  const std::uint8_t* p = Bytes(text);
  std::size_t left = text.size();
  // The empty text still makes one call, so a hash that is not initialised says so.
  do {
    const std::size_t n = std::min(kPiece, left);
    Update(p, static_cast<std::uint32_t>(n));
    p += n;
    left -= n;
  } while (left > 0);
}

// ---- Cipher ----

Cipher::~Cipher() {
  if (initialized_) Wipe();
}

void Cipher::Init(const std::uint8_t* /*key*/, std::uint32_t size_bits,
                  const std::uint8_t* /*iv*/) {
  if (initialized_) Wipe();
  // Compared unsigned, so a class without a maximum (-1) admits every positive multiple of 4.
  const auto max_bits = static_cast<std::uint32_t>(MaxKeySize());
  if (size_bits == 0 || size_bits % 4 != 0 || size_bits > max_bits) {
    throw CipherError(messages::kInvalidKeySize);
  }
  initialized_ = true;
}

void Cipher::Encrypt(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}

void Cipher::Decrypt(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}

std::string Cipher::EncryptText(std::string_view text) {
  std::string result(text.size(), '\0');
  InPieces(Bytes(text), Bytes(result), text.size(),
           [this](const std::uint8_t* i, std::uint8_t* o, std::uint32_t n) { Encrypt(i, o, n); });
  return EncodeBase64Text(result);
}

std::string Cipher::DecryptText(std::string_view text) {
  std::string result = DecodeBase64Text(text);
  InPieces(Bytes(result), Bytes(result), result.size(),
           [this](const std::uint8_t* i, std::uint8_t* o, std::uint32_t n) { Decrypt(i, o, n); });
  return result;
}

void Cipher::InitFromText(std::string_view text, const HashClass& hash_class) {
  if (initialized_) Wipe();
  const std::int32_t hash_bits = hash_class.GetHashSize();
  const std::size_t digest_size = hash_bits > 0 ? static_cast<std::size_t>(hash_bits / 8) : 0;
  // The digest is the key. On every way out it is filled with 0xFF before it is released, and
  // its allocator wipes the block when it is freed.
  SecretBytes digest;
  struct FillOnExit {
    SecretBytes& bytes;
    ~FillOnExit() { SecureFill(bytes.data(), bytes.size(), 0xFF); }
  } const fill{digest};
  try {
    digest.resize(digest_size);
    // Owned by this cipher, so that it goes with the cipher if anything below fails.
    Hash& hash = InsertComponent(hash_class.Create(this));
    hash.Init();
    hash.UpdateText(text);
    hash.Final(digest.data());
    ReleaseComponent(hash);
    const std::int32_t max_bits = MaxKeySize();
    const std::int32_t key_bits = max_bits < hash_bits ? max_bits : hash_bits;
    Init(digest.data(), static_cast<std::uint32_t>(key_bits), nullptr);
  } catch (...) {
    throw DigestMemoryError();
  }
}

// ---- BlockCipher ----

void BlockCipher::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  switch (cipher_mode_) {
    case ChainingMode::cmCBC:
      return EncryptCBC(in, out, size);
    case ChainingMode::cmCFB8bit:
      return EncryptCFB8bit(in, out, size);
    case ChainingMode::cmCFBblock:
      return EncryptCFBblock(in, out, size);
    case ChainingMode::cmOFB:
      return EncryptOFB(in, out, size);
    case ChainingMode::cmCTR:
      return EncryptCTR(in, out, size);
  }
}

void BlockCipher::Decrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  switch (cipher_mode_) {
    case ChainingMode::cmCBC:
      return DecryptCBC(in, out, size);
    case ChainingMode::cmCFB8bit:
      return DecryptCFB8bit(in, out, size);
    case ChainingMode::cmCFBblock:
      return DecryptCFBblock(in, out, size);
    case ChainingMode::cmOFB:
      return DecryptOFB(in, out, size);
    case ChainingMode::cmCTR:
      return DecryptCTR(in, out, size);
  }
}

std::string BlockCipher::EncryptText(std::string_view text) {
  // Streamed through TextEncryption's small buffer: no copy of the whole ciphertext is made.
  std::string result(Base64EncodedSize(text.size()), '\0');
  TextEncryption encryption(*this);
  const std::size_t n = encryption.Update(text, result.data());
  encryption.Final(result.data() + n);
  return result;
}

std::string BlockCipher::DecryptText(std::string_view text) {
  // Any text, read as DecodeBase64Text reads it; decoded straight into the result.
  std::string result(3 * (text.size() / 4), '\0');
  TextDecryption decryption(*this, Base64Input::kLenient);
  result.resize(decryption.Update(text, result.data()));
  decryption.Final();
  return result;
}

}  // namespace enk
