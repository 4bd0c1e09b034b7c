// The text cipher that the export, the tool and batch callers share, on texts of 16 bytes:
// one text at a time (Encrypt, as a line worker calls it) and a batch (EncryptMany, whose
// 8-bit CFB chains run side by side), both keyed once. Set beside BM_EnkripsiExport/16, which
// derives the key anew on every call, they read as the batch's gain over a call per text.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"

namespace enkripsi {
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

}  // namespace
}  // namespace enkripsi
