#include "crypto/algorithms/ice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "crypto/secure_wipe.h"

namespace enkripsi {

namespace ice {
namespace {

// The constant tables of the published ICE definition.

// Irreducible degree-8 polynomials over GF(2) (bit i is the coefficient of x^i), [box][row].
constexpr std::uint32_t kSBoxModulus[4][4] = {
    {333, 313, 505, 369},
    {379, 375, 319, 391},
    {361, 445, 451, 397},
    {397, 425, 395, 505},
};

// Added to the column before the power is taken, [box][row].
constexpr std::uint8_t kSBoxXor[4][4] = {
    {0x83, 0x85, 0x9B, 0xCD},
    {0xCC, 0xA7, 0xAD, 0x41},
    {0x4B, 0x2E, 0xD4, 0x33},
    {0xEA, 0xCB, 0x2E, 0x04},
};

// Destination bit of each source bit 0..31, held as single-bit masks.
constexpr std::array<std::uint32_t, 32> kPBox = [] {
  constexpr std::uint8_t kDestination[32] = {0,  7,  10, 13, 19, 21, 24, 30, 3,  5,  8,
                                             14, 16, 23, 26, 29, 2,  4,  9,  15, 17, 22,
                                             27, 28, 1,  6,  11, 12, 18, 20, 25, 31};
  std::array<std::uint32_t, 32> masks{};
  for (int j = 0; j < 32; ++j) masks[j] = std::uint32_t{1} << kDestination[j];
  return masks;
}();

// The shared table: zero until built, then only read. Constant-initialised, so it exists before
// any constructor of another translation unit can run.
SBoxTableType g_sbox{};
std::once_flag g_sbox_once;
std::atomic<bool> g_sbox_ready{false};
std::atomic<int> g_sbox_builds{0};

void BuildSharedTable() {
  BuildSBoxes(g_sbox);
  g_sbox_builds.fetch_add(1, std::memory_order_relaxed);
  // Set only after the last entry is stored; call_once already orders the table before every
  // caller's return, the flag is for inspection.
  g_sbox_ready.store(true, std::memory_order_release);
}

std::uint32_t LoadBigEndian(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

void StoreBigEndian(std::uint32_t v, std::uint8_t* p) noexcept {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::uint8_t GfMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept {
  std::uint32_t result = 0;
  while (b != 0) {
    if (b & 1) result ^= a;
    a <<= 1;
    b >>= 1;
    if (a >= 256) a ^= modulus;
  }
  return static_cast<std::uint8_t>(result);
}

std::uint8_t GfPower7(std::uint32_t x, std::uint32_t modulus) noexcept {
  if (x == 0) return 0;
  // x^7 = x * (x * x^2)^2 = x^(1 + 2*3).
  std::uint32_t t = GfMultiply(x, x, modulus);
  t = GfMultiply(x, t, modulus);
  t = GfMultiply(t, t, modulus);
  return GfMultiply(x, t, modulus);
}

std::uint32_t Permute32(std::uint32_t x) noexcept {
  std::uint32_t result = 0;
  for (int j = 0; x != 0; ++j, x >>= 1) {
    if (x & 1) result |= kPBox[j];
  }
  return result;
}

void BuildSBoxes(SBoxTableType& table) noexcept {
  for (std::uint32_t v = 0; v < 1024; ++v) {
    // The two outer bits of the 10-bit input choose the row, the inner eight the column.
    const std::uint32_t column = (v >> 1) & 0xFF;
    const std::uint32_t row = ((v >> 8) & 2) | (v & 1);
    for (int b = 0; b < 4; ++b) {
      const std::uint32_t y = GfPower7(column ^ kSBoxXor[b][row], kSBoxModulus[b][row]);
      table[b][v] = Permute32(y << (24 - 8 * b));
    }
  }
}

const SBoxTableType& SBoxTable() {
  std::call_once(g_sbox_once, BuildSharedTable);
  return g_sbox;
}

bool SBoxesReady() noexcept { return g_sbox_ready.load(std::memory_order_acquire); }

int SBoxBuildCount() noexcept { return g_sbox_builds.load(std::memory_order_relaxed); }

}  // namespace ice

namespace {

// Rotations of the four key words for the eight subkeys of each half of a key group: the first
// half fills subkeys from the front of the schedule, the second from the back.
constexpr std::array<std::uint8_t, 16> kKeyRotation = {0, 1, 2, 3, 2, 1, 3, 0,
                                                       1, 3, 2, 0, 3, 1, 0, 2};

}  // namespace

CustomIce::CustomIce(platform::Component* owner) : BlockCipher64(owner) {
  // Every object needs the complete table before its first block; building it here keeps the
  // block transform free of any check.
  ice::SBoxTable();
}

CustomIce::~CustomIce() {
  // The bases' destructors cannot reach this class's Wipe, so the schedule is cleared here.
  if (initialized_) Wipe();
}

void CustomIce::Wipe() noexcept {
  SecureWipe(key_schedule_.data(), sizeof(key_schedule_));
  rounds_ = 0;
  BlockCipher64::Wipe();
}

void CustomIce::SetupLevelKey(const std::uint8_t* key, std::uint32_t size_bits,
                              std::uint32_t level) {
  if (level < 1 || level > kMaxSubkeys / 16) {
    Wipe();
    throw std::invalid_argument("ICE level must be 1 or 2");
  }

  // A shorter key is the key followed by zero bytes; a partial last byte does not count.
  std::uint8_t padded[kMaxKeyBytes] = {};
  const std::uint32_t used = std::min<std::uint32_t>(size_bits / 8, kMaxKeyBytes);
  if (used != 0) std::memcpy(padded, key, used);

  rounds_ = 16 * level;
  std::array<std::uint16_t, 4> words{};
  for (std::uint32_t i = 0; i < level; ++i) {
    const std::uint8_t* group = padded + 8 * i;
    // Big-endian words; word 3 takes the group's first two bytes.
    for (int j = 0; j < 4; ++j) {
      words[3 - j] = static_cast<std::uint16_t>(group[2 * j] << 8 | group[2 * j + 1]);
    }
    BuildSubkeys(words, 8 * i, std::span<const std::uint8_t, 8>(kKeyRotation.data(), 8));
    BuildSubkeys(words, rounds_ - 8 - 8 * i,
                 std::span<const std::uint8_t, 8>(kKeyRotation.data() + 8, 8));
  }

  SecureWipe(padded, sizeof(padded));
  SecureWipe(words.data(), sizeof(words));
}

void CustomIce::BuildSubkeys(std::array<std::uint16_t, 4>& words, std::uint32_t first,
                             std::span<const std::uint8_t, 8> rotations) noexcept {
  for (std::uint32_t m = 0; m < 8; ++m) {
    Subkey& subkey = key_schedule_[first + m];
    std::uint32_t* target[3] = {&subkey.k0, &subkey.k1, &subkey.k2};
    subkey = Subkey{};
    // 15 x 4 bits dealt in turn to the three words: 20 bits each, the first one ending as
    // bit 19.
    for (std::uint32_t t = 0; t < 15; ++t) {
      std::uint32_t& word = *target[t % 3];
      for (std::uint32_t k = 0; k < 4; ++k) {
        std::uint16_t& w = words[(rotations[m] + k) % 4];
        const std::uint32_t bit = w & 1u;
        word = (word << 1) | bit;
        // Rotate the 16-bit word right by one, complementing the bit that wraps to the top.
        w = static_cast<std::uint16_t>((w >> 1) | ((bit ^ 1u) << 15));
      }
    }
  }
}

std::uint32_t CustomIce::RoundFunction(std::uint32_t half, std::uint32_t subkey) const noexcept {
  const Subkey& sk = key_schedule_[subkey];
  const ice::SBoxTableType& sbox = ice::g_sbox;

  // Two 20-bit expansions; their four 10-bit halves are the cyclic runs of half that start at
  // bits 24, 16 (left) and 8, 0 (right).
  const std::uint32_t rotated = (half >> 14) | (half << 18);
  std::uint32_t left = ((half >> 16) & 0x3FF) | (rotated & 0xFFC00);
  std::uint32_t right = (half & 0x3FF) | ((half << 2) & 0xFFC00);

  // The salt swaps the bits of the two expansions where it has a one.
  const std::uint32_t swap = sk.k2 & (left ^ right);
  left ^= swap ^ sk.k0;
  right ^= swap ^ sk.k1;

  return sbox[0][left >> 10] | sbox[1][left & 0x3FF] | sbox[2][right >> 10] |
         sbox[3][right & 0x3FF];
}

void CustomIce::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  std::uint32_t l = ice::LoadBigEndian(in);
  std::uint32_t r = ice::LoadBigEndian(in + 4);
  // Two rounds per pass, each half updated in place, so the halves never change places.
  for (std::uint32_t i = 0; i < rounds_; i += 2) {
    l ^= RoundFunction(r, i);
    r ^= RoundFunction(l, i + 1);
  }
  ice::StoreBigEndian(r, out);
  ice::StoreBigEndian(l, out + 4);
}

void CustomIce::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  std::uint32_t l = ice::LoadBigEndian(in);
  std::uint32_t r = ice::LoadBigEndian(in + 4);
  // The same walk with the subkeys in reverse order.
  for (std::uint32_t i = rounds_; i > 0; i -= 2) {
    l ^= RoundFunction(r, i - 1);
    r ^= RoundFunction(l, i - 2);
  }
  ice::StoreBigEndian(r, out);
  ice::StoreBigEndian(l, out + 4);
}

namespace {

// Create, key without an IV, encrypt, Reset, decrypt in place, wipe; both comparisons are made
// whatever the first one gave.
template <class C>
bool KnownAnswer(const std::uint8_t* key, std::uint32_t key_bits, const BlockCipher64::Block& plain,
                 const BlockCipher64::Block& cipher) {
  try {
    C c;
    c.Init(key, key_bits, nullptr);
    BlockCipher64::Block block{};
    c.EncryptBlock(plain.data(), block.data());
    const bool encrypted = block == cipher;
    c.Reset();
    c.DecryptBlock(block.data(), block.data());
    const bool decrypted = block == plain;
    c.Wipe();
    return encrypted && decrypted;
  } catch (const CipherError&) {
    return false;
  }
}

}  // namespace

bool Ice2::SelfTest() {
  // The ICE2 known answer of the published ICE definition.
  static constexpr std::uint8_t kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  static constexpr Block kPlain = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  static constexpr Block kCipher = {0xF9, 0x48, 0x40, 0xD8, 0x69, 0x72, 0xF2, 0x1C};
  return KnownAnswer<Ice2>(kKey, 128, kPlain, kCipher);
}

bool Ice::SelfTest() {
  // The level-1 known answer of the published ICE definition.
  static constexpr std::uint8_t kKey[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
  static constexpr Block kPlain = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  static constexpr Block kCipher = {0x7D, 0x6E, 0xF1, 0xEF, 0x30, 0xD4, 0x7A, 0x96};
  return KnownAnswer<Ice>(kKey, 64, kPlain, kCipher);
}

}  // namespace enkripsi
