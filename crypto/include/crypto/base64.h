// Base64 of RFC 4648 §4 (standard alphabet, "=" padding), written as one unbroken line.
// The decoder is lenient: it never fails, ignores a trailing partial quad, and lets a pad
// character end only its own quad, so concatenated encodings decode to concatenated bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/cpu/kernel.h"

namespace enkripsi {

namespace base64 {
// The codec's kernels: kPlain (one group or quad at a time, as RFC 4648 writes it), kScalar
// (portable steps of four groups or quads, by tables that cover more than one character) and
// kAvx2 (the decoder's steps of eight quads in vector registers, before the portable ones;
// x86-64). Every kernel gives the same results; the buffer forms without a kernel and the text
// forms use the best one this machine runs.
inline constexpr KernelSet kKernels = {Kernel::kPlain, Kernel::kScalar, Kernel::kAvx2};
}  // namespace base64

// Encodes size bytes; output needs room for 4 * ((size + 2) / 3) characters, which is returned.
std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size) noexcept;

// Decodes the size / 4 whole quads of input; output needs room for 3 * (size / 4) bytes.
// Returns the number of bytes written.
std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size) noexcept;

// The same by a given kernel of base64::kKernels (tests hold each against kPlain); one that this
// machine does not run is taken as the best one it does. Every kernel falls back on kPlain's
// code for the tail and for quads with a pad or a character outside the alphabet.
std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size,
                                Kernel kernel) noexcept;
std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size,
                                Kernel kernel) noexcept;

std::string EncodeBase64Text(std::string_view bytes);
std::string DecodeBase64Text(std::string_view text);

// Characters that EncodeBase64Text makes of n bytes.
constexpr std::size_t Base64EncodedSize(std::size_t n) noexcept { return 4 * ((n + 2) / 3); }

}  // namespace enkripsi
