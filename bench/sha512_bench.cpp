// SHA-512 throughput and the cost of one short digest (as InitFromText makes of a key text).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "crypto/algorithms/sha512.h"

namespace enkripsi {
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

}  // namespace
}  // namespace enkripsi
