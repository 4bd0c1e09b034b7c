// SPDX-License-Identifier: BSD-2-Clause
// Base64 encoding and decoding at 1 MiB, through the buffer forms (no allocation in the loop).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base64/internal.h"
#include "crypto/base64.h"

namespace {

constexpr std::int32_t kSize = 1 << 20;

std::vector<std::uint8_t> RandomBytes() {
  std::vector<std::uint8_t> v(kSize);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// The best kernel is measured beside the plain one-group (one-quad) code it falls back on.
template <bool kPlain>
void BM_Base64EncodeWith(benchmark::State& state) {
  const enk::Kernel kernel = kPlain ? enk::Kernel::kPlain : enk::base64::kKernels.Best();
  const auto bytes = RandomBytes();
  std::string text(enk::Base64EncodedSize(kSize), '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(enk::base64::EncodeBuffer(bytes.data(), text.data(), kSize, kernel));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Base64EncodeWith<false>)->Name("BM_Base64Encode");
BENCHMARK(BM_Base64EncodeWith<true>)->Name("BM_Base64EncodePlain");

template <bool kPlain>
void BM_Base64DecodeWith(benchmark::State& state) {
  const enk::Kernel kernel = kPlain ? enk::Kernel::kPlain : enk::base64::kKernels.Best();
  const auto bytes = RandomBytes();
  std::string text(enk::Base64EncodedSize(kSize), '\0');
  enk::EncodeBase64Buffer(bytes.data(), text.data(), kSize);
  std::vector<std::uint8_t> out(bytes.size() + 3);
  const auto n = static_cast<std::int32_t>(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(enk::base64::DecodeBuffer(text.data(), out.data(), n, kernel));
    benchmark::ClobberMemory();
  }
  // Counted in decoded bytes, as the encoder is counted in input bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Base64DecodeWith<false>)->Name("BM_Base64Decode");
BENCHMARK(BM_Base64DecodeWith<true>)->Name("BM_Base64DecodePlain");

}  // namespace
