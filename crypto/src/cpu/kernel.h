// The kernel switch that every algorithm with fast paths offers (ICE, SHA-512, Base64): the same
// names for the ways of computing, the same question of what this machine runs, and the same
// rule for the default. Tests force each kernel in turn and hold it against kPlain; benchmarks
// set one to measure it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace enkripsi {

// Every kernel of an algorithm gives exactly the bytes of that algorithm's kPlain.
enum class Kernel : std::uint8_t {
  kPlain,   // one step at a time as the definition writes it: the reference
  kScalar,  // portable C++, arranged so that independent work overlaps
  kAvx2,    // x86-64 AVX2 (SHA-512: the schedule in vectors, BMI2 rounds; Base64: the decoder)
  kGather,  // ICE: eight blocks per AVX2 vector, the S-box reads by gathers
  kMixed,   // ICE: the S-box inputs in AVX2, the table reads by scalar loads beside them
};

// The kernel's name as benchmarks and test traces print it ("plain", "scalar", ...).
const char* KernelName(Kernel kernel) noexcept;

// The kernels of one algorithm, listed from the reference to the preferred one.
class KernelSet {
 public:
  static constexpr std::size_t kMaxKernels = 5;

  constexpr KernelSet(std::initializer_list<Kernel> kernels) noexcept {
    for (Kernel k : kernels) kernels_[count_++] = k;
  }

  // True if the kernel is one of the set and this build and processor can run it.
  bool Supported(Kernel kernel) const noexcept;
  // The last supported kernel of the list: what a new object (or a call without a kernel) uses.
  Kernel Best() const noexcept;
  // Every supported kernel, kPlain first: what a test runs each case on.
  std::vector<Kernel> Available() const;

 private:
  std::array<Kernel, kMaxKernels> kernels_{};
  std::size_t count_ = 0;
};

}  // namespace enkripsi
