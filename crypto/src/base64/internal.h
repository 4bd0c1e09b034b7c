// SPDX-License-Identifier: BSD-2-Clause
// The base64 module's private declarations: its kernel table, the buffer forms by a chosen
// kernel, and the fast steps that the kernels share. The module's sources include it, and tests
// and benchmarks through the enkripsi_crypto_testing target; nothing else does.
#pragma once

#include <cstdint>

#include "cpu/features.h"
#include "cpu/kernel.h"

namespace enk::base64 {

// Steps over whole groups from the front of the input, stopping where the plain code must take
// over; each returns how much it consumed (bytes for the encoder, quads for the decoder) and
// writes exactly the output of that.
using EncodeSteps = std::int32_t (*)(const std::uint8_t* in, char* out, std::int32_t size) noexcept;
using DecodeSteps = std::int32_t (*)(const unsigned char* in, std::uint8_t* out,
                                     std::int32_t quads) noexcept;

// One way of running the codec. Every kernel leaves the tail, and any quad with a pad or a
// character outside the alphabet, to the plain code (RFC 4648 §4 one group or quad at a time).
struct Implementation {
  Kernel kernel;
  bool (*runs_here)() noexcept;
  EncodeSteps encode;  // null: the plain code does all
  DecodeSteps decode;  // null: the plain code does all
};

// Each defined beside its kernel: kPlain and kScalar in base64.cpp, kAvx2 in base64_avx2.cpp.
extern const Implementation kPlainImplementation;
extern const Implementation kScalarImplementation;
#if ENKRIPSI_X86_AVX2
extern const Implementation kAvx2Implementation;
#endif

// The module's kernels, from the reference to the preferred one: kPlain; kScalar (portable steps
// of four groups or quads, by tables that cover more than one character); kAvx2 (the decoder's
// steps of eight quads in vector registers before the portable ones; x86-64). The buffer forms
// without a kernel and the text forms use the best one this machine runs.
inline constexpr const Implementation* kImplementations[] = {
    &kPlainImplementation,
    &kScalarImplementation,
#if ENKRIPSI_X86_AVX2
    &kAvx2Implementation,
#endif
};
inline constexpr KernelTable<Implementation> kKernels{kImplementations};

// The buffer forms of crypto/base64.h by a chosen kernel (tests hold each against kPlain): -1,
// and nothing written, for a kernel that kKernels refuses (KernelTable::Find).
std::int32_t EncodeBuffer(const void* input, char* output, std::int32_t size,
                          Kernel kernel) noexcept;
std::int32_t DecodeBuffer(const char* input, void* output, std::int32_t size,
                          Kernel kernel) noexcept;

// kScalar's steps: four groups (12 bytes, 16 characters) at a time. The decoder stops at the
// first step that holds a character outside the alphabet (a pad included).
std::int32_t EncodeScalarSteps(const std::uint8_t* in, char* out, std::int32_t size) noexcept;
std::int32_t DecodeScalarSteps(const unsigned char* in, std::uint8_t* out,
                               std::int32_t quads) noexcept;

}  // namespace enk::base64
