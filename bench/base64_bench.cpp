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

// Each form is measured beside the plain one-group (one-quad) code it falls back on.
using Encoder = std::int32_t (*)(const void*, char*, std::int32_t) noexcept;
using Decoder = std::int32_t (*)(const char*, void*, std::int32_t) noexcept;

template <Encoder kEncode>
void BM_Base64EncodeWith(benchmark::State& state) {
  const auto bytes = RandomBytes();
  std::string text(enkripsi::Base64EncodedSize(kSize), '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(kEncode(bytes.data(), text.data(), kSize));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Base64EncodeWith<enkripsi::EncodeBase64Buffer>)->Name("BM_Base64Encode");
BENCHMARK(BM_Base64EncodeWith<enkripsi::EncodeBase64BufferPlain>)->Name("BM_Base64EncodePlain");

template <Decoder kDecode>
void BM_Base64DecodeWith(benchmark::State& state) {
  const auto bytes = RandomBytes();
  std::string text(enkripsi::Base64EncodedSize(kSize), '\0');
  enkripsi::EncodeBase64Buffer(bytes.data(), text.data(), kSize);
  std::vector<std::uint8_t> out(bytes.size() + 3);
  const auto n = static_cast<std::int32_t>(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(kDecode(text.data(), out.data(), n));
    benchmark::ClobberMemory();
  }
  // Counted in decoded bytes, as the encoder is counted in input bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Base64DecodeWith<enkripsi::DecodeBase64Buffer>)->Name("BM_Base64Decode");
BENCHMARK(BM_Base64DecodeWith<enkripsi::DecodeBase64BufferPlain>)->Name("BM_Base64DecodePlain");

}  // namespace
