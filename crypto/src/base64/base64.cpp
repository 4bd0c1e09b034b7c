// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base64/internal.h"
#include "common/endian.h"

namespace enk::base64 {
namespace {

// RFC 4648 Table 1.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = 255;

// Character classes as the decoder sees them: the alphabet's values, 255 for "=", and 0 for any
// other character (never produced by the encoder; it reads as if it were "A").
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 64; ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  t['='] = kPad;
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

// The buffer forms count in signed 32 bits; the text forms work through longer texts in pieces
// that keep both sides below that limit and that end on a group (3 bytes) or quad (4 characters).
constexpr std::size_t kEncodePiece = std::size_t{3} << 28;
constexpr std::size_t kDecodePiece = std::size_t{4} << 28;

// ---- Fast paths -------------------------------------------------------------------------------
// Kernel::kScalar works on whole steps of four groups (12 bytes, 16 characters) with table
// lookups that cover more than one character each; Kernel::kAvx2 has the decoder first take steps
// of eight quads in vector registers (base64_avx2.cpp). All read and write exactly the bytes of
// their steps and leave everything else to the plain code below, Kernel::kPlain, which stays the
// reference.

// The two characters of every 12-bit value, so that one lookup yields two characters.
struct CharPair {
  char c[2];
};
constexpr std::array<CharPair, 4096> MakePairTable() {
  std::array<CharPair, 4096> t{};
  for (int i = 0; i < 4096; ++i) t[i] = {{kAlphabet[i >> 6], kAlphabet[i & 63]}};
  return t;
}
constexpr auto kPairs = MakePairTable();

// For the character in position k of a quad, its 6-bit value already shifted into place in the
// quad's 24 bits (position 0 highest); any character outside the alphabet, the pad included, has
// the top bit instead, which sends its quad to the plain decoder.
constexpr std::uint32_t kNotInAlphabet = 0x80000000;
constexpr std::array<std::array<std::uint32_t, 256>, 4> MakePlacedTable() {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  for (auto& position : t) position.fill(kNotInAlphabet);
  for (std::uint32_t v = 0; v < 64; ++v) {
    const auto c = static_cast<unsigned char>(kAlphabet[v]);
    for (int k = 0; k < 4; ++k) t[k][c] = v << (18 - 6 * k);
  }
  return t;
}
constexpr auto kPlaced = MakePlacedTable();

// The step loads and stores are big-endian (common/endian.h), so that the first byte of the
// text is the most significant, whichever order the machine has.

void PutPair(std::uint32_t twelve_bits, char* out) noexcept {
  std::memcpy(out, kPairs[twelve_bits].c, 2);
}

std::uint32_t PlaceQuad(const unsigned char* q) noexcept {
  return kPlaced[0][q[0]] | kPlaced[1][q[1]] | kPlaced[2][q[2]] | kPlaced[3][q[3]];
}

}  // namespace

// Encodes steps of 12 bytes while at least one whole step remains; returns the bytes consumed.
std::int32_t EncodeScalarSteps(const std::uint8_t* in, char* out, std::int32_t size) noexcept {
  const std::int32_t steps = size / 12;
  for (std::int32_t s = 0; s < steps; ++s, in += 12, out += 16) {
    const std::uint64_t hi = LoadBigEndian64(in);      // bytes 0..7
    const std::uint32_t lo = LoadBigEndian32(in + 8);  // bytes 8..11
    PutPair(static_cast<std::uint32_t>(hi >> 52), out);
    PutPair(static_cast<std::uint32_t>(hi >> 40) & 0xfff, out + 2);
    PutPair(static_cast<std::uint32_t>(hi >> 28) & 0xfff, out + 4);
    PutPair(static_cast<std::uint32_t>(hi >> 16) & 0xfff, out + 6);
    PutPair(static_cast<std::uint32_t>(hi >> 4) & 0xfff, out + 8);
    PutPair((static_cast<std::uint32_t>(hi) & 0xf) << 8 | lo >> 24, out + 10);
    PutPair((lo >> 12) & 0xfff, out + 12);
    PutPair(lo & 0xfff, out + 14);
  }
  return steps * 12;
}

// Decodes steps of four quads while the next four quads are all in the alphabet; stops at the
// first step that holds a pad or another character, for the plain decoder to read. Returns the
// quads consumed (each gave three bytes).
std::int32_t DecodeScalarSteps(const unsigned char* in, std::uint8_t* out,
                               std::int32_t quads) noexcept {
  std::int32_t done = 0;
  for (; quads - done >= 4; done += 4, in += 16, out += 12) {
    const std::uint32_t x0 = PlaceQuad(in), x1 = PlaceQuad(in + 4);
    const std::uint32_t x2 = PlaceQuad(in + 8), x3 = PlaceQuad(in + 12);
    if ((x0 | x1 | x2 | x3) & kNotInAlphabet) break;
    StoreBigEndian64(std::uint64_t{x0} << 40 | std::uint64_t{x1} << 16 | x2 >> 8, out);
    StoreBigEndian32(x2 << 24 | x3, out + 8);
  }
  return done;
}

namespace {

// ---- Plain paths ------------------------------------------------------------------------------

// RFC 4648 §4, one group of three bytes at a time, then the padded last group.
std::int32_t EncodePlain(const std::uint8_t* in, char* out, std::int32_t size) noexcept {
  const std::int32_t groups = size / 3;
  for (std::int32_t g = 0; g < groups; ++g, in += 3, out += 4) {
    const std::uint32_t b0 = in[0], b1 = in[1], b2 = in[2];
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
    out[2] = kAlphabet[((b1 & 15) << 2) + (b2 >> 6)];
    out[3] = kAlphabet[b2 & 63];
  }
  switch (size % 3) {
    case 1: {
      const std::uint32_t b0 = in[0];
      out[0] = kAlphabet[b0 >> 2];
      out[1] = kAlphabet[(b0 & 3) << 4];
      out[2] = '=';
      out[3] = '=';
      break;
    }
    case 2: {
      const std::uint32_t b0 = in[0], b1 = in[1];
      out[0] = kAlphabet[b0 >> 2];
      out[1] = kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
      out[2] = kAlphabet[(b1 & 15) << 2];
      out[3] = '=';
      break;
    }
    default:
      break;
  }
  return 4 * ((size + 2) / 3);
}

// One quad at a time; returns the bytes written.
std::int32_t DecodePlain(const unsigned char* in, std::uint8_t* out, std::int32_t quads) noexcept {
  std::uint8_t* const start = out;
  for (std::int32_t q = 0; q < quads; ++q, in += 4) {
    const std::uint32_t q0 = kDecode[in[0]], q1 = kDecode[in[1]];
    const std::uint32_t q2 = kDecode[in[2]], q3 = kDecode[in[3]];
    *out++ = static_cast<std::uint8_t>((q0 << 2) | (q1 >> 4));
    // A pad ends only its own quad, so concatenated encodings decode to concatenated bytes.
    if (q2 == kPad) continue;
    *out++ = static_cast<std::uint8_t>((q1 << 4) | (q2 >> 2));
    if (q3 == kPad) continue;
    *out++ = static_cast<std::uint8_t>((q2 << 6) | q3);
  }
  return static_cast<std::int32_t>(out - start);
}

// How many quads the plain decoder takes each time the fast one stops, before the fast one
// tries again: one step's worth, which holds the character that stopped it.
constexpr std::int32_t kPlainRun = 4;

// Whether c is a character of the alphabet (RFC 4648 Table 1): the one table kScalar decodes by
// says so, built from kAlphabet.
constexpr bool InAlphabet(char c) noexcept {
  return (kPlaced[0][static_cast<unsigned char>(c)] & kNotInAlphabet) == 0;
}

std::int32_t EncodeWith(const Implementation& kernel, const void* input, char* output,
                        std::int32_t size) noexcept {
  if (size <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(input);
  const std::int32_t done = kernel.encode == nullptr ? 0 : kernel.encode(in, output, size);
  EncodePlain(in + done, output + done / 3 * 4, size - done);
  return 4 * ((size + 2) / 3);
}

std::int32_t DecodeWith(const Implementation& kernel, const char* input, void* output,
                        std::int32_t size) noexcept {
  const std::int32_t quads = size / 4;
  if (quads <= 0) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  auto* out = static_cast<std::uint8_t*>(output);
  if (kernel.decode == nullptr) return DecodePlain(in, out, quads);
  std::uint8_t* const start = out;
  for (std::int32_t q = 0; q < quads;) {
    const std::int32_t fast = kernel.decode(in, out, quads - q);
    q += fast;
    in += 4 * fast;
    out += 3 * fast;
    const std::int32_t plain = std::min(kPlainRun, quads - q);
    out += DecodePlain(in, out, plain);
    q += plain;
    in += 4 * plain;
  }
  return static_cast<std::int32_t>(out - start);
}

}  // namespace

const Implementation kPlainImplementation = {Kernel::kPlain, RunsAnywhere, nullptr, nullptr};
const Implementation kScalarImplementation = {Kernel::kScalar, RunsAnywhere, EncodeScalarSteps,
                                              DecodeScalarSteps};

std::int32_t EncodeBuffer(const void* input, char* output, std::int32_t size,
                          Kernel kernel) noexcept {
  const Implementation* found = kKernels.Find(kernel);
  return found == nullptr ? -1 : EncodeWith(*found, input, output, size);
}

std::int32_t DecodeBuffer(const char* input, void* output, std::int32_t size,
                          Kernel kernel) noexcept {
  const Implementation* found = kKernels.Find(kernel);
  return found == nullptr ? -1 : DecodeWith(*found, input, output, size);
}

}  // namespace enk::base64

namespace enk {

std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size) noexcept {
  return base64::EncodeWith(base64::kKernels.Default(), input, output, size);
}

std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size) noexcept {
  return base64::DecodeWith(base64::kKernels.Default(), input, output, size);
}

