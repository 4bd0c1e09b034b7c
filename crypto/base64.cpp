#include "crypto/base64.h"

#include <array>
#include <algorithm>

namespace enkripsi {
namespace {

// RFC 4648 Table 1.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = 255;

// Character classes as the decoder sees them: the alphabet's values, 255 for "=", and 0 for any
// other character (never produced by the encoder; it reads as if it were "A").
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = kPad;
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

// The buffer forms count in signed 32 bits; the text forms work through longer texts in pieces
// that keep both sides below that limit and that end on a group (3 bytes) or quad (4 characters).
constexpr std::size_t kEncodePiece = std::size_t{3} << 28;
constexpr std::size_t kDecodePiece = std::size_t{4} << 28;

}  // namespace

std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size) noexcept {
  if (size <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(input);
  const std::int32_t groups = size / 3;
  char* out = output;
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

std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size) noexcept {
  const std::int32_t quads = size / 4;
  if (quads <= 0) return 0;
  auto* out = static_cast<std::uint8_t*>(output);
  const auto* in = reinterpret_cast<const unsigned char*>(input);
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

std::string EncodeBase64Text(std::string_view bytes) {
  std::string text(Base64EncodedSize(bytes.size()), '\0');
  char* out = text.data();
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min(kEncodePiece, bytes.size() - done);
    out += EncodeBase64Buffer(bytes.data() + done, out, static_cast<std::int32_t>(n));
    done += n;
  }
  return text;
}

std::string DecodeBase64Text(std::string_view text) {
  std::string bytes(3 * (text.size() / 4), '\0');
  std::size_t written = 0;
  for (std::size_t done = 0; done + 4 <= text.size();) {
    const std::size_t n = std::min(kDecodePiece, (text.size() - done) / 4 * 4);
    written += static_cast<std::size_t>(DecodeBase64Buffer(
        text.data() + done, bytes.data() + written, static_cast<std::int32_t>(n)));
    done += n;
  }
  bytes.resize(written);
  return bytes;
}

}  // namespace enkripsi
