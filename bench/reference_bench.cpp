// SPDX-License-Identifier: BSD-2-Clause
// The plain C ICE2 of bench/ice2_reference.c, which shares nothing with the library: the
// yardstick of the library's ICE figures. Each benchmark first checks the reference against the
// published known answer and against the library, so a ratio never compares unequal work.
//
// BM_ReferenceIce2CFB8bit/<n>: 8-bit CFB encryption of n bytes (per_block: per byte).
// BM_ReferenceIce2CTR/<n>: CTR over n bytes, the independent-block work (per_block: per block).
// BM_ReferenceIce2KeySchedule: the schedule of a 128-bit key.
// BM_ReferenceIce2Call/16: what the cipher does in one export call of 16 bytes: the schedule,
// the IV block and 16 bytes of 8-bit CFB (without the hash and Base64 the export adds).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ice2_reference.h"
#include "crypto/algorithms/ice/ice.h"

namespace {

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Null when the reference gives the published ICE2 answer and the library's bytes, else why not.
const char* ReferenceProblem() {
  static const char* const problem = []() -> const char* {
    ice2_reference_build_sboxes();
    Ice2ReferenceKey key;
    ice2_reference_set_key(&key, kKey.data());
    const std::uint8_t plain[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    const std::uint8_t want[8] = {0xF9, 0x48, 0x40, 0xD8, 0x69, 0x72, 0xF2, 0x1C};
    std::uint8_t got[8];
    ice2_reference_encrypt(&key, plain, got);
    if (std::memcmp(got, want, 8) != 0) return "the reference misses the ICE2 known answer";
    std::vector<std::uint8_t> text(1000), ours(text.size()), theirs(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 31);
    enk::Ice2 cipher;
    cipher.Init(kKey.data(), 128, nullptr);
    cipher.EncryptCFB8bit(text.data(), ours.data(), static_cast<std::uint32_t>(text.size()));
    std::uint8_t iv[8] = {};
    ice2_reference_encrypt(&key, iv, iv);
    ice2_reference_encrypt_cfb8(&key, iv, text.data(), theirs.data(), text.size());
    return ours == theirs ? nullptr : "the reference and the library differ in 8-bit CFB";
  }();
  return problem;
}

void PerBlock(benchmark::State& state, double blocks) {
  state.counters["per_block"] = benchmark::Counter(
      blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReferenceIce2CFB8bit(benchmark::State& state) {
  if (const char* problem = ReferenceProblem()) return state.SkipWithError(problem);
  Ice2ReferenceKey key;
  ice2_reference_set_key(&key, kKey.data());
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buffer(size, 0x5A);
  std::uint8_t iv[8] = {};
  for (auto _ : state) {
    ice2_reference_encrypt_cfb8(&key, iv, buffer.data(), buffer.data(), size);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  PerBlock(state, static_cast<double>(size));
}
BENCHMARK(BM_ReferenceIce2CFB8bit)->Arg(64 << 10);

void BM_ReferenceIce2CTR(benchmark::State& state) {
  if (const char* problem = ReferenceProblem()) return state.SkipWithError(problem);
  Ice2ReferenceKey key;
  ice2_reference_set_key(&key, kKey.data());
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buffer(size, 0x5A);
  std::uint64_t counter = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < size; at += 8, ++counter) {
      std::uint8_t block[8];
      for (int b = 0; b < 8; ++b) block[b] = static_cast<std::uint8_t>(counter >> (56 - 8 * b));
      ice2_reference_encrypt(&key, block, block);
      for (int b = 0; b < 8; ++b) buffer[at + b] ^= block[b];
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  PerBlock(state, static_cast<double>(size / 8));
}
BENCHMARK(BM_ReferenceIce2CTR)->Arg(1 << 20);

void BM_ReferenceIce2KeySchedule(benchmark::State& state) {
  if (const char* problem = ReferenceProblem()) return state.SkipWithError(problem);
  std::array<std::uint8_t, 16> bytes = kKey;
  Ice2ReferenceKey key;
  for (auto _ : state) {
    ice2_reference_set_key(&key, bytes.data());
    benchmark::DoNotOptimize(key);
    bytes[0]++;
  }
}
BENCHMARK(BM_ReferenceIce2KeySchedule);

void BM_ReferenceIce2Call(benchmark::State& state) {
  if (const char* problem = ReferenceProblem()) return state.SkipWithError(problem);
  std::array<std::uint8_t, 16> bytes = kKey;
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> text(size, 'A'), out(size);
  Ice2ReferenceKey key;
  for (auto _ : state) {
    ice2_reference_set_key(&key, bytes.data());
    std::uint8_t iv[8] = {};
    ice2_reference_encrypt(&key, iv, iv);
    ice2_reference_encrypt_cfb8(&key, iv, text.data(), out.data(), size);
    benchmark::DoNotOptimize(out.data());
    bytes[0]++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceIce2Call)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
