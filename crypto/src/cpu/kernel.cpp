// SPDX-License-Identifier: BSD-2-Clause
#include "cpu/kernel.h"

namespace enk {

// Maps each kernel to a fixed string literal; the switch has no default, and a value outside the
// enumerators gets "?" rather than a null pointer.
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
    case Kernel::kGfni:
      return "gfni";
    case Kernel::kGfni256:
      return "gfni256";
  }
  return "?";
}

}  // namespace enk
