// SPDX-License-Identifier: BSD-2-Clause
// The kernels' one optimisation barrier.
#pragma once

namespace enk {

// Returns v (an integer or a pointer) unchanged, at no cost in instructions, but the compiler
// no longer sees how it was made or where it points. A kernel uses it where the compiler's own
// choice measured slower: to keep a chain of XORs or sums grouped as written instead of
// regrouped, or to make the rounds load a schedule word from memory instead of moving it from
// the vector register that computed it.
template <class T>
inline T Opaque(T v) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(v));
#endif
  return v;
}

}  // namespace enk
