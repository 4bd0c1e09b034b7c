// SPDX-License-Identifier: BSD-2-Clause
// Terminals on Windows: _isatty, which is true of a console (and of NUL). Two consoles of one
// process cannot be told apart, so any two are taken for the same one.
#include "platform/terminal.h"

#include <io.h>
#include <stdio.h>

namespace enk::platform {

bool IsTerminal(std::FILE* stream) noexcept { return _isatty(_fileno(stream)) != 0; }

bool SameTerminal(std::FILE* a, std::FILE* b) noexcept { return IsTerminal(a) && IsTerminal(b); }

}  // namespace enk::platform
