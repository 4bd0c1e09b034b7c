#include "crypto/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#define ENKRIPSI_BASE64_X86_DECODER 1
#include <immintrin.h>
#endif

namespace enkripsi {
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
// The portable ones work on whole steps of four groups (12 bytes, 16 characters) with table
// lookups that cover more than one character each; on x86-64 with AVX2 the decoder first takes
// steps of eight quads in vector registers. All read and write exactly the bytes of their steps
// and leave everything else to the plain code below, which stays the reference.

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

// Byte order of the step loads and stores: big-endian, so that the first byte of the text is the
// most significant, whichever order the machine has. Compilers make a single load or store (with
// a byte swap) of each.
std::uint64_t LoadBigEndian64(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
std::uint32_t LoadBigEndian32(const std::uint8_t* p) noexcept {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | p[i];
  return v;
}
void StoreBigEndian64(std::uint64_t v, std::uint8_t* p) noexcept {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}
void StoreBigEndian32(std::uint32_t v, std::uint8_t* p) noexcept {
  for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

void PutPair(std::uint32_t twelve_bits, char* out) noexcept {
  std::memcpy(out, kPairs[twelve_bits].c, 2);
}

// Encodes steps of 12 bytes while at least one whole step remains; returns the bytes consumed.
std::int32_t EncodeSteps(const std::uint8_t* in, char* out, std::int32_t size) noexcept {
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

std::uint32_t PlaceQuad(const unsigned char* q) noexcept {
  return kPlaced[0][q[0]] | kPlaced[1][q[1]] | kPlaced[2][q[2]] | kPlaced[3][q[3]];
}

// Decodes steps of four quads while the next four quads are all in the alphabet; stops at the
// first step that holds a pad or another character, for the plain decoder to read. Returns the
// quads consumed (each gave three bytes).
std::int32_t DecodeSteps(const unsigned char* in, std::uint8_t* out, std::int32_t quads) noexcept {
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

#if ENKRIPSI_BASE64_X86_DECODER
// gcc takes the target for a run of functions by pragma, clang by attribute.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Bytes of c from first to last, as all-ones bytes. The comparisons are signed: characters
// from 0x80 up are negative and so fall in no range.
__m256i InRange(__m256i c, char first, char last) noexcept {
  return _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8(static_cast<char>(first - 1))),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(last + 1)), c));
}
__m256i OffsetWhere(__m256i mask, int offset) noexcept {
  return _mm256_and_si256(mask, _mm256_set1_epi8(static_cast<char>(offset)));
}

// The decoder's steps for x86-64 processors with AVX2, chosen at run time: 32 characters (eight
// quads, 24 bytes) at a time, classified by range comparisons, translated by adding the offset
// of their range, and packed with multiply-adds. Stops, like DecodeSteps, before the first step
// that holds a character outside the alphabet. Returns the quads consumed.
std::int32_t DecodeStepsAvx2(const unsigned char* in, std::uint8_t* out,
                             std::int32_t quads) noexcept {
  // (a << 6 | b) in each 16-bit half, then (ab << 12 | cd) in each 32-bit lane.
  const __m256i pair_weights = _mm256_set1_epi32(0x01400140);
  const __m256i quad_weights = _mm256_set1_epi32(0x00011000);
  // The three bytes of each lane, most significant first, to the front of each 128-bit half;
  // then the two halves' twelve bytes side by side.
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                         1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  std::int32_t done = 0;
  for (; quads - done >= 8; done += 8, in += 32, out += 24) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i upper = InRange(c, 'A', 'Z');
    const __m256i lower = InRange(c, 'a', 'z');
    const __m256i digit = InRange(c, '0', '9');
    const __m256i plus = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('+'));
    const __m256i slash = _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/'));
    const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                          _mm256_or_si256(digit, _mm256_or_si256(plus, slash)));
    if (_mm256_movemask_epi8(valid) != -1) break;

    // RFC 4648 Table 1: A-Z are 0-25, a-z 26-51, 0-9 52-61, + 62, / 63.
    const __m256i offset = _mm256_or_si256(
        _mm256_or_si256(OffsetWhere(upper, -'A'), OffsetWhere(lower, 26 - 'a')),
        _mm256_or_si256(
            OffsetWhere(digit, 52 - '0'),
            _mm256_or_si256(OffsetWhere(plus, 62 - '+'), OffsetWhere(slash, 63 - '/'))));
    const __m256i values = _mm256_add_epi8(c, offset);
    const __m256i pairs = _mm256_maddubs_epi16(values, pair_weights);
    const __m256i lanes = _mm256_madd_epi16(pairs, quad_weights);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lanes, order), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  return done;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool HasAvx2() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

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

}  // namespace

std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size) noexcept {
  if (size <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(input);
  const std::int32_t done = EncodeSteps(in, output, size);
  EncodePlain(in + done, output + done / 3 * 4, size - done);
  return 4 * ((size + 2) / 3);
}

std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size) noexcept {
  const std::int32_t quads = size / 4;
  if (quads <= 0) return 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  auto* out = static_cast<std::uint8_t*>(output);
  std::uint8_t* const start = out;
  for (std::int32_t q = 0; q < quads;) {
#if ENKRIPSI_BASE64_X86_DECODER
    if (HasAvx2()) {
      const std::int32_t wide = DecodeStepsAvx2(in, out, quads - q);
      q += wide;
      in += 4 * wide;
      out += 3 * wide;
    }
#endif
    const std::int32_t fast = DecodeSteps(in, out, quads - q);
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

std::int32_t EncodeBase64BufferPlain(const void* input, char* output, std::int32_t size) noexcept {
  if (size <= 0) return 0;
  return EncodePlain(static_cast<const std::uint8_t*>(input), output, size);
}

std::int32_t DecodeBase64BufferPlain(const char* input, void* output, std::int32_t size) noexcept {
  const std::int32_t quads = size / 4;
  if (quads <= 0) return 0;
  return DecodePlain(reinterpret_cast<const unsigned char*>(input),
                     static_cast<std::uint8_t*>(output), quads);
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
