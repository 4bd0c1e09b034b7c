// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/rekey.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "platform/secret.h"

namespace enk {
namespace {

// Compared as texts: a stored text is no secret, and encrypting the value needs no plaintext
// buffer of ours.
bool Matches(TextCipher& cipher, std::string_view stored, std::string_view value) {
  if (stored.size() != Base64EncodedSize(value.size())) return false;
  return cipher.Encrypt(value) == stored;
}

}  // namespace

KeyMismatchError::KeyMismatchError(std::size_t index)
    : std::invalid_argument(std::string(messages::kOldKeyMismatch) + ": verify item " +
                            std::to_string(index)),
      index_(index) {}

bool KeyMatches(std::string_view stored, std::string_view value, std::string_view key_text) {
  TextCipher cipher(key_text);
  return Matches(cipher, stored, value);
}

TextRekey::TextRekey(std::string_view old_key_text, std::string_view new_key_text,
                     std::span<const KnownText> verify)
    : old_(old_key_text), new_(new_key_text) {
  for (std::size_t i = 0; i < verify.size(); ++i) {
    if (!Matches(old_, verify[i].stored, verify[i].value)) throw KeyMismatchError(i);
  }
}

void TextRekey::RekeyMany(std::span<const std::string_view> texts, std::span<char* const> outs) {
  if (outs.size() != texts.size())
    throw std::invalid_argument("one output is needed for each text");
  // Checked once, here: the rounds below decode and decrypt straight through both ciphers'
  // batches, with no second look at a text.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!IsBase64Text(texts[i])) throw NotBase64Error(i);
  }
  // The values exist only here, overwritten round after round and wiped as the buffer is freed,
  // however the call ends. Each value is decoded to its place, decrypted there under the old key
  // and encrypted there again under the new one, so a round is one batch of each cipher.
  SecretBytes plain;
  std::vector<BlockCipher64::Cfb8Text> round;
  round.reserve(std::min(texts.size(), kRoundTexts));
  for (std::size_t first = 0; first < texts.size();) {
    // Each round takes at least one text, so a text longer than a round goes alone.
    std::size_t end = first, bytes = 0;
    do {
      bytes += Base64DecodedSize(texts[end++]);
    } while (end < texts.size() && end - first < kRoundTexts &&
             bytes + Base64DecodedSize(texts[end]) <= kRoundBytes);
    if (plain.size() < bytes || plain.empty()) {
      plain.clear();  // nothing of the last round to carry over into the new block
      plain.resize(std::max(bytes, std::size_t{1}));  // a place to point at for empty values too
    }
    // Every text of the round is read before any output is written, which a re-key in place
    // needs.
    round.clear();
    std::uint8_t* at = plain.data();
    for (std::size_t i = first; i < end; ++i) {
      const std::size_t n = DecodeBase64Quads(texts[i].data(), at, texts[i].size());
      round.push_back({at, at, n});
      at += n;
    }
    old_.Cipher().DecryptCFB8bitTexts(round);
    new_.Cipher().EncryptCFB8bitTexts(round);
    for (std::size_t k = 0; k < round.size(); ++k) {
      EncodeBase64Bytes(round[k].out, outs[first + k], round[k].size);
    }
    first = end;
  }
}

std::vector<std::string> TextRekey::RekeyMany(std::span<const std::string_view> texts) {
  std::vector<std::string> results(texts.size());
  std::vector<char*> outs(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    results[i].resize(texts[i].size());
    outs[i] = results[i].data();
  }
  RekeyMany(texts, outs);
  return results;
}

}  // namespace enk
