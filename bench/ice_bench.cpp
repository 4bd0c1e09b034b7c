// SPDX-License-Identifier: BSD-2-Clause
// ICE2 block transform, key schedule and S-box table build.
//
// The first build of the shared S-box table happens once per process, so BM_IceSBoxFirstBuild
// measures it in fresh processes (bench/fresh_process.h): the child times its very first
// ice::SBoxTable() call, page faults of the untouched table included.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "algorithms/ice/internal.h"
#include "bench/fresh_process.h"
#include "crypto/algorithms/ice/ice.h"

namespace enk {
namespace {

#if defined(__linux__)
constexpr const char* kFirstSBoxFd = "ENKRIPSI_BENCH_FIRST_SBOX";

// In the child: runs during static initialisation, before anything else can build the table.
const bool kFirstSBoxChild = bench::ReportFromFreshProcess(kFirstSBoxFd, [] {
  const auto start = std::chrono::steady_clock::now();
  const ice::SBoxes& table = ice::SBoxTable();
  const auto stop = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(table);
  return std::chrono::duration<double, std::nano>(stop - start).count();
});

void BM_IceSBoxFirstBuild(benchmark::State& state) {
  bench::RunInFreshProcesses(state, kFirstSBoxFd);
}
BENCHMARK(BM_IceSBoxFirstBuild)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
#endif

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Arg 0: the plain one-block transform of the definition; arg 1: the one-block transform that
// the fast kernels use (the same for all of them).
void SelectKernel(Ice2& cipher, benchmark::State& state) {
  const Kernel kernel = state.range(0) == 0 ? Kernel::kPlain : Kernel::kScalar;
  ice::SetKernel(cipher, kernel);
  state.SetLabel(KernelName(kernel));
}

// Independent blocks: the throughput of one block encryption (ns per block).
void BM_Ice2EncryptBlock(benchmark::State& state) {
  Ice2 ice;
  SelectKernel(ice, state);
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
BENCHMARK(BM_Ice2EncryptBlock)->Arg(0)->Arg(1);

// Each block is the ciphertext of the one before, as in the feedback modes: the latency of one
// block encryption.
void BM_Ice2EncryptBlockChained(benchmark::State& state) {
  Ice2 ice;
  SelectKernel(ice, state);
  ice.Init(kKey.data(), 128, nullptr);
  BlockCipher64::Block block = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  for (auto _ : state) {
    ice.EncryptBlock(block.data(), block.data());
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2EncryptBlockChained)->Arg(0)->Arg(1);

void BM_Ice2DecryptBlock(benchmark::State& state) {
  Ice2 ice;
  SelectKernel(ice, state);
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
BENCHMARK(BM_Ice2DecryptBlock)->Arg(0)->Arg(1);

// The schedule alone: 32 subkeys, word at a time, as SetupKey builds it in every Init.
void BM_Ice2SetupLevelKey(benchmark::State& state) {
  Ice2 ice;
  ice.Init(kKey.data(), 128, nullptr);
  std::array<std::uint8_t, 16> key = kKey;
  for (auto _ : state) {
    ice.SetupLevelKey(key.data(), 128, 2);
    benchmark::DoNotOptimize(ice.Schedule());
    key[0]++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2SetupLevelKey);

// The same schedule one key bit at a time, as the definition states it: the reference.
void BM_Ice2PlainKeySchedule(benchmark::State& state) {
  std::array<std::uint8_t, 16> key = kKey;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ice::PlainKeySchedule(key.data(), 128, 2));
    key[0]++;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ice2PlainKeySchedule);

// One call of a kernel's block function on n independent blocks (ns per block): where the GF(2^8)
// kernel's sets of 64 blocks start to beat the table kernels (it hands batches below 16 blocks
// to the mixed kernel, so there its line measures that).
void RunIceBlocks(benchmark::State& state, Kernel kernel) {
  Ice2 ice;
  ice::SetKernel(ice, kernel);
  ice.Init(kKey.data(), 128, nullptr);
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> blocks(8 * n, 0x5A);
  const ice::RoundKey* keys = ice::Internals::BatchEncryptKeys(ice);
  const ice::BlocksKernel run = ice::kKernels.Find(kernel)->blocks;
  for (auto _ : state) {
    run(keys, 32, ice::SBoxTable(), blocks.data(), blocks.data(), n);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_block"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

const bool kIceBlocksRegistered = [] {
  for (Kernel kernel : ice::kKernels.Available()) {
    if (kernel == Kernel::kPlain) continue;
    benchmark::RegisterBenchmark((std::string("BM_IceBlocks/") + KernelName(kernel)).c_str(),
                                 [kernel](benchmark::State& state) { RunIceBlocks(state, kernel); })
        ->Arg(4)
        ->Arg(8)
        ->Arg(12)
        ->Arg(16)
        ->Arg(24)
        ->Arg(32)
        ->Arg(64)
        ->Arg(128);
  }
  return true;
}();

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

// The table build (4096 seventh powers and permutations) repeated into a table of its own, warm:
// the fast build, then the entry-by-entry build of the definition.
void BM_IceSBoxBuildPlain(benchmark::State& state) {
  ice::SBoxes table{};
  for (auto _ : state) {
    ice::BuildSBoxesPlain(table);
    benchmark::DoNotOptimize(table);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IceSBoxBuildPlain)->Unit(benchmark::kMicrosecond);

void BM_IceSBoxBuild(benchmark::State& state) {
  ice::SBoxes table{};
  for (auto _ : state) {
    ice::BuildSBoxes(table);
    benchmark::DoNotOptimize(table);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IceSBoxBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace enk
