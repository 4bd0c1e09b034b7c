#include "crypto/algorithms/ice.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "crypto/algorithms/ice_cfb8.h"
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

constexpr std::uint32_t Multiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept {
  std::uint32_t result = 0;
  while (b != 0) {
    if (b & 1) result ^= a;
    a <<= 1;
    b >>= 1;
    if (a >= 256) a ^= modulus;
  }
  return result;
}

// The smallest element whose powers run through all 255 non-zero elements of GF(2^8) modulo m
// (one exists, since every modulus is irreducible), found at compile time. Its powers give
// every seventh power at one table read each.
constexpr std::uint32_t Generator(std::uint32_t modulus) noexcept {
  for (std::uint32_t g = 2; g < 256; ++g) {
    std::uint32_t x = g, order = 1;
    while (x != 1) {
      x = Multiply(x, g, modulus);
      ++order;
    }
    if (order == 255) return g;
  }
  return 0;
}

constexpr auto kGenerator = [] {
  std::array<std::array<std::uint32_t, 4>, 4> g{};
  for (int b = 0; b < 4; ++b) {
    for (int row = 0; row < 4; ++row) g[b][row] = Generator(kSBoxModulus[b][row]);
  }
  return g;
}();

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

using kernels::LoadBigEndian;
using kernels::StoreBigEndian;

}  // namespace

std::uint8_t GfMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept {
  return static_cast<std::uint8_t>(Multiply(a, b, modulus));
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

namespace {

// Multiplication by a fixed factor is linear over the bits, so its table follows from the
// images of the eight single bits, each entry from an earlier one.
void MultiplicationTable(std::uint32_t factor, std::uint32_t modulus,
                         std::uint8_t (&table)[256]) noexcept {
  std::uint32_t image[8];
  image[0] = factor;
  for (int k = 1; k < 8; ++k) image[k] = Multiply(image[k - 1], 2, modulus);
  table[0] = 0;
  for (std::uint32_t y = 1; y < 256; ++y) {
    table[y] = static_cast<std::uint8_t>(table[y & (y - 1)] ^ image[std::countr_zero(y)]);
  }
}

}  // namespace

void BuildSBoxes(SBoxTableType& table) noexcept {
  for (int b = 0; b < 4; ++b) {
    // The permutation is linear over the bits, so each output byte's image is its lowest bit's
    // image joined to that of the byte without it.
    std::uint32_t permuted[256];
    permuted[0] = 0;
    for (std::uint32_t y = 1; y < 256; ++y) {
      permuted[y] = permuted[y & (y - 1)] | kPBox[24 - 8 * b + std::countr_zero(y)];
    }
    for (std::uint32_t row = 0; row < 4; ++row) {
      const std::uint32_t modulus = kSBoxModulus[b][row];
      // With x = g^i, x^7 = g^(7i mod 255). The powers come in four interleaved runs, each
      // stepping by g^4 through a table of that multiplication, so that no long chain of
      // dependent multiplications holds the build up.
      const std::uint32_t g = kGenerator[b][row];
      const std::uint32_t g2 = Multiply(g, g, modulus);
      std::uint8_t times_g4[256];
      MultiplicationTable(Multiply(g2, g2, modulus), modulus, times_g4);
      std::uint8_t power[256];  // 255 powers, and room for the last run's unused step
      std::uint8_t run[4] = {1, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g2),
                             static_cast<std::uint8_t>(Multiply(g2, g, modulus))};
      for (std::uint32_t i = 0; i < 256; i += 4) {
        for (std::uint32_t k = 0; k < 4; ++k) {
          power[i + k] = run[k];
          run[k] = times_g4[run[k]];
        }
      }
      std::uint8_t seventh[256];
      seventh[0] = 0;
      for (std::uint32_t i = 0, j = 0; i < 255; ++i) {
        seventh[power[i]] = power[j];
        j += 7;
        if (j >= 255) j -= 255;
      }
      // The two outer bits of the 10-bit input choose the row, the inner eight the column.
      const std::uint32_t outer = (row >> 1) << 9 | (row & 1);
      for (std::uint32_t column = 0; column < 256; ++column) {
        table[b][outer | column << 1] = permuted[seventh[column ^ kSBoxXor[b][row]]];
      }
    }
  }
}

