// SPDX-License-Identifier: BSD-2-Clause
// The names of the ways an algorithm computes (its kernels) and the one table shape through which
// every algorithm with fast paths offers them. What a kernel does, and what it asks of the
// processor, is written beside that kernel in its algorithm's own folder; nothing here knows an
// algorithm.
//
// One rule for every algorithm: a kernel is offered only where the algorithm has it and this build
// and processor can run it. Asking for any other is an error, the same everywhere, because every
// way of choosing a kernel goes through KernelTable::Find, which gives no implementation for it:
// a setter answers false and keeps the kernel it had, a call by a kernel answers -1 and writes
// nothing. No other kernel is ever taken in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace enk {

// Every kernel of an algorithm gives exactly the bytes of that algorithm's kPlain.
enum class Kernel : std::uint8_t {
  kPlain,    // one step at a time as the definition writes it: the reference
  kScalar,   // portable C++, arranged so that independent work overlaps
  kAvx2,     // x86-64 vector code with AVX2
  kGather,   // x86-64 AVX2 vectors whose table reads are gathers
  kMixed,    // x86-64 AVX2 vectors beside scalar table reads
  kGfni,     // x86-64 GF(2^8) instructions on AVX-512 vectors, no tables
  kGfni256,  // the same on 256-bit AVX2 vectors, for processors without AVX-512
};

// The kernel's name as benchmarks and test traces print it ("plain", "scalar", ...).
const char* KernelName(Kernel kernel) noexcept;

// The capability check of a portable kernel.
inline bool RunsAnywhere() noexcept { return true; }

// An algorithm's kernels, each an Implementation of that algorithm's own (a struct with at least
// `Kernel kernel` and `bool (*runs_here)() noexcept`, then the kernel's functions), listed from
// the reference (kPlain, which runs anywhere) to the preferred one. Each algorithm has one table,
// of an Implementation type of its own.
template <class Implementation>
class KernelTable {
 public:
  template <std::size_t N>
  constexpr explicit KernelTable(const Implementation* const (&entries)[N]) noexcept
      : entries_(entries) {}

  // The entry of kernel if the table has it and it runs here; null otherwise (the one refusal).
  const Implementation* Find(Kernel kernel) const noexcept {
    for (const Implementation* entry : entries_) {
      if (entry->kernel == kernel) return entry->runs_here() ? entry : nullptr;
    }
    return nullptr;
  }
  bool Supported(Kernel kernel) const noexcept { return Find(kernel) != nullptr; }
  // Sets choice to the entry of kernel; false, and choice as it was, where Find refuses it.
  bool Choose(Kernel kernel, const Implementation*& choice) const noexcept {
    const Implementation* found = Find(kernel);
    if (found != nullptr) choice = found;
    return found != nullptr;
  }

  // The last entry of the list that runs here: what a new object and every call without a
  // kernel use. Chosen on the first call, then kept for the process.
  const Implementation& Default() const noexcept {
    static const Implementation& chosen = Pick();
    return chosen;
  }
  Kernel Best() const noexcept { return Default().kernel; }

  // Every kernel that runs here, kPlain first: what a test runs each case on.
  std::vector<Kernel> Available() const {
    std::vector<Kernel> available;
    for (const Implementation* entry : entries_) {
      if (entry->runs_here()) available.push_back(entry->kernel);
    }
    return available;
  }

 private:
  const Implementation& Pick() const noexcept {
    for (std::size_t i = entries_.size(); i > 1; --i) {
      if (entries_[i - 1]->runs_here()) return *entries_[i - 1];
    }
    return *entries_.front();
  }

  std::span<const Implementation* const> entries_;
};

}  // namespace enk
