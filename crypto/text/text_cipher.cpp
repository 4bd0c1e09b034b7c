// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/text_cipher.h"

#include <algorithm>
#include <stdexcept>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"

namespace enk {
namespace {

// Runs texts through one keyed cipher, each from the IV: singly through the text streams, or in
// batches through the cipher's many-text calls. The batch forms that return strings size every
// result first, then pass pointers to the forms that write into the caller's buffers. Batches
// share group_, and encryption also staging_, so both are refilled for each group.
const std::uint8_t* Bytes(std::string_view s) noexcept {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Batches index outs by a text's position and a span checks no index, so a mismatch must stop
// before the first write.
void RequireOutputs(std::size_t texts, std::size_t outs) {
  if (outs != texts) throw std::invalid_argument("one output is needed for each text");
}

}  // namespace

TextCipher::TextCipher(std::string_view key_text) : cipher_(std::make_unique<Ice2>()) {
  cipher_->InitFromText(key_text, HashClass::Of<Sha512>());
}

TextCipher::~TextCipher() { cipher_->Wipe(); }

void TextCipher::Encrypt(std::string_view bytes, char* out) {
  Restart();
  TextEncryption encryption(*cipher_);
  // Update writes whole 3-byte groups only; Final appends the rest at out + n. Four bytes give 4
  // characters here and 4 more there.
  const std::size_t n = encryption.Update(bytes, out);
  encryption.Final(out + n);
}

std::string TextCipher::Encrypt(std::string_view bytes) {
  std::string out(Base64EncodedSize(bytes.size()), '\0');
  Encrypt(bytes, out.data());
  return out;
}

std::string TextCipher::Decrypt(std::string_view base64) {
  if (!IsBase64Text(base64)) throw NotBase64Error();
  std::string out(Base64DecodedSize(base64), '\0');
  Restart();
  // Checked whole above, so the pieces need no second look.
  TextDecryption decryption(*cipher_, Base64Input::kLenient);
  decryption.Update(base64, out.data());
  decryption.Final();
  return out;
}

void TextCipher::EncryptMany(std::span<const std::string_view> texts, std::span<char* const> outs) {
  RequireOutputs(texts.size(), outs.size());
  for (std::size_t i = 0; i < texts.size();) {
    // Whatever passes this test fits an empty staging buffer, so every group below takes at least
    // one text and the loop advances.
    if (texts[i].size() > kGroupBytes) {
      Encrypt(texts[i], outs[i]);
      ++i;
      continue;
    }
    if (staging_.empty()) {
      staging_.resize(kGroupBytes);
      group_.reserve(kGroupTexts);
    }
    // As many texts as the staging buffer holds, their chains run side by side.
    group_.clear();
    std::size_t used = 0;
    const std::size_t first = i;
    // used never exceeds kGroupBytes, so the subtraction cannot wrap. After texts of 20000 and
    // 10000 bytes, 2768 remain, and one of 5000 starts the next group.
    for (; i < texts.size() && group_.size() < kGroupTexts && texts[i].size() <= kGroupBytes - used;
         ++i) {
      group_.push_back({Bytes(texts[i]), staging_.data() + used, texts[i].size()});
      used += texts[i].size();
    }
    cipher_->EncryptCFB8bitTexts(group_);
    for (std::size_t k = 0; k < group_.size(); ++k) {
      EncodeBase64Buffer(group_[k].out, outs[first + k], static_cast<std::int32_t>(group_[k].size));
    }
  }
}

std::vector<std::string> TextCipher::EncryptMany(std::span<const std::string_view> texts) {
  std::vector<std::string> results(texts.size());
  std::vector<char*> outs(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    results[i].resize(Base64EncodedSize(texts[i].size()));
    // Pointers stay good because results never grows again; moving a short string would move its
    // characters.
    outs[i] = results[i].data();
  }
  EncryptMany(texts, outs);
  return results;
}

void TextCipher::DecryptMany(std::span<const std::string_view> texts, std::span<char* const> outs) {
  RequireOutputs(texts.size(), outs.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!IsBase64Text(texts[i])) throw NotBase64Error(i);
  }
  if (group_.capacity() < kGroupTexts) group_.reserve(kGroupTexts);
  // Each text decoded where its plaintext goes, then decrypted there in place.
  for (std::size_t i = 0; i < texts.size();) {
    group_.clear();
    // Only the count limits a group, as no staging buffer is involved: 300 texts run as 256, then
    // 44.
    for (; i < texts.size() && group_.size() < kGroupTexts; ++i) {
      auto* bytes = reinterpret_cast<std::uint8_t*>(outs[i]);
      group_.push_back({bytes, bytes, DecodeBase64Quads(texts[i].data(), bytes, texts[i].size())});
    }
    cipher_->DecryptCFB8bitTexts(group_);
  }
}

std::vector<std::string> TextCipher::DecryptMany(std::span<const std::string_view> texts) {
  std::vector<std::string> results(texts.size());
  std::vector<char*> outs(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    results[i].resize(Base64DecodedSize(texts[i]));
    outs[i] = results[i].data();
  }
  DecryptMany(texts, outs);
  return results;
}

}  // namespace enk
