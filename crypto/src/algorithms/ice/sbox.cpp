// SPDX-License-Identifier: BSD-2-Clause
// The S-box table of the published ICE definition: its constant tables, the arithmetic in
// GF(2^8) and the bit permutation, the two ways of building it, and the one table that every
// ICE object shares.
#include <array>
#include <atomic>
#include <bit>
#include <mutex>

#include "algorithms/ice/definition.h"
#include "algorithms/ice/internal.h"

namespace enk {

namespace ice {
namespace {

// The smallest element whose powers run through all 255 non-zero elements of GF(2^8) modulo m
// (one exists, since every modulus is irreducible), found at compile time. Its powers give
// every seventh power at one table read each.
constexpr std::uint32_t Generator(std::uint32_t modulus) noexcept {
  for (std::uint32_t g = 2; g < 256; ++g) {
    std::uint32_t x = g, order = 1;
    while (x != 1) {
      x = GfMultiplyModulo(x, g, modulus);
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
  std::array<std::uint32_t, 32> masks{};
  for (int j = 0; j < 32; ++j) masks[j] = std::uint32_t{1} << kPBoxDestination[j];
  return masks;
}();

// The shared table: zero until built, then only read. Constant-initialised, so it exists before
// any constructor of another translation unit can run.
SBoxes g_sbox{};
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

}  // namespace

std::uint8_t GfMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) noexcept {
  return static_cast<std::uint8_t>(GfMultiplyModulo(a, b, modulus));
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
  for (int k = 1; k < 8; ++k) image[k] = GfMultiplyModulo(image[k - 1], 2, modulus);
  table[0] = 0;
  for (std::uint32_t y = 1; y < 256; ++y) {
    table[y] = static_cast<std::uint8_t>(table[y & (y - 1)] ^ image[std::countr_zero(y)]);
  }
}

}  // namespace

void BuildSBoxes(SBoxes& table) noexcept {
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
      const std::uint32_t g2 = GfMultiplyModulo(g, g, modulus);
      std::uint8_t times_g4[256];
      MultiplicationTable(GfMultiplyModulo(g2, g2, modulus), modulus, times_g4);
      std::uint8_t power[256];  // 255 powers, and room for the last run's unused step
      std::uint8_t run[4] = {1, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g2),
                             static_cast<std::uint8_t>(GfMultiplyModulo(g2, g, modulus))};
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

void BuildSBoxesPlain(SBoxes& table) noexcept {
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

const SBoxes& SBoxTable() {
  std::call_once(g_sbox_once, BuildSharedTable);
  return g_sbox;
}

bool SBoxesReady() noexcept { return g_sbox_ready.load(std::memory_order_acquire); }

int SBoxBuildCount() noexcept { return g_sbox_builds.load(std::memory_order_relaxed); }

}  // namespace ice

}  // namespace enk
