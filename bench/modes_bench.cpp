// Throughput of the ten chaining-mode operations over ICE2 at 16 B, 1 KiB and 1 MiB, once per
// block kernel that this processor supports. "plain" is the project's one-block-at-a-time path
// (every block through the virtual EncryptBlock/DecryptBlock as the definition writes it), so
// each fast kernel's line reads as a ratio to the plain line above it. per_block is the time
// per block transform: per 8 bytes in the block modes, per byte in 8-bit CFB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/algorithms/ice/ice.h"

namespace {

using enkripsi::BlockCipher;
using enkripsi::Ice2;
using enkripsi::Kernel;
using ModeOp = void (BlockCipher::*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

void RunMode(benchmark::State& state, ModeOp op, Kernel kernel, std::uint32_t bytes_per_block) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const std::uint8_t key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  Ice2 cipher;
  cipher.SetKernel(kernel);
  cipher.Init(key, 128, nullptr);
  std::vector<std::uint8_t> buffer(size, 0x5A);
  for (auto _ : state) {
    (cipher.*op)(buffer.data(), buffer.data(), size);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  const double blocks = static_cast<double>((size + bytes_per_block - 1) / bytes_per_block);
  state.counters["per_block"] = benchmark::Counter(
      blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct ModeBench {
  const char* name;
  ModeOp op;
  std::uint32_t bytes_per_block;
};

const ModeBench kModes[] = {
    {"EncryptCBC", &BlockCipher::EncryptCBC, 8},
    {"DecryptCBC", &BlockCipher::DecryptCBC, 8},
    {"EncryptCFB8bit", &BlockCipher::EncryptCFB8bit, 1},
    {"DecryptCFB8bit", &BlockCipher::DecryptCFB8bit, 1},
    {"EncryptCFBblock", &BlockCipher::EncryptCFBblock, 8},
    {"DecryptCFBblock", &BlockCipher::DecryptCFBblock, 8},
    {"EncryptOFB", &BlockCipher::EncryptOFB, 8},
    {"DecryptOFB", &BlockCipher::DecryptOFB, 8},
    {"EncryptCTR", &BlockCipher::EncryptCTR, 8},
    {"DecryptCTR", &BlockCipher::DecryptCTR, 8},
};

// Registered at start-up: the kernels to list depend on the processor.
const bool kRegistered = [] {
  for (const ModeBench& mode : kModes) {
    for (Kernel kernel : enkripsi::ice::kKernels.Available()) {
      const std::string name = std::string("BM_") + mode.name + "/" + enkripsi::KernelName(kernel);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [mode, kernel](benchmark::State& state) {
                                     RunMode(state, mode.op, kernel, mode.bytes_per_block);
                                   })
          ->Arg(16)
          ->Arg(1024)
          ->Arg(1 << 20);
    }
  }
  return true;
}();

}  // namespace
