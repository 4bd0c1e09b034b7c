// SPDX-License-Identifier: BSD-2-Clause
// One text encrypted into Base64 and back, piece by piece, over a keyed block cipher that the
// caller owns: the bytes in 8-bit cipher feedback, the ciphertext as one line of Base64
// (RFC 4648 §4). Every text operation goes through here: BlockCipher::EncryptText/DecryptText,
// the text cipher (crypto/text_cipher.h) and, through it, the export, the command-line tool and
// batch callers.
//
// 8-bit CFB works byte by byte and Base64 in groups of three bytes (four characters), so a text
// of any length goes through a small fixed buffer, and the pieces may be cut anywhere: the
// feedback register carries on from piece to piece and a group left unfinished waits for the next
// piece.
//
// Base64 input: BlockCipher::DecryptText reads any text leniently, as DecodeBase64Text does
// (Base64Input::kLenient). Everything else wants the canonical form that encryption writes
// (Base64Input::kStrict, IsBase64Text) and raises NotBase64Error for anything else, before it
// writes a byte of the offending piece.
//
// None of these objects is shared between threads; make one per thread. Key-derived state lives
// in the cipher object (wiped by its Wipe and destructor) and in buffers that are wiped when they
// are given up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "crypto/base64.h"
#include "crypto/cipher_base.h"

namespace enk {

namespace messages {
inline constexpr const char* kNotBase64Text = "not a Base64 text";
}

// A text that is not in the canonical Base64 form. Index says which text of a batch it is (0 for
// a single text), so that a caller can name it.
class NotBase64Error : public std::invalid_argument {
 public:
  explicit NotBase64Error(std::size_t index = 0)
      : std::invalid_argument(messages::kNotBase64Text), index_(index) {}
  std::size_t Index() const noexcept { return index_; }

 private:
  std::size_t index_;
};

enum class Base64Input : std::uint8_t {
  kStrict,   // canonical texts only; anything else raises NotBase64Error
  kLenient,  // any text, read as DecodeBase64Text reads it (a last partial quad is dropped)
};

// One text encrypted into Base64, piece by piece, over cipher in 8-bit CFB, continuing from its
// feedback register (nothing here calls Reset). The Base64 texts that Update and Final write, one
// after the other, are EncodeBase64Text of the whole text's ciphertext.
class TextEncryption {
 public:
  explicit TextEncryption(BlockCipher& cipher) noexcept : cipher_(cipher) {}
  ~TextEncryption();
  TextEncryption(const TextEncryption&) = delete;
  TextEncryption& operator=(const TextEncryption&) = delete;

  // Characters that Update may write for a piece of n bytes.
  static constexpr std::size_t MaxOutput(std::size_t n) noexcept { return 4 * ((n + 2) / 3); }
  // Encrypts the piece and writes the Base64 of every whole group of three ciphertext bytes so
  // far; returns the number of characters written (out has room for MaxOutput(bytes.size())).
  std::size_t Update(std::string_view bytes, char* out);
  // Ends the text: writes the last, padded group (0 or 4 characters, out has room for 4) and
  // returns its size. The next Update starts a new text, the register left where it is.
  std::size_t Final(char* out) noexcept;
  // Drops an unfinished group: the next Update starts a new text.
  void Restart() noexcept { pending_ = 0; }

 private:
  // Ciphertext waits here in whole Base64 groups; the first pending_ bytes are what the last
  // piece left of an unfinished group.
  static constexpr std::size_t kStagingBytes = 3 * 1024;
  BlockCipher& cipher_;
  std::array<std::uint8_t, kStagingBytes> staging_{};
  std::size_t pending_ = 0;
};

// One Base64 text decrypted piece by piece over cipher in 8-bit CFB, continuing from its feedback
// register. Pieces may be cut anywhere.
class TextDecryption {
 public:
  explicit TextDecryption(BlockCipher& cipher, Base64Input input = Base64Input::kStrict) noexcept
      : cipher_(cipher), input_(input) {}
  ~TextDecryption();
  TextDecryption(const TextDecryption&) = delete;
  TextDecryption& operator=(const TextDecryption&) = delete;

  // Bytes that Update may write for a piece of n characters.
  static constexpr std::size_t MaxOutput(std::size_t n) noexcept { return 3 * ((n + 3) / 4); }
  // Decrypts every whole quad so far into out (room for MaxOutput(chars.size()) bytes) and
  // returns the number of bytes written. Strict: raises NotBase64Error, writing nothing, when the
  // piece cannot continue a canonical text.
  std::size_t Update(std::string_view chars, char* out);
  // Ends the text. Strict: raises NotBase64Error when it ended inside a quad; lenient: drops
  // those characters. The next Update starts a new text.
  void Final();
  // Drops what was seen of the text, whole or not: the next Update starts a new text.
  void Restart() noexcept;

 private:
  std::size_t DecodeAndDecrypt(const char* chars, std::size_t size, char* out);

  BlockCipher& cipher_;
  Base64Input input_;
  Base64Checker checker_;
  std::array<char, 4> quad_{};  // the characters of an unfinished quad
  std::size_t held_ = 0;
};

}  // namespace enk
