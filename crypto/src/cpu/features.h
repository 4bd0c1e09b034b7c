// SPDX-License-Identifier: BSD-2-Clause
// What the processor offers the fast kernels, asked once per process, and what this build may
// use at all: the one place that knows either. Kernels ask here; nothing else asks the CPU.
#pragma once

// AVX2 kernels are built for x86-64 with GCC or Clang only, and never for Windows: its 64-bit
// ABI does not keep the stack 32-byte aligned for the AVX values a kernel spills, which holds
// for every AVX2 kernel, whatever algorithm it serves, and for the GF(2^8) kernels' wider
// vectors too. (The 32-bit DLL has none either: the kernels are x86-64 code.) Where
// ENKRIPSI_X86_AVX2 is 0, the AVX2 and GF(2^8) kernel files compile to nothing and only the
// portable kernels are offered.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define ENKRIPSI_X86_AVX2 1
#else
#define ENKRIPSI_X86_AVX2 0
#endif

// Marks one function as code for an instruction set beyond the build's baseline. Every function
// of an AVX2 kernel carries it (helpers included, so that they inline into each other); the
// kernel runs only after the feature bits below said yes. No file is compiled with -mavx2, so
// nothing outside such a function can pick up an instruction the processor may lack.
#if ENKRIPSI_X86_AVX2
#define ENKRIPSI_ISA_AVX2 __attribute__((target("avx2")))
#define ENKRIPSI_ISA_AVX2_BMI2 __attribute__((target("avx2,bmi,bmi2")))
// The GF(2^8) kernels' functions: GFNI on 512-bit vectors with byte masks, and on 256-bit
// vectors with AVX2 alone.
#define ENKRIPSI_ISA_GFNI_AVX512 __attribute__((target("gfni,avx2,avx512f,avx512bw,avx512vl")))
#define ENKRIPSI_ISA_GFNI_AVX2 __attribute__((target("gfni,avx2")))
#endif

namespace enk::cpu {

// The instruction-set extensions some kernel uses; false wherever this build has no kernel
// for them (see ENKRIPSI_X86_AVX2), so a caller needs no condition of its own.
struct Features {
  bool avx2 = false;
  bool bmi2 = false;
  // GFNI with AVX-512 F, BW and VL, and an operating system that saves the 512-bit registers
  // and the mask registers on a context switch: all that the GF(2^8) kernel needs.
  bool gfni_avx512 = false;
  // GFNI with AVX2 (its 256-bit forms), the system saving the AVX registers: the GF(2^8)
  // kernel's 256-bit form.
  bool gfni_avx2 = false;
};

// Asked of the processor on the first call, then kept for the process.
const Features& Detected() noexcept;

}  // namespace enk::cpu
