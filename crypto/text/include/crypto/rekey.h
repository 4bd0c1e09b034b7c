// SPDX-License-Identifier: BSD-2-Clause
// Key rotation of stored texts: the Base64 texts of values under an old key text turned into the
// texts of the same values under a new key text, with a guard against the wrong old key text.
// The command-line tool, the Python package and every other front end re-key through here.
//
// Decrypting a text under a key text it was not made with does not fail: 8-bit CFB gives bytes
// of the same length, and encrypting those under the new key text gives a well-formed text of
// garbage. A re-key run twice, or with the wrong old key text, would so destroy every value
// without a word. The guard is a few pairs of a stored text and the value it is known to hold:
// each value must encrypt to exactly its stored text under the old key text before any text is
// touched. After a re-key those stored texts are the new key text's, so a second run fails the
// guard instead of re-keying again.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/text_cipher.h"

namespace enk {

namespace messages {
inline constexpr const char* kOldKeyMismatch = "the old key text does not match the stored texts";
}

// A stored Base64 text and the value (the plain bytes) it is known to hold.
struct KnownText {
  std::string_view stored;
  std::string_view value;
};

// The guard failed: the value of pair Index() does not encrypt to its stored text under the old
// key text. The message names the pair, never a key text or a value.
class KeyMismatchError : public std::invalid_argument {
 public:
  explicit KeyMismatchError(std::size_t index);
  std::size_t Index() const noexcept { return index_; }

 private:
  std::size_t index_;
};

// True when value encrypts to exactly stored under key_text (false for a stored text that is not
// Base64: nothing encrypts to it). Raises what TextCipher's constructor raises.
bool KeyMatches(std::string_view stored, std::string_view value, std::string_view key_text);

// Re-keys batches of stored texts from one key text to another. The guard is checked when it is
// made, so a TextRekey that exists has passed it. Not shared between threads; make one per thread
// (each checks the guard again, which costs one encryption of each value).
class TextRekey {
 public:
  // Keys both ciphers and checks each pair of verify: raises KeyMismatchError for the first whose
  // value does not encrypt to its stored text under old_key_text. An empty verify checks nothing;
  // whether that is allowed is the caller's decision. Raises what TextCipher's constructor raises.
  TextRekey(std::string_view old_key_text, std::string_view new_key_text,
            std::span<const KnownText> verify);
  TextRekey(const TextRekey&) = delete;
  TextRekey& operator=(const TextRekey&) = delete;

  // Many stored texts, results in input order: outs[i] receives the new text of texts[i], which
  // has texts[i].size() characters (a value's text has a length of the value's alone), and may be
  // texts[i]'s own characters, for a re-key in place. Every text is checked first: the first that
  // is not IsBase64Text raises NotBase64Error with its index, and nothing is written.
  void RekeyMany(std::span<const std::string_view> texts, std::span<char* const> outs);
  std::vector<std::string> RekeyMany(std::span<const std::string_view> texts);

 private:
  // Texts are decrypted and encrypted again in rounds of up to this much plaintext (a longer
  // text goes alone), so that the plaintext buffer stays small and warm in the cache.
  static constexpr std::size_t kRoundBytes = std::size_t{256} << 10;
  static constexpr std::size_t kRoundTexts = 4096;

  TextCipher old_, new_;
};

}  // namespace enk
