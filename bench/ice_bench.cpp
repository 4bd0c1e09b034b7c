// ICE2 block transform, key schedule and S-box table build.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "crypto/algorithms/ice.h"

namespace enkripsi {
namespace {

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Independent blocks: the throughput of one block encryption (ns per block).
void BM_Ice2EncryptBlock(benchmark::State& state) {
  Ice2 ice;
  ice.Init(kKey.data(), 128, nullptr);
  BlockCipher64::Block in = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  BlockCipher64::Block out{};
  for (auto _ : state) {
    ice.EncryptBlock(in.data(), out.data());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2EncryptBlock);

// Each block is the ciphertext of the one before, as in the feedback modes: the latency of one
// block encryption.
void BM_Ice2EncryptBlockChained(benchmark::State& state) {
  Ice2 ice;
  ice.Init(kKey.data(), 128, nullptr);
  BlockCipher64::Block block = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  for (auto _ : state) {
    ice.EncryptBlock(block.data(), block.data());
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2EncryptBlockChained);

void BM_Ice2DecryptBlock(benchmark::State& state) {
  Ice2 ice;
  ice.Init(kKey.data(), 128, nullptr);
  BlockCipher64::Block in = {0xF9, 0x48, 0x40, 0xD8, 0x69, 0x72, 0xF2, 0x1C};
  BlockCipher64::Block out{};
  for (auto _ : state) {
    ice.DecryptBlock(in.data(), out.data());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2DecryptBlock);

// Init with a 128-bit key: the base checks, the 32-subkey schedule and the IV (one block).
void BM_Ice2KeySchedule(benchmark::State& state) {
  Ice2 ice;
  std::array<std::uint8_t, 16> key = kKey;
  for (auto _ : state) {
    ice.Init(key.data(), 128, nullptr);
    benchmark::DoNotOptimize(ice.Schedule());
    key[0]++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2KeySchedule);

// The one-time table build (4096 seventh powers and permutations), into a table of its own.
void BM_IceSBoxBuild(benchmark::State& state) {
  ice::SBoxTableType table{};
  for (auto _ : state) {
    ice::BuildSBoxes(table);
    benchmark::DoNotOptimize(table);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IceSBoxBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace enkripsi
