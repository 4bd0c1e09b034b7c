// SPDX-License-Identifier: BSD-2-Clause
// The text cipher that the export, the tool and batch callers share, on texts of 16 bytes:
// one text at a time (Encrypt, as a line worker calls it) and a batch (EncryptMany, whose
// 8-bit CFB chains run side by side), both keyed once. Set beside BM_EnkripsiExport/16, which
// derives the key anew on every call, they read as the batch's gain over a call per text.
//
// BM_TextCipherEncryptManyThreads runs the batch on one thread and on one thread per core, each
// thread with a cipher and texts of its own and nothing shared, no input and no output: what
// the machine gives the tool's work when every core runs it. Its two rates divided are the
// ceiling of the tool's all-core ratio, which its pipeline can approach but not pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"

namespace enk {
namespace {

constexpr std::size_t kTexts = 4096;

template <bool kMany>
void BM_TextCipherEncrypt(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> texts(kTexts);
  for (std::size_t i = 0; i < kTexts; ++i) {
    for (std::size_t j = 0; j < length; ++j) texts[i] += static_cast<char>('A' + (i * 7 + j) % 26);
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<std::string> results(kTexts, std::string(Base64EncodedSize(length), '\0'));
  std::vector<char*> outs;
  for (std::string& r : results) outs.push_back(r.data());
  TextCipher cipher("Kunci-8!");
  for (auto _ : state) {
    if constexpr (kMany) {
      cipher.EncryptMany(views, outs);
    } else {
      for (std::size_t i = 0; i < kTexts; ++i) cipher.Encrypt(views[i], outs[i]);
    }
    benchmark::DoNotOptimize(outs.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTexts));
  state.counters["per_text"] = benchmark::Counter(
      static_cast<double>(kTexts),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TextCipherEncrypt<false>)->Name("BM_TextCipherEncrypt/one-text")->Arg(16);
BENCHMARK(BM_TextCipherEncrypt<true>)->Name("BM_TextCipherEncryptMany")->Arg(16);

// The tool's piece of work: the lines of 16 KiB of input, n bytes and an LF each, in one buffer,
// into one buffer of their Base64 texts, each followed by an LF, in one batch.
void BM_TextCipherEncryptManyThreads(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::size_t count = (std::size_t{16} << 10) / (length + 1);
  const std::size_t encoded = Base64EncodedSize(length);
  std::string input(count * (length + 1), '\n');
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < count; ++i) {
    char* line = input.data() + i * (length + 1);
    for (std::size_t j = 0; j < length; ++j) line[j] = static_cast<char>('A' + (i * 7 + j) % 26);
    lines.emplace_back(line, length);
  }
  std::string output(count * (encoded + 1), '\n');
  std::vector<char*> outs;
  for (std::size_t i = 0; i < count; ++i) outs.push_back(output.data() + i * (encoded + 1));
  TextCipher cipher("Kunci-8!");
  for (auto _ : state) {
    cipher.EncryptMany(lines, outs);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_TextCipherEncryptManyThreads)
    ->Arg(16)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

}  // namespace
}  // namespace enk
