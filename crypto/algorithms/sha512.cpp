#include "crypto/algorithms/sha512.h"

#include <array>
#include <cstring>
#include <string_view>

#include "crypto/secure_wipe.h"

namespace enkripsi {
namespace {

// FIPS 180-4 §3.1: message words and the digest are big-endian. Shifting byte by byte gives the
// same result on either byte order, and compilers turn it into a single swapped load or store.
std::uint64_t LoadBigEndian64(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

void StoreBigEndian64(std::uint64_t v, std::uint8_t* p) noexcept {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<std::uint8_t>(v);
    v >>= 8;
  }
}

constexpr std::uint64_t Rotr(std::uint64_t x, int n) noexcept { return x >> n | x << (64 - n); }

// The functions of FIPS 180-4 §4.1.3.
constexpr std::uint64_t Ch(std::uint64_t x, std::uint64_t y, std::uint64_t z) noexcept {
  return (x & y) ^ (~x & z);
}
constexpr std::uint64_t Maj(std::uint64_t x, std::uint64_t y, std::uint64_t z) noexcept {
  return (x & y) ^ (x & z) ^ (y & z);
}
constexpr std::uint64_t BigSigma0(std::uint64_t x) noexcept {
  return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39);
}
constexpr std::uint64_t BigSigma1(std::uint64_t x) noexcept {
  return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41);
}
constexpr std::uint64_t SmallSigma0(std::uint64_t x) noexcept {
  return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7);
}
constexpr std::uint64_t SmallSigma1(std::uint64_t x) noexcept {
  return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6);
}

// One round of FIPS 180-4 §6.4.2 step 3. Instead of shifting the eight working variables along,
// each call names them in rotated order, so only d and h receive new values; kw is K(t) + W(t).
inline void Round(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& d,
                  std::uint64_t e, std::uint64_t f, std::uint64_t g, std::uint64_t& h,
                  std::uint64_t kw) noexcept {
  const std::uint64_t t1 = h + BigSigma1(e) + Ch(e, f, g) + kw;
  const std::uint64_t t2 = BigSigma0(a) + Maj(a, b, c);
  d += t1;
  h = t1 + t2;
}

// Byte offsets of the length field in the last block (FIPS 180-4 §5.1.2).
constexpr std::uint32_t kLengthOffset = 112;

}  // namespace

Sha512Base::~Sha512Base() {
  // Hash's destructor can only reach Hash::Wipe, so the state is cleared here.
  if (initialized_) Wipe();
}

void Sha512Base::Wipe() noexcept {
  SecureWipe(&length_high_, sizeof length_high_);
  SecureWipe(&length_low_, sizeof length_low_);
  SecureWipe(&buffer_fill_, sizeof buffer_fill_);
  SecureWipe(hash_state_.data(), sizeof hash_state_);
  SecureWipe(block_buffer_.data(), block_buffer_.size());
  initialized_ = false;
}

void Sha512Base::Update(const void* buffer, std::uint32_t size) {
  if (!initialized_) throw HashError(messages::kHashNotInitialized);

  // The bit count is 128 bits wide; 8 * size is formed in 64 bits so that no size can overflow
  // it, and a wrap of the low half carries into the high half.
  const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
  length_low_ += bits;
  if (length_low_ < bits) ++length_high_;

  // Every byte goes through block_buffer_, whole blocks included; a block that becomes full is
  // compressed at once, so buffer_fill_ never rests at kBlockBytes.
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const std::uint32_t room = kBlockBytes - buffer_fill_;
    if (size < room) {
      std::memcpy(block_buffer_.data() + buffer_fill_, in, size);
      buffer_fill_ += size;
      return;
    }
    std::memcpy(block_buffer_.data() + buffer_fill_, in, room);
    in += room;
    size -= room;
    CompressBlock();
  }
}