std::size_t EncodeBase64Bytes(const void* input, char* output, std::size_t size) noexcept {
  const auto* in = static_cast<const char*>(input);
  std::size_t written = 0;
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(base64::kEncodePiece, size - done);
    written += static_cast<std::size_t>(
        EncodeBase64Buffer(in + done, output + written, static_cast<std::int32_t>(n)));
    done += n;
  }
  return written;
}

std::string EncodeBase64Text(std::string_view bytes) {
  std::string text(Base64EncodedSize(bytes.size()), '\0');
  EncodeBase64Bytes(bytes.data(), text.data(), bytes.size());
  return text;
}

std::size_t DecodeBase64Quads(const char* input, void* output, std::size_t size) noexcept {
  auto* out = static_cast<char*>(output);
  std::size_t written = 0;
  for (std::size_t done = 0; done + 4 <= size;) {
    const std::size_t n = std::min(base64::kDecodePiece, (size - done) / 4 * 4);
    written += static_cast<std::size_t>(
        DecodeBase64Buffer(input + done, out + written, static_cast<std::int32_t>(n)));
    done += n;
  }
  return written;
}

std::string DecodeBase64Text(std::string_view text) {
  std::string bytes(3 * (text.size() / 4), '\0');
  bytes.resize(DecodeBase64Quads(text.data(), bytes.data(), text.size()));
  return bytes;
}

// ---- Canonical texts --------------------------------------------------------------------------

bool Base64Checker::Feed(std::string_view chars) noexcept {
  for (const char c : chars) {
    if (!ok_) return false;
    if (closed_) {
      ok_ = false;
    } else if (c == '=') {
      ok_ = position_ >= 2;  // a quad carries at least one whole byte
      ++pads_;
    } else {
      ok_ = base64::InAlphabet(c) && pads_ == 0;  // after a pad character only pads end the quad
    }
    if (++position_ == 4) {
      closed_ = pads_ > 0;
      position_ = 0;
      pads_ = 0;
    }
  }
  return ok_;
}

bool IsBase64Text(std::string_view text) noexcept {
  Base64Checker checker;
  return checker.Feed(text) && checker.Complete();
}

std::size_t Base64DecodedSize(std::string_view text) noexcept {
  const std::size_t n = text.size();
  std::size_t size = 3 * (n / 4);
  if (size > 0 && text[n - 1] == '=') --size;
  if (size > 0 && text[n - 2] == '=') --size;
  return size;
}

}  // namespace enk
