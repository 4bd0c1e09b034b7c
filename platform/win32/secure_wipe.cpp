// SPDX-License-Identifier: BSD-2-Clause
// SecureWipe on Windows: RtlSecureZeroMemory, whose stores the compiler must keep.
#include "platform/secure_wipe.h"

#include <windows.h>

namespace enk {

void SecureWipe(void* p, std::size_t n) noexcept { RtlSecureZeroMemory(p, n); }

}  // namespace enk
