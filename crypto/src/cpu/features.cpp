// SPDX-License-Identifier: BSD-2-Clause
#include "cpu/features.h"

namespace enk::cpu {
namespace {

Features Ask() noexcept {
  Features f;
#if ENKRIPSI_X86_AVX2
  // May run before the runtime's own initialisation of the feature bits (from a constructor
  // of static storage), so it initialises them itself.
  __builtin_cpu_init();
  f.avx2 = __builtin_cpu_supports("avx2") != 0;
  f.bmi2 = __builtin_cpu_supports("bmi2") != 0;
#endif
  return f;
}

}  // namespace

const Features& Detected() noexcept {
  static const Features features = Ask();
  return features;
}

}  // namespace enk::cpu
