/*
 * Runs text through a keyed ICE2 cipher and Base64 in bounded pieces, in either direction. Each
 * object derives its key on construction, keeps the cipher's state between Next calls and wipes it
 * on destruction, so Reset must come between separate texts. The whole-text functions build a
 * temporary object for a single Next call and therefore derive the key every time.
 */
#include "entry/encrypt.h"

#include <algorithm>
#include <array>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"

namespace enkripsi::entry {
namespace {

// Work goes through a small buffer in pieces of whole Base64 groups.
constexpr std::size_t kPieceBytes = 3 * 1024;

std::unique_ptr<Ice2> KeyedCipher(std::string_view key_text) {
  auto cipher = std::make_unique<Ice2>();
  cipher->InitFromText(key_text, HashClass::Of<Sha512>());
  return cipher;
}

}  // namespace

Base64Encryption::Base64Encryption(std::string_view key_text) : cipher_(KeyedCipher(key_text)) {}
// Defined here because unique_ptr can delete an Ice2 only where that type is complete.
Base64Encryption::~Base64Encryption() { cipher_->Wipe(); }

std::size_t Base64Encryption::Next(std::string_view bytes, char* out) {
  std::array<std::uint8_t, kPieceBytes> piece;
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t written = 0;
  // 5000 bytes go as 3072 and 1928, giving 4096 + 2572 = 6668 characters; since 3072 divides by 3,
  // no padding lands between the pieces.
  for (std::size_t done = 0; done < bytes.size();) {
    const auto n = static_cast<std::uint32_t>(std::min(kPieceBytes, bytes.size() - done));
    // 8-bit CFB, as EncryptText does whatever CipherMode says.
    cipher_->EncryptCFB8bit(in + done, piece.data(), n);
    written += static_cast<std::size_t>(
        EncodeBase64Buffer(piece.data(), out + written, static_cast<std::int32_t>(n)));
    done += n;
  }
  return written;
}

void Base64Encryption::Reset() { cipher_->Reset(); }

Base64Decryption::Base64Decryption(std::string_view key_text) : cipher_(KeyedCipher(key_text)) {}
Base64Decryption::~Base64Decryption() { cipher_->Wipe(); }

void Base64Decryption::Next(std::string_view base64, std::string& out) {
  constexpr std::size_t kPieceChars = 4 * 1024;
  for (std::size_t done = 0; done < base64.size();) {
    const std::size_t n = std::min(kPieceChars, base64.size() - done);
    const std::size_t at = out.size();
    // Makes room for the most these quads can hold; the pointer is taken afterwards because
    // growing may move the string. The piece "QQ==" reserves 3 bytes and keeps 1.
    out.resize(at + 3 * (n / 4));
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data() + at);
    const auto got = static_cast<std::uint32_t>(
        DecodeBase64Buffer(base64.data() + done, bytes, static_cast<std::int32_t>(n)));
    // Shrinking does not move the storage, so bytes stays valid for decrypting in place.
    out.resize(at + got);
    cipher_->DecryptCFB8bit(bytes, bytes, got);
    done += n;
  }
}

void Base64Decryption::Reset() { cipher_->Reset(); }

void EncryptToBase64(std::string_view key_text, std::string_view data, char* out) {
  Base64Encryption(key_text).Next(data, out);
}

std::string EncryptToBase64(std::string_view key_text, std::string_view data) {
  std::string out(Base64EncodedSize(data.size()), '\0');
  EncryptToBase64(key_text, data, out.data());
  return out;
}

std::string DecryptFromBase64(std::string_view key_text, std::string_view base64) {
  std::string out;
  Base64Decryption(key_text).Next(base64, out);
  return out;
}

}  // namespace enkripsi::entry
