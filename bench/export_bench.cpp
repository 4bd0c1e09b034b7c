// SPDX-License-Identifier: BSD-2-Clause
// The enkripsi export as a host calls it, from the shared library itself (dlopen of the built
// libenkripsi.so), and the allocations of the paths that must make none.
//
// BM_EnkripsiExport/<n>: one call on an n-byte text in steady state. Every call hashes KeyText,
// runs the key schedule and makes the IV; allocs is the number of allocations per call.
// BM_EnkripsiExportFirstCall: the first call in a new process (S-box table, kernel choice and
// KeyText lookup included), in fresh processes (bench/fresh_process.h): the child loads the
// library and times its very first call.
// BM_Allocations/<path>: allocations per operation of the mode, block and hash paths (0 wanted).
//
// Allocations are counted by this program's own malloc, calloc and realloc, which count and then
// hand over to the C library's allocator; operator new reaches them through malloc. Under a
// sanitizer, which brings its own allocator, nothing is counted and allocs reads -1.
#if defined(__linux__)

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "algorithms/ice/internal.h"
#include "bench/fresh_process.h"
#include "bench/host_input.h"
#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ENKRIPSI_BENCH_NO_COUNTING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ENKRIPSI_BENCH_NO_COUNTING 1
#endif
#endif

namespace {

thread_local std::uint64_t t_allocations = 0;

}  // namespace

#if !defined(ENKRIPSI_BENCH_NO_COUNTING)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size) {
  ++t_allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  ++t_allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  ++t_allocations;
  return __libc_realloc(p, size);
}
}
#endif