void Sha512Base::CompressBlock() noexcept {
  buffer_fill_ = 0;

  // Message schedule, FIPS 180-4 §6.4.2 step 1, expanded in one pass before the rounds.
  std::array<std::uint64_t, 80> w;
  for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian64(block_buffer_.data() + 8 * t);
  for (int t = 16; t < 80; ++t) {
    w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
  }

  std::uint64_t a = hash_state_[0], b = hash_state_[1], c = hash_state_[2], d = hash_state_[3];
  std::uint64_t e = hash_state_[4], f = hash_state_[5], g = hash_state_[6], h = hash_state_[7];

  // The 80 rounds with the constants K0..K79 of FIPS 180-4 §4.2.3.
  Round(a, b, c, d, e, f, g, h, 0x428a2f98d728ae22 + w[0]);
  Round(h, a, b, c, d, e, f, g, 0x7137449123ef65cd + w[1]);
  Round(g, h, a, b, c, d, e, f, 0xb5c0fbcfec4d3b2f + w[2]);
  Round(f, g, h, a, b, c, d, e, 0xe9b5dba58189dbbc + w[3]);
  Round(e, f, g, h, a, b, c, d, 0x3956c25bf348b538 + w[4]);
  Round(d, e, f, g, h, a, b, c, 0x59f111f1b605d019 + w[5]);
  Round(c, d, e, f, g, h, a, b, 0x923f82a4af194f9b + w[6]);
  Round(b, c, d, e, f, g, h, a, 0xab1c5ed5da6d8118 + w[7]);
  Round(a, b, c, d, e, f, g, h, 0xd807aa98a3030242 + w[8]);
  Round(h, a, b, c, d, e, f, g, 0x12835b0145706fbe + w[9]);
  Round(g, h, a, b, c, d, e, f, 0x243185be4ee4b28c + w[10]);
  Round(f, g, h, a, b, c, d, e, 0x550c7dc3d5ffb4e2 + w[11]);
  Round(e, f, g, h, a, b, c, d, 0x72be5d74f27b896f + w[12]);
  Round(d, e, f, g, h, a, b, c, 0x80deb1fe3b1696b1 + w[13]);
  Round(c, d, e, f, g, h, a, b, 0x9bdc06a725c71235 + w[14]);
  Round(b, c, d, e, f, g, h, a, 0xc19bf174cf692694 + w[15]);
  Round(a, b, c, d, e, f, g, h, 0xe49b69c19ef14ad2 + w[16]);
  Round(h, a, b, c, d, e, f, g, 0xefbe4786384f25e3 + w[17]);
  Round(g, h, a, b, c, d, e, f, 0x0fc19dc68b8cd5b5 + w[18]);
  Round(f, g, h, a, b, c, d, e, 0x240ca1cc77ac9c65 + w[19]);
  Round(e, f, g, h, a, b, c, d, 0x2de92c6f592b0275 + w[20]);
  Round(d, e, f, g, h, a, b, c, 0x4a7484aa6ea6e483 + w[21]);
  Round(c, d, e, f, g, h, a, b, 0x5cb0a9dcbd41fbd4 + w[22]);
  Round(b, c, d, e, f, g, h, a, 0x76f988da831153b5 + w[23]);
  Round(a, b, c, d, e, f, g, h, 0x983e5152ee66dfab + w[24]);
  Round(h, a, b, c, d, e, f, g, 0xa831c66d2db43210 + w[25]);
  Round(g, h, a, b, c, d, e, f, 0xb00327c898fb213f + w[26]);
  Round(f, g, h, a, b, c, d, e, 0xbf597fc7beef0ee4 + w[27]);
  Round(e, f, g, h, a, b, c, d, 0xc6e00bf33da88fc2 + w[28]);
  Round(d, e, f, g, h, a, b, c, 0xd5a79147930aa725 + w[29]);
  Round(c, d, e, f, g, h, a, b, 0x06ca6351e003826f + w[30]);
  Round(b, c, d, e, f, g, h, a, 0x142929670a0e6e70 + w[31]);
  Round(a, b, c, d, e, f, g, h, 0x27b70a8546d22ffc + w[32]);
  Round(h, a, b, c, d, e, f, g, 0x2e1b21385c26c926 + w[33]);
  Round(g, h, a, b, c, d, e, f, 0x4d2c6dfc5ac42aed + w[34]);
  Round(f, g, h, a, b, c, d, e, 0x53380d139d95b3df + w[35]);
  Round(e, f, g, h, a, b, c, d, 0x650a73548baf63de + w[36]);
  Round(d, e, f, g, h, a, b, c, 0x766a0abb3c77b2a8 + w[37]);
  Round(c, d, e, f, g, h, a, b, 0x81c2c92e47edaee6 + w[38]);
  Round(b, c, d, e, f, g, h, a, 0x92722c851482353b + w[39]);
  Round(a, b, c, d, e, f, g, h, 0xa2bfe8a14cf10364 + w[40]);
  Round(h, a, b, c, d, e, f, g, 0xa81a664bbc423001 + w[41]);
  Round(g, h, a, b, c, d, e, f, 0xc24b8b70d0f89791 + w[42]);
  Round(f, g, h, a, b, c, d, e, 0xc76c51a30654be30 + w[43]);
  Round(e, f, g, h, a, b, c, d, 0xd192e819d6ef5218 + w[44]);
  Round(d, e, f, g, h, a, b, c, 0xd69906245565a910 + w[45]);
  Round(c, d, e, f, g, h, a, b, 0xf40e35855771202a + w[46]);
  Round(b, c, d, e, f, g, h, a, 0x106aa07032bbd1b8 + w[47]);
  Round(a, b, c, d, e, f, g, h, 0x19a4c116b8d2d0c8 + w[48]);
  Round(h, a, b, c, d, e, f, g, 0x1e376c085141ab53 + w[49]);
  Round(g, h, a, b, c, d, e, f, 0x2748774cdf8eeb99 + w[50]);
  Round(f, g, h, a, b, c, d, e, 0x34b0bcb5e19b48a8 + w[51]);
  Round(e, f, g, h, a, b, c, d, 0x391c0cb3c5c95a63 + w[52]);
  Round(d, e, f, g, h, a, b, c, 0x4ed8aa4ae3418acb + w[53]);
  Round(c, d, e, f, g, h, a, b, 0x5b9cca4f7763e373 + w[54]);
  Round(b, c, d, e, f, g, h, a, 0x682e6ff3d6b2b8a3 + w[55]);
  Round(a, b, c, d, e, f, g, h, 0x748f82ee5defb2fc + w[56]);
  Round(h, a, b, c, d, e, f, g, 0x78a5636f43172f60 + w[57]);
  Round(g, h, a, b, c, d, e, f, 0x84c87814a1f0ab72 + w[58]);
  Round(f, g, h, a, b, c, d, e, 0x8cc702081a6439ec + w[59]);
  Round(e, f, g, h, a, b, c, d, 0x90befffa23631e28 + w[60]);
  Round(d, e, f, g, h, a, b, c, 0xa4506cebde82bde9 + w[61]);
  Round(c, d, e, f, g, h, a, b, 0xbef9a3f7b2c67915 + w[62]);
  Round(b, c, d, e, f, g, h, a, 0xc67178f2e372532b + w[63]);
  Round(a, b, c, d, e, f, g, h, 0xca273eceea26619c + w[64]);
  Round(h, a, b, c, d, e, f, g, 0xd186b8c721c0c207 + w[65]);
  Round(g, h, a, b, c, d, e, f, 0xeada7dd6cde0eb1e + w[66]);
  Round(f, g, h, a, b, c, d, e, 0xf57d4f7fee6ed178 + w[67]);
  Round(e, f, g, h, a, b, c, d, 0x06f067aa72176fba + w[68]);
  Round(d, e, f, g, h, a, b, c, 0x0a637dc5a2c898a6 + w[69]);
  Round(c, d, e, f, g, h, a, b, 0x113f9804bef90dae + w[70]);
  Round(b, c, d, e, f, g, h, a, 0x1b710b35131c471b + w[71]);
  Round(a, b, c, d, e, f, g, h, 0x28db77f523047d84 + w[72]);
  Round(h, a, b, c, d, e, f, g, 0x32caab7b40c72493 + w[73]);
  Round(g, h, a, b, c, d, e, f, 0x3c9ebe0a15c9bebc + w[74]);
  Round(f, g, h, a, b, c, d, e, 0x431d67c49c100d4c + w[75]);
  Round(e, f, g, h, a, b, c, d, 0x4cc5d4becb3e42b6 + w[76]);
  Round(d, e, f, g, h, a, b, c, 0x597f299cfc657e2a + w[77]);
  Round(c, d, e, f, g, h, a, b, 0x5fcb6fab3ad6faec + w[78]);
  Round(b, c, d, e, f, g, h, a, 0x6c44198c4a475817 + w[79]);

  // FIPS 180-4 §6.4.2 step 4; unsigned arithmetic is modulo 2^64.
  hash_state_[0] += a;
  hash_state_[1] += b;
  hash_state_[2] += c;
  hash_state_[3] += d;
  hash_state_[4] += e;
  hash_state_[5] += f;
  hash_state_[6] += g;
  hash_state_[7] += h;

  // The schedule is message-derived; the cleared buffer is the zero tail that Final relies on.
  SecureWipe(w.data(), sizeof w);
  SecureWipe(block_buffer_.data(), block_buffer_.size());
}

