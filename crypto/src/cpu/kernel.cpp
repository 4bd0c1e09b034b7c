#include "crypto/cpu/kernel.h"

#include "crypto/cpu/features.h"

namespace enkripsi {
namespace {

// What the processor must offer for the kernel; the portable ones need nothing.
bool ProcessorRuns(Kernel kernel) noexcept {
  const cpu::Features& cpu = cpu::Detected();
  switch (kernel) {
    case Kernel::kPlain:
    case Kernel::kScalar:
      return true;
    case Kernel::kGather:
    case Kernel::kMixed:
      return cpu.avx2;
    case Kernel::kAvx2:
      // SHA-512's rounds use BMI2 beside AVX2; every processor with AVX2 so far has it too.
      return cpu.avx2 && cpu.bmi2;
  }
  return false;
}

}  // namespace

const char* KernelName(Kernel kernel) noexcept {
  switch (kernel) {
    case Kernel::kPlain:
      return "plain";
    case Kernel::kScalar:
      return "scalar";
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kGather:
      return "gather";
    case Kernel::kMixed:
      return "mixed";
  }
  return "?";
}

bool KernelSet::Supported(Kernel kernel) const noexcept {
  for (std::size_t i = 0; i < count_; ++i) {
    if (kernels_[i] == kernel) return ProcessorRuns(kernel);
  }
  return false;
}

Kernel KernelSet::Best() const noexcept {
  for (std::size_t i = count_; i > 0; --i) {
    if (ProcessorRuns(kernels_[i - 1])) return kernels_[i - 1];
  }
  return Kernel::kPlain;
}

std::vector<Kernel> KernelSet::Available() const {
  std::vector<Kernel> available;
  for (std::size_t i = 0; i < count_; ++i) {
    if (ProcessorRuns(kernels_[i])) available.push_back(kernels_[i]);
  }
  return available;
}

}  // namespace enkripsi
