// SPDX-License-Identifier: BSD-2-Clause
// Terminals: whether a stream is one, and whether two streams share one (where a progress bar
// on one would mix into what the other shows).
#pragma once

#include <cstdio>

namespace enk::platform {

bool IsTerminal(std::FILE* stream) noexcept;

// Whether both streams are terminals and the same one. Where the system cannot tell two
// terminals apart (Windows' consoles), two terminals are taken for the same one.
bool SameTerminal(std::FILE* a, std::FILE* b) noexcept;

}  // namespace enk::platform