void Sha512::Init() {
  Wipe();
  // FIPS 180-4 §5.3.5.
  hash_state_ = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                 0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  initialized_ = true;
}

void Sha512::Final(std::uint8_t* digest) {
  if (!initialized_) throw HashError(messages::kHashNotInitialized);

  // Padding of FIPS 180-4 §5.1.2: a 1 bit, zeros, then the 128-bit bit count. The bytes after
  // buffer_fill_ are already zero.
  block_buffer_[buffer_fill_] = 0x80;
  if (buffer_fill_ >= kLengthOffset) CompressBlock();  // no room left for the count
  StoreBigEndian64(length_high_, block_buffer_.data() + kLengthOffset);
  StoreBigEndian64(length_low_, block_buffer_.data() + kLengthOffset + 8);
  CompressBlock();

  for (int i = 0; i < 8; ++i) StoreBigEndian64(hash_state_[i], digest + 8 * i);
  Wipe();
}

bool Sha512::SelfTest() {
  // FIPS 180-2, Appendix C.1 and C.2.
  static constexpr std::string_view kMessage1 = "abc";
  static constexpr std::string_view kMessage2 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
      "nopqrsmnopqrstnopqrstu";
  static constexpr std::array<std::uint8_t, 64> kDigest1 = {
      0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae,
      0x20, 0x41, 0x31, 0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e,
      0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a, 0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1,
      0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd, 0x45, 0x4d, 0x44, 0x23,
      0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f};
  static constexpr std::array<std::uint8_t, 64> kDigest2 = {
      0x8e, 0x95, 0x9b, 0x75, 0xda, 0xe3, 0x13, 0xda, 0x8c, 0xf4, 0xf7, 0x28, 0x14,
      0xfc, 0x14, 0x3f, 0x8f, 0x77, 0x79, 0xc6, 0xeb, 0x9f, 0x7f, 0xa1, 0x72, 0x99,
      0xae, 0xad, 0xb6, 0x88, 0x90, 0x18, 0x50, 0x1d, 0x28, 0x9e, 0x49, 0x00, 0xf7,
      0xe4, 0x33, 0x1b, 0x99, 0xde, 0xc4, 0xb5, 0x43, 0x3a, 0xc7, 0xd3, 0x29, 0xee,
      0xb6, 0xdd, 0x26, 0x54, 0x5e, 0x96, 0xe5, 0x5b, 0x87, 0x4b, 0xe9, 0x09};

  Sha512 hash;
  std::array<std::uint8_t, 64> digest{};

  hash.Init();
  hash.UpdateText(kMessage1);
  hash.Final(digest.data());
  const bool first = digest == kDigest1;

  hash.Init();
  hash.UpdateText(kMessage2);
  hash.Final(digest.data());
  const bool second = digest == kDigest2;

  return first && second;
}

}  // namespace enkripsi
