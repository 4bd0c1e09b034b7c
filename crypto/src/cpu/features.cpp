// SPDX-License-Identifier: BSD-2-Clause
#include "cpu/features.h"

#if ENKRIPSI_X86_AVX2
#include <cpuid.h>

#include <cstdint>
#endif

namespace enk::cpu {
namespace {

#if ENKRIPSI_X86_AVX2
// The processor's instruction bits alone do not say that the system saves the registers they
// use: XCR0 must have the SSE, AVX and the three AVX-512 state bits (mask registers, the upper
// halves of zmm0..15, zmm16..31) set, which only XGETBV tells, once CPUID said OSXSAVE.
bool GfniAvx512() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  constexpr unsigned kZmmState = 0x7u << 5 | 0x6u;  // opmask, ZMM_Hi256, Hi16_ZMM; SSE, AVX
  if ((lo & kZmmState) != kZmmState) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  const bool avx512 = (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (b & bit_AVX512VL) != 0;
  return avx512 && (c & bit_GFNI) != 0 && (b & bit_AVX2) != 0;
}

// GFNI and AVX2 with the SSE and AVX state saved by the system.
bool GfniAvx2() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0x6u) != 0x6u) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (c & bit_GFNI) != 0 && (b & bit_AVX2) != 0;
}
#endif

Features Ask() noexcept {
  Features f;
#if ENKRIPSI_X86_AVX2
  // May run before the runtime's own initialisation of the feature bits (from a constructor
  // of static storage), so it initialises them itself.
  __builtin_cpu_init();
  f.avx2 = __builtin_cpu_supports("avx2") != 0;
  f.bmi2 = __builtin_cpu_supports("bmi2") != 0;
  f.gfni_avx512 = GfniAvx512();
  f.gfni_avx2 = GfniAvx2();
#endif
  return f;
}

}  // namespace

const Features& Detected() noexcept {
  static const Features features = Ask();
  return features;
}

}  // namespace enk::cpu