void BuildSBoxesPlain(SBoxTableType& table) noexcept {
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

bool KernelSupported(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::kPlain:
    case Kernel::kScalar:
      return true;
    case Kernel::kAvx2:
    case Kernel::kMixed:
#if ENKRIPSI_ICE_AVX2
      __builtin_cpu_init();  // may run before the runtime's own initialisation
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

Kernel BestKernel() noexcept {
  // On Zen 3 the mixed kernel measured fastest, then the gather kernel (see their file).
  static const Kernel best = KernelSupported(Kernel::kMixed) ? Kernel::kMixed : Kernel::kScalar;
  return best;
}

const char* KernelName(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::kPlain:
      return "plain";
    case Kernel::kScalar:
      return "scalar";
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kMixed:
      return "mixed";
  }
  return "?";
}

}  // namespace ice

namespace kernels = ice::kernels;

namespace {

// Rotations of the four key words for the eight subkeys of each half of a key group: the first
// half fills subkeys from the front of the schedule, the second from the back.
constexpr std::array<std::uint8_t, 16> kKeyRotation = {0, 1, 2, 3, 2, 1, 3, 0,
                                                       1, 3, 2, 0, 3, 1, 0, 2};

// Pads the key to 16 bytes and runs build(words, first, rotations) for the level's subkeys in
// the definition's order; the one order for both ways of building subkeys.
template <class Build>
void FillSchedule(const std::uint8_t* key, std::uint32_t size_bits, std::uint32_t level,
                  Build&& build) {
  // A shorter key is the key followed by zero bytes; a partial last byte does not count.
  std::uint8_t padded[CustomIce::kMaxKeyBytes] = {};
  const std::uint32_t used = std::min<std::uint32_t>(size_bits / 8, CustomIce::kMaxKeyBytes);
  if (used != 0) std::memcpy(padded, key, used);

  const std::uint32_t rounds = 16 * level;
  std::array<std::uint16_t, 4> words{};
  for (std::uint32_t i = 0; i < level; ++i) {
    const std::uint8_t* group = padded + 8 * i;
    // Big-endian words; word 3 takes the group's first two bytes.
    for (int j = 0; j < 4; ++j) {
      words[3 - j] = static_cast<std::uint16_t>(group[2 * j] << 8 | group[2 * j + 1]);
    }
    build(words, 8 * i, std::span<const std::uint8_t, 8>(kKeyRotation.data(), 8));
    build(words, rounds - 8 - 8 * i, std::span<const std::uint8_t, 8>(kKeyRotation.data() + 8, 8));
  }

  SecureWipe(padded, sizeof(padded));
  SecureWipe(words.data(), sizeof(words));
}

// The definition's subkey build, one bit at a time.
void BuildSubkeysBitwise(std::array<std::uint16_t, 4>& words, CustomIce::Subkey* subkeys,
                         std::span<const std::uint8_t, 8> rotations) noexcept {
  for (std::uint32_t m = 0; m < 8; ++m) {
    CustomIce::Subkey& subkey = subkeys[m];
    std::uint32_t* target[3] = {&subkey.k0, &subkey.k1, &subkey.k2};
    subkey = CustomIce::Subkey{};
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

// Where each bit of a key word lands in a subkey. Bit by bit, step t of a subkey takes bit t of
// each of the four words in rotation order into word t mod 3 of the subkey, as the
// (t div 3)-th of its five nibbles counted from the top, the first word's bit the nibble's
// highest. Entry v of these tables holds, for the bits of v (the low and the high byte of a
// word), those landing places for the rotation's first word, with k0, k1 and k2 in bits 0..19,
// 20..39 and 40..59; the later words' bits land one, two and three places lower.
constexpr std::array<std::uint64_t, 256> SubkeyBits(std::uint32_t first_bit) {
  std::array<std::uint64_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (std::uint32_t i = 0; i < 8; ++i) {
      const std::uint32_t t = first_bit + i;
      if (t >= 15 || ((v >> i) & 1) == 0) continue;  // bit 15 is never taken
      table[v] |= std::uint64_t{1} << (20 * (t % 3) + 4 * (4 - t / 3) + 3);
    }
  }
  return table;
}
constexpr auto kSubkeyBitsLow = SubkeyBits(0);
constexpr auto kSubkeyBitsHigh = SubkeyBits(8);

kernels::RoundKey Split(const CustomIce::Subkey& k) noexcept {
  const std::uint32_t salt_hi = k.k2 >> 10, salt_lo = k.k2 & 0x3FF;
  const std::uint32_t left_hi = k.k0 >> 10, left_lo = k.k0 & 0x3FF;
  const std::uint32_t right_hi = k.k1 >> 10, right_lo = k.k1 & 0x3FF;
  // A 10-bit value at box 0's bits (24..31, 0, 1), box 2's (8..17), box 1's (16..25), box 3's.
  const auto at0 = [](std::uint32_t v) { return v << 24 | v >> 8; };
  const auto at2 = [](std::uint32_t v) { return v << 8; };
  const auto at1 = [](std::uint32_t v) { return v << 16; };
  return {~salt_hi & 0x3FF,
          salt_hi,
          ~salt_lo & 0x3FF,
          salt_lo,
          left_hi,
          left_lo,
          right_hi,
          right_lo,
          at0(salt_hi) | at2(salt_hi),
          at1(salt_lo) | salt_lo,
          at0(left_hi) | at2(right_hi),
          at1(left_lo) | right_lo};
}

}  // namespace

CustomIce::CustomIce(platform::Component* owner)
    : BlockCipher64(owner), kernel_(ice::BestKernel()) {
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
  SecureWipe(encrypt_keys_.data(), sizeof(encrypt_keys_));
  DropDecryptKeys();
  rounds_ = 0;
  BlockCipher64::Wipe();
}

bool CustomIce::SetKernel(ice::Kernel kernel) noexcept {
  if (!ice::KernelSupported(kernel)) return false;
  kernel_ = kernel;
  return true;
}

void CustomIce::SetupLevelKey(const std::uint8_t* key, std::uint32_t size_bits,
                              std::uint32_t level) {
  if (level < 1 || level > kMaxSubkeys / 16) {
    Wipe();
    throw std::invalid_argument("ICE level must be 1 or 2");
  }
  rounds_ = 16 * level;
  FillSchedule(key, size_bits, level,
               [this](std::array<std::uint16_t, 4>& words, std::uint32_t first,
                      std::span<const std::uint8_t, 8> rotations) {
                 BuildSubkeys(words, first, rotations);
               });
  for (std::uint32_t i = 0; i < rounds_; ++i) {
    encrypt_keys_[i] = Split(key_schedule_[i]);
  }
  DropDecryptKeys();  // made again from this schedule when first needed
}

CustomIce::KeySchedule CustomIce::PlainKeySchedule(const std::uint8_t* key, std::uint32_t size_bits,
                                                   std::uint32_t level) {
  KeySchedule schedule{};
  if (level < 1 || level > kMaxSubkeys / 16)
    throw std::invalid_argument("ICE level must be 1 or 2");
  FillSchedule(key, size_bits, level,
               [&schedule](std::array<std::uint16_t, 4>& words, std::uint32_t first,
                           std::span<const std::uint8_t, 8> rotations) {
                 BuildSubkeysBitwise(words, schedule.data() + first, rotations);
               });
  return schedule;
}

void CustomIce::BuildSubkeys(std::array<std::uint16_t, 4>& words, std::uint32_t first,
                             std::span<const std::uint8_t, 8> rotations) noexcept {
  for (std::uint32_t m = 0; m < 8; ++m) {
    // The fifteen steps of a subkey all at once: each word's bits 0..14 go to their places
    // (see SubkeyBits), one place lower for each position later in the rotation.
    std::uint64_t bits = 0;
    for (std::uint32_t p = 0; p < 4; ++p) {
      const std::uint16_t w = words[(rotations[m] + p) % 4];
      bits |= (kSubkeyBitsLow[w & 0xFF] | kSubkeyBitsHigh[w >> 8]) >> p;
    }
    key_schedule_[first + m] = Subkey{static_cast<std::uint32_t>(bits & 0xFFFFF),
                                      static_cast<std::uint32_t>((bits >> 20) & 0xFFFFF),
                                      static_cast<std::uint32_t>((bits >> 40) & 0xFFFFF)};
    // Fifteen single-bit rotations, each complementing the bit that wraps: bits 0..14 go up by
    // one, complemented, and bit 15 comes down to bit 0.
    for (std::uint16_t& w : words) {
      w = static_cast<std::uint16_t>((w >> 15) | ((~w & 0x7FFFu) << 1));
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

void CustomIce::PlainEncrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept {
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

void CustomIce::PlainDecrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept {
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

// One block through the kernels' round function, with the round count known at compile time
// for the ICE2 case so that the loop unrolls.
void FastBlock(const kernels::RoundKeys& keys, std::uint32_t rounds, const std::uint8_t* in,
               std::uint8_t* out) noexcept {
  std::uint32_t l = kernels::LoadBigEndian(in);
  std::uint32_t r = kernels::LoadBigEndian(in + 4);
  if (rounds == 32) {
    kernels::Rounds(l, r, keys.data(), 32, ice::g_sbox);
  } else {
    kernels::Rounds(l, r, keys.data(), rounds, ice::g_sbox);
  }
  kernels::StoreBigEndian(r, out);
  kernels::StoreBigEndian(l, out + 4);
}

}  // namespace

const ice::kernels::RoundKeys& CustomIce::DecryptKeys() noexcept {
  if (!decrypt_keys_ready_) {
    for (std::uint32_t i = 0; i < rounds_; ++i) {
      decrypt_keys_[i] = Split(key_schedule_[rounds_ - 1 - i]);
    }
    decrypt_keys_ready_ = true;
  }
  return decrypt_keys_;
}

void CustomIce::DropDecryptKeys() noexcept {
  // Until made, the array is all zero; so only a made one needs wiping.
  if (decrypt_keys_ready_) SecureWipe(decrypt_keys_.data(), sizeof(decrypt_keys_));
  decrypt_keys_ready_ = false;
}

void CustomIce::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  if (kernel_ == ice::Kernel::kPlain) {
    PlainEncrypt(in, out);
  } else {
    FastBlock(encrypt_keys_, rounds_, in, out);
  }
}

void CustomIce::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  if (kernel_ == ice::Kernel::kPlain) {
    PlainDecrypt(in, out);
  } else {
    FastBlock(DecryptKeys(), rounds_, in, out);
  }
}

void CustomIce::RunKernel(const ice::kernels::RoundKeys& keys, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t count) const noexcept {
  // kPlain never comes here: its callers take the bases' plain loops instead. SetKernel admits
  // the AVX2 kernels only where they were built and the processor has AVX2.
#if ENKRIPSI_ICE_AVX2
  if (kernel_ == ice::Kernel::kAvx2) {
    return kernels::Avx2Blocks(keys.data(), rounds_, ice::g_sbox, in, out, count);
  }
  if (kernel_ == ice::Kernel::kMixed) {
    return kernels::MixedBlocks(keys.data(), rounds_, ice::g_sbox, in, out, count);
  }
#endif
  kernels::ScalarBlocks(keys.data(), rounds_, ice::g_sbox, in, out, count);
}

void CustomIce::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (kernel_ == ice::Kernel::kPlain) return BlockCipher64::EncryptBlocks(in, out, count);
  RunKernel(encrypt_keys_, in, out, count);
}

void CustomIce::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (kernel_ == ice::Kernel::kPlain) return BlockCipher64::DecryptBlocks(in, out, count);
  RunKernel(DecryptKeys(), in, out, count);
}

void CustomIce::EncryptCFB8bitBytes(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  if (kernel_ == ice::Kernel::kPlain) return BlockCipher64::EncryptCFB8bitBytes(in, out, size);
  kernels::Cfb8Chain(encrypt_keys_.data(), rounds_, ice::g_sbox, cv_, in, out, size);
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
