// SPDX-License-Identifier: BSD-2-Clause
// Base64 of RFC 4648 §4 (standard alphabet, "=" padding), written as one unbroken line.
// The decoder is lenient: it never fails, ignores a trailing partial quad, and lets a pad
// character end only its own quad, so concatenated encodings decode to concatenated bytes.
// The canonical form, what the encoder writes, is told apart by IsBase64Text and Base64Checker.
//
// The codec runs on one of its kernels, the fastest this machine runs; the kernels and their
// table are the module's own (crypto/src/base64/internal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace enk {

// Encodes size bytes; output needs room for 4 * ((size + 2) / 3) characters, which is returned.
std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size) noexcept;

// The same for input of any length, in pieces of whole triples.
std::size_t EncodeBase64Bytes(const void* input, char* output, std::size_t size) noexcept;

// Decodes the size / 4 whole quads of input; output needs room for 3 * (size / 4) bytes.
// Returns the number of bytes written.
std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size) noexcept;

// The same for input of any length, in pieces of whole quads.
std::size_t DecodeBase64Quads(const char* input, void* output, std::size_t size) noexcept;

std::string EncodeBase64Text(std::string_view bytes);
std::string DecodeBase64Text(std::string_view text);

// Characters that EncodeBase64Text makes of n bytes.
constexpr std::size_t Base64EncodedSize(std::size_t n) noexcept { return 4 * ((n + 2) / 3); }

// The canonical form: whole quads of the RFC 4648 alphabet, with "=" only as the last one or
// two characters of the last quad. The empty text is one (of zero bytes).
bool IsBase64Text(std::string_view text) noexcept;

// The number of bytes that a canonical Base64 text decodes to.
std::size_t Base64DecodedSize(std::string_view text) noexcept;

// Follows a text's characters piece by piece and tells whether they are canonical Base64.
class Base64Checker {
 public:
  // False from the first character that cannot belong to a canonical text on.
  bool Feed(std::string_view chars) noexcept;
  // True when what was fed is a whole canonical text.
  bool Complete() const noexcept { return ok_ && position_ == 0; }
  void Restart() noexcept { *this = Base64Checker(); }

 private:
  bool ok_ = true;
  bool closed_ = false;        // a quad with pad characters ended: nothing may follow
  std::uint8_t position_ = 0;  // characters of the current quad seen
  std::uint8_t pads_ = 0;      // pad characters in the current quad
};

}  // namespace enk