namespace enk {
namespace {

constexpr const char* kFirstCallFd = "ENKRIPSI_BENCH_FIRST_CALL";
// An 8-character key text, as deployments use; set for this process and its children.
constexpr const char* kKeyText = "Kunci-8!";

using bench::EnkripsiFunction;
using bench::HostInput;
using bench::LoadExport;

double AllocationsPer(std::uint64_t allocations, std::int64_t operations) {
#if defined(ENKRIPSI_BENCH_NO_COUNTING)
  (void)allocations, (void)operations;
  return -1;
#else
  return static_cast<double>(allocations) / static_cast<double>(operations);
#endif
}

// In the child: runs during static initialisation, before anything else can call the export.
const bool kFirstCallChild = [] {
  setenv("ENKRIPSI_KEY_TEXT", kKeyText, 1);
  return bench::ReportFromFreshProcess(kFirstCallFd, [] {
    const EnkripsiFunction enkripsi = LoadExport();
    if (enkripsi == nullptr) return -1.0;
    HostInput input = HostInput::Printable(16);
    char* output = nullptr;
    const auto start = std::chrono::steady_clock::now();
    enkripsi(&output, input.Chars());
    const auto stop = std::chrono::steady_clock::now();
    if (output == nullptr) return -1.0;
    return std::chrono::duration<double, std::nano>(stop - start).count();
  });
}();

void BM_EnkripsiExportFirstCall(benchmark::State& state) {
  bench::RunInFreshProcesses(state, kFirstCallFd);
}
BENCHMARK(BM_EnkripsiExportFirstCall)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_EnkripsiExport(benchmark::State& state) {
  const EnkripsiFunction enkripsi = LoadExport();
  if (enkripsi == nullptr) {
    state.SkipWithError(dlerror());
    return;
  }
  HostInput input = HostInput::Printable(static_cast<std::size_t>(state.range(0)));
  // The host's variable: each call releases the text the call before stored there.
  char* output = nullptr;
  enkripsi(&output, input.Chars());
  const std::uint64_t allocations_before = t_allocations;
  for (auto _ : state) {
    enkripsi(&output, input.Chars());
    benchmark::DoNotOptimize(output);
  }
  state.counters["allocs"] = AllocationsPer(t_allocations - allocations_before, state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnkripsiExport)->Arg(16)->Arg(1024)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

// ---- Paths that allocate nothing ----

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

using ModeOp = void (BlockCipher::*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

struct AllocationPath {
  const char* name;
  std::function<void()> (*make)(Ice2& cipher, std::vector<std::uint8_t>& buffer);
};

template <ModeOp kOp>
std::function<void()> ModePath(Ice2& cipher, std::vector<std::uint8_t>& buffer) {
  return [&cipher, &buffer] {
    (cipher.*kOp)(buffer.data(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  };
}

const AllocationPath kPaths[] = {
    {"EncryptCBC", &ModePath<&BlockCipher::EncryptCBC>},
    {"DecryptCBC", &ModePath<&BlockCipher::DecryptCBC>},
    {"EncryptCFB8bit", &ModePath<&BlockCipher::EncryptCFB8bit>},
    {"DecryptCFB8bit", &ModePath<&BlockCipher::DecryptCFB8bit>},
    {"EncryptCFBblock", &ModePath<&BlockCipher::EncryptCFBblock>},
    {"DecryptCFBblock", &ModePath<&BlockCipher::DecryptCFBblock>},
    {"EncryptOFB", &ModePath<&BlockCipher::EncryptOFB>},
    {"DecryptOFB", &ModePath<&BlockCipher::DecryptOFB>},
    {"EncryptCTR", &ModePath<&BlockCipher::EncryptCTR>},
    {"DecryptCTR", &ModePath<&BlockCipher::DecryptCTR>},
    {"EncryptBlock",
     [](Ice2& cipher, std::vector<std::uint8_t>& buffer) -> std::function<void()> {
       return [&] { cipher.EncryptBlock(buffer.data(), buffer.data()); };
     }},
    {"DecryptBlock",
     [](Ice2& cipher, std::vector<std::uint8_t>& buffer) -> std::function<void()> {
       return [&] { cipher.DecryptBlock(buffer.data(), buffer.data()); };
     }},
    {"KeySchedule",
     [](Ice2& cipher, std::vector<std::uint8_t>&) -> std::function<void()> {
       return [&] { cipher.Init(kKey.data(), 128, nullptr); };
     }},
    {"Sha512",
     [](Ice2&, std::vector<std::uint8_t>& buffer) -> std::function<void()> {
       return [&] {
         Sha512 hash;
         std::array<std::uint8_t, 64> digest;
         hash.Init();
         hash.Update(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
         hash.Final(digest.data());
         benchmark::DoNotOptimize(digest);
       };
     }},
};

// Every supported kernel runs each path on 1000 bytes (whole blocks and a tail).
void RunAllocationPath(benchmark::State& state, const AllocationPath& path) {
  const std::vector<Kernel> kernels = ice::kKernels.Available();
  std::vector<Ice2> ciphers(kernels.size());
  std::vector<std::uint8_t> buffer(1000, 0x5A);
  std::vector<std::function<void()>> operations;
  for (std::size_t i = 0; i < kernels.size(); ++i) {
    ice::SetKernel(ciphers[i], kernels[i]);
    ciphers[i].Init(kKey.data(), 128, nullptr);
    operations.push_back(path.make(ciphers[i], buffer));
    operations.back()();  // one-time work (decryption keys on first use) out of the count
  }
  const std::uint64_t allocations_before = t_allocations;
  for (auto _ : state) {
    for (const auto& operation : operations) operation();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["allocs"] =
      AllocationsPer(t_allocations - allocations_before,
                     state.iterations() * static_cast<std::int64_t>(operations.size()));
}

const bool kAllocationPathsRegistered = [] {
  for (const AllocationPath& path : kPaths) {
    benchmark::RegisterBenchmark(
        (std::string("BM_Allocations/") + path.name).c_str(),
        [&path](benchmark::State& state) { RunAllocationPath(state, path); });
  }
  return true;
}();

}  // namespace
}  // namespace enk

#endif  // __linux__
