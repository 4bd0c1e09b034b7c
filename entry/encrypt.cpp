#include "entry/encrypt.h"

#include <algorithm>
#include <array>
#include <memory>

#include "crypto/algorithms/ice.h"
#include "crypto/algorithms/sha512.h"
#include "crypto/base64.h"

namespace enkripsi::entry {
namespace {

// A whole number of Base64 groups (3 bytes), so that the pieces' encodings simply follow each
// other and only the last one can carry "=" padding.
constexpr std::size_t kPieceBytes = 3 * 1024;

std::unique_ptr<Ice2> KeyedCipher(std::string_view key_text) {
  auto cipher = std::make_unique<Ice2>();
  cipher->InitFromText(key_text, HashClass::Of<Sha512>());
  return cipher;
}

}  // namespace

void EncryptToBase64(std::string_view key_text, std::string_view data, char* out) {
  auto cipher = KeyedCipher(key_text);
  std::array<std::uint8_t, kPieceBytes> piece;
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  for (std::size_t done = 0; done < data.size();) {
    const auto n = static_cast<std::uint32_t>(std::min(kPieceBytes, data.size() - done));
    // The same feedback register carries on from piece to piece, as in one call over all bytes.
    cipher->EncryptCFB8bit(in + done, piece.data(), n);
    out += EncodeBase64Buffer(piece.data(), out, static_cast<std::int32_t>(n));
    done += n;
  }
  cipher->Wipe();
}

std::string EncryptToBase64(std::string_view key_text, std::string_view data) {
  std::string out(Base64EncodedSize(data.size()), '\0');
  EncryptToBase64(key_text, data, out.data());
  return out;
}

std::string DecryptFromBase64(std::string_view key_text, std::string_view base64) {
  auto cipher = KeyedCipher(key_text);
  std::string plain = cipher->DecryptText(base64);
  cipher->Wipe();
  return plain;
}

}  // namespace enkripsi::entry
