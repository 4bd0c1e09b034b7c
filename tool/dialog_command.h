// SPDX-License-Identifier: BSD-2-Clause
// The dialog command: the library's message box for scripts. The exit status says which button
// closed it; texts typed in the locale's encoding are shown through code page 1252, which is
// what the box takes.
#pragma once

#include <string>
#include <string_view>

#include "tool/options.h"

namespace enk::tool {

// Exit statuses besides 0 ("Ya", result 1), 1 (result 2) and 2 (wrong use).
inline constexpr int kDialogNoDisplay = 3;
inline constexpr int kDialogFailed = 4;

int RunDialog(const Options& o);

// Text in the encoding of the current LC_CTYPE locale (UTF-8 when that is the plain C locale,
// which knows ASCII only) as code page 1252; a character without a form there, and a byte
// sequence that is no character, become '?'.
std::string LocaleToCp1252(std::string_view text);

}  // namespace enk::tool
