// SPDX-License-Identifier: BSD-2-Clause
// The export's text cipher, TextCipher: ICE2 keyed from a key text through SHA-512, over the text
// streams of crypto/text_stream.h. It is the one part of the crypto code that names the
// algorithms it puts together, and sits above them; the framework below knows neither.
//
// TextCipher takes every text from the IV again, so each text gives exactly what one export call
// returns for it. EncryptMany / DecryptMany take many independent texts at once, results in input
// order, and run their 8-bit CFB chains through BlockCipher64::EncryptCFB8bitTexts /
// DecryptCFB8bitTexts, which an algorithm may interleave. Base64 input is the canonical form
// (IsBase64Text); anything else raises NotBase64Error before a byte of the offending text or
// batch is written. A TextCipher is not shared between threads; make one per thread.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/base64.h"
#include "crypto/block_cipher64.h"
#include "crypto/text_stream.h"
#include "platform/secret.h"

namespace enk {

// The export's cipher for many texts: ICE2 keyed once from a key text through SHA-512, each text
// encrypted from the IV as a fresh export call would. Texts are byte strings of any values; Base64
// texts are one line each.
class TextCipher {
 public:
  // Raises CipherError (the key derivation's own message) or std::bad_alloc.
  explicit TextCipher(std::string_view key_text);
  ~TextCipher();
  TextCipher(const TextCipher&) = delete;
  TextCipher& operator=(const TextCipher&) = delete;

  // One text. out has room for Base64EncodedSize(bytes.size()) characters.
  void Encrypt(std::string_view bytes, char* out);
  std::string Encrypt(std::string_view bytes);
  // Raises NotBase64Error unless base64 IsBase64Text.
  std::string Decrypt(std::string_view base64);

  // Many texts, results in input order, each the same as Encrypt/Decrypt of it alone.
  //   outs[i] has room for Base64EncodedSize(texts[i].size()) characters.
  void EncryptMany(std::span<const std::string_view> texts, std::span<char* const> outs);
  std::vector<std::string> EncryptMany(std::span<const std::string_view> texts);
  //   outs[i] has room for Base64DecodedSize(texts[i]) bytes. Every text is checked first: the
  //   first that is not IsBase64Text raises NotBase64Error with its index, and nothing is written.
  void DecryptMany(std::span<const std::string_view> texts, std::span<char* const> outs);
  std::vector<std::string> DecryptMany(std::span<const std::string_view> texts);

  // For one long text in pieces: Restart, then TextEncryption/TextDecryption over Cipher().
  void Restart() { cipher_->Reset(); }
  BlockCipher64& Cipher() noexcept { return *cipher_; }

 private:
  // Texts up to this size are encrypted in groups through one staging buffer; longer ones are
  // streamed on their own.
  static constexpr std::size_t kGroupBytes = std::size_t{32} << 10;
  static constexpr std::size_t kGroupTexts = 256;

  std::unique_ptr<BlockCipher64> cipher_;
  SecretBytes staging_;  // ciphertext of a group before its Base64, made on first use
  std::vector<BlockCipher64::Cfb8Text> group_;
};

}  // namespace enk
