// SPDX-License-Identifier: BSD-2-Clause
// Throughput of the ten chaining-mode operations over ICE2 at 16 B, 1 KiB and 1 MiB, once per
// block kernel that this processor supports. "plain" is the project's one-block-at-a-time path
// (every block through the virtual EncryptBlock/DecryptBlock as the definition writes it), so
// each fast kernel's line reads as a ratio to the plain line above it. per_block is the time
// per block transform: per 8 bytes in the block modes, per byte in 8-bit CFB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/ice/internal.h"
#include "crypto/algorithms/ice/ice.h"

namespace {

using enk::BlockCipher;
using enk::Ice2;
using enk::Kernel;
using ModeOp = void (BlockCipher::*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

void RunMode(benchmark::State& state, ModeOp op, Kernel kernel, std::uint32_t bytes_per_block) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const std::uint8_t key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  Ice2 cipher;
  enk::ice::SetKernel(cipher, kernel);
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

// 8-bit CFB of a batch of 64 KiB in texts of n bytes each, every text from the IV. "one-text" is
// the base's path, one text after the other through the chain of the chosen kernel; the other
// lines run the texts side by side in the given number of lanes (0: the kernel's default).
// per_block is the time per byte.
void RunTexts(benchmark::State& state, Kernel kernel, std::uint32_t lanes, bool one_text) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::size_t count = std::max<std::size_t>(64, (std::size_t{64} << 10) / length);
  const std::uint8_t key[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  Ice2 cipher;
  enk::ice::SetKernel(cipher, kernel);
  enk::ice::SetCfb8Lanes(cipher, lanes);
  cipher.Init(key, 128, nullptr);
  std::vector<std::uint8_t> buffer(count * length, 0x5A);
  std::vector<enk::BlockCipher64::Cfb8Text> texts;
  for (std::size_t i = 0; i < count; ++i) {
    texts.push_back({buffer.data() + i * length, buffer.data() + i * length, length});
  }
  for (auto _ : state) {
    if (one_text) {
      cipher.BlockCipher64::EncryptCFB8bitTexts(texts);
    } else {
      cipher.EncryptCFB8bitTexts(texts);
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
  state.counters["per_block"] = benchmark::Counter(
      static_cast<double>(buffer.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Registered at start-up: the kernels to list depend on the processor.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark(
      "BM_EncryptCFB8bitTexts/one-text",
      [](benchmark::State& state) { RunTexts(state, enk::ice::kKernels.Best(), 0, true); })
      ->Arg(16)
      ->Arg(1024);
  for (Kernel kernel : enk::ice::kKernels.Available()) {
    if (kernel == Kernel::kPlain) continue;
    for (std::uint32_t lanes : {0, 1, 2, 4, 8, 16, 24, 32, 48, 64, 96, 128}) {
      const std::string name =
          std::string("BM_EncryptCFB8bitTexts/") + enk::KernelName(kernel) +
          "/lanes:" + (lanes == 0 ? std::string("default") : std::to_string(lanes));
      benchmark::RegisterBenchmark(
          name.c_str(),
          [kernel, lanes](benchmark::State& state) { RunTexts(state, kernel, lanes, false); })
          ->Arg(16)
          ->Arg(1024);
    }
  }
  for (const ModeBench& mode : kModes) {
    for (Kernel kernel : enk::ice::kKernels.Available()) {
      const std::string name = std::string("BM_") + mode.name + "/" + enk::KernelName(kernel);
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
