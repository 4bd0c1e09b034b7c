// Base64 encoding and decoding at 1 MiB, through the buffer forms (no allocation in the loop).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "crypto/base64.h"

namespace {

constexpr std::int32_t kSize = 1 << 20;

std::vector<std::uint8_t> RandomBytes() {
  std::vector<std::uint8_t> v(kSize);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

void BM_Base64Encode(benchmark::State& state) {
  const auto bytes = RandomBytes();
  std::string text(enkripsi::Base64EncodedSize(kSize), '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(enkripsi::EncodeBase64Buffer(bytes.data(), text.data(), kSize));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Base64Encode);

void BM_Base64Decode(benchmark::State& state) {
  const auto bytes = RandomBytes();
  std::string text(enkripsi::Base64EncodedSize(kSize), '\0');
  enkripsi::EncodeBase64Buffer(bytes.data(), text.data(), kSize);
  std::vector<std::uint8_t> out(bytes.size() + 3);
  const auto n = static_cast<std::int32_t>(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(enkripsi::DecodeBase64Buffer(text.data(), out.data(), n));
    benchmark::ClobberMemory();
  }
  // Counted in decoded bytes, as the encoder is counted in input bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Base64Decode);

}  // namespace
