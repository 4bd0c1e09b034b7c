// SPDX-License-Identifier: BSD-2-Clause
// SHA-512 throughput and the cost of one short digest (as InitFromText makes of a key text).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "algorithms/sha512/internal.h"
#include "crypto/algorithms/sha512/sha512.h"

namespace enk {
namespace {

void BM_Sha512Update(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0xa5);
  Sha512 hash;
  hash.Init();
  for (auto _ : state) {
    hash.Update(data.data(), static_cast<std::uint32_t>(data.size()));
    benchmark::DoNotOptimize(hash.State());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha512Update)->Arg(64)->Arg(8 << 10)->Arg(1 << 20);

void BM_Sha512ShortDigest(benchmark::State& state) {
  const std::array<std::uint8_t, 8> message = {'k', 'e', 'y', 't', 'e', 'x', 't', '8'};
  std::array<std::uint8_t, 64> digest{};
  Sha512 hash;
  for (auto _ : state) {
    hash.Init();
    hash.Update(message.data(), message.size());
    hash.Final(digest.data());
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(BM_Sha512ShortDigest);

// The compression alone, plain and as chosen for this processor, on 8 KiB: the ratio of the
// two is what the fast kernel buys.
template <bool kFast>
void BM_Sha512Compress(benchmark::State& state) {
  const std::vector<std::uint8_t> data(8 << 10, 0xa5);
  const std::size_t blocks = data.size() / Sha512::kBlockBytes;
  const sha512::Implementation& kernel =
      kFast ? sha512::kKernels.Default() : sha512::kPlainImplementation;
  sha512::State chaining{};
  for (auto _ : state) {
    kernel.compress(chaining, data.data(), blocks);
    benchmark::DoNotOptimize(chaining);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
  state.SetLabel(KernelName(kernel.kernel));
}
BENCHMARK(BM_Sha512Compress<false>)->Name("BM_Sha512CompressPlain/8192");
BENCHMARK(BM_Sha512Compress<true>)->Name("BM_Sha512CompressFast/8192");

}  // namespace
}  // namespace enk
