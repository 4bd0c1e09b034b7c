// Throughput of the ten chaining-mode operations over ICE2 at 16 B, 1 KiB and 1 MiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "crypto/algorithms/ice.h"

namespace {

using enkripsi::BlockCipher;
using enkripsi::Ice2;
using ModeOp = void (BlockCipher::*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

void RunMode(benchmark::State& state, ModeOp op) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const std::uint8_t key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  Ice2 cipher;
  cipher.Init(key, 128, nullptr);
  std::vector<std::uint8_t> buffer(size, 0x5A);
  for (auto _ : state) {
    (cipher.*op)(buffer.data(), buffer.data(), size);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

#define ENKRIPSI_MODE_BENCH(op)                                                  \
  void BM_##op(benchmark::State& state) { RunMode(state, &BlockCipher::op); } \
  BENCHMARK(BM_##op)->Arg(16)->Arg(1024)->Arg(1 << 20)

ENKRIPSI_MODE_BENCH(EncryptCBC);
ENKRIPSI_MODE_BENCH(DecryptCBC);
ENKRIPSI_MODE_BENCH(EncryptCFB8bit);
ENKRIPSI_MODE_BENCH(DecryptCFB8bit);
ENKRIPSI_MODE_BENCH(EncryptCFBblock);
ENKRIPSI_MODE_BENCH(DecryptCFBblock);
ENKRIPSI_MODE_BENCH(EncryptOFB);
ENKRIPSI_MODE_BENCH(DecryptOFB);
ENKRIPSI_MODE_BENCH(EncryptCTR);
ENKRIPSI_MODE_BENCH(DecryptCTR);

}  // namespace
