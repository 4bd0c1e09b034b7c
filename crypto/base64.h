// Base64 of RFC 4648 §4 (standard alphabet, "=" padding), written as one unbroken line.
// The decoder is lenient: it never fails, ignores a trailing partial quad, and lets a pad
// character end only its own quad, so concatenated encodings decode to concatenated bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace enkripsi {

// Encodes size bytes; output needs room for 4 * ((size + 2) / 3) characters, which is returned.
std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size) noexcept;

// Decodes the size / 4 whole quads of input; output needs room for 3 * (size / 4) bytes.
// Returns the number of bytes written.
std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size) noexcept;

// The same, one group or quad at a time: the plain forms that the two above fall back on for
// the tail and for quads with a pad or a character outside the alphabet. They give the same
// results; tests hold the fast forms against them.
std::int32_t EncodeBase64BufferPlain(const void* input, char* output, std::int32_t size) noexcept;
std::int32_t DecodeBase64BufferPlain(const char* input, void* output, std::int32_t size) noexcept;

std::string EncodeBase64Text(std::string_view bytes);
std::string DecodeBase64Text(std::string_view text);

// Characters that EncodeBase64Text makes of n bytes.
constexpr std::size_t Base64EncodedSize(std::size_t n) noexcept { return 4 * ((n + 2) / 3); }

}  // namespace enkripsi
