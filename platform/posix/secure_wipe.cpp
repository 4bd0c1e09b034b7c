// SPDX-License-Identifier: BSD-2-Clause
// SecureWipe on POSIX systems: SecureFill with zeros, in this binary. The C library's
// explicit_bzero would be a call into another module, bound on its first use: the dynamic
// linker's resolver then saves the vector registers on the stack, below any frame that
// WipeStackBelow clears, right after a kernel has left key-derived words in them.
#include "platform/secure_wipe.h"

namespace enk {

void SecureWipe(void* p, std::size_t n) noexcept { SecureFill(p, n, 0); }

}  // namespace enk
