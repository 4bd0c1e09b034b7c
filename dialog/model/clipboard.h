// SPDX-License-Identifier: BSD-2-Clause
// What Ctrl+C puts on the clipboard: caption, message and button captions between rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace enk::dialog {

// Texts in and out are in the host's code page 1252; the message's own line breaks (CR LF, CR,
// LF) become newline, and empty captions are left out.
std::string ClipboardText(std::string_view caption, std::string_view message,
                          const std::vector<std::string>& button_captions,
                          std::string_view newline);

}  // namespace enk::dialog
