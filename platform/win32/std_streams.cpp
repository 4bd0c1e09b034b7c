// SPDX-License-Identifier: BSD-2-Clause
// The standard descriptors on Windows: left as the program was started with them. No file name
// there stands for one of them (Windows has no /dev/stdin), so none names a closed one.
#include "platform/std_streams.h"

namespace enk::platform {

void ReserveStandardDescriptors() {}

bool NamesClosedDescriptor(const std::string&) { return false; }

}  // namespace enk::platform
