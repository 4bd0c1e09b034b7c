// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/clipboard.h"

namespace enk::dialog {

// Builds the clipboard text line by line, ending each line with newline, so the result ends with
// one too and an empty caption or message still takes up its line.
std::string ClipboardText(std::string_view caption, std::string_view message,
                          const std::vector<std::string>& button_captions,
                          std::string_view newline) {
  static constexpr std::string_view kRule = "---------------------------";
  std::string out;
  auto line = [&](std::string_view s) {
    out.append(s);
    out.append(newline);
  };
  line(kRule);
  line(caption);
  line(kRule);
  std::string text;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' || message[i] == '\n') {
      // Steps over the LF of a CR LF pair, which would otherwise give two breaks.
      if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      text.append(newline);
    } else {
      text += message[i];
    }
  }
  line(text);
  line(kRule);
  std::string captions;
  for (const std::string& c : button_captions) {
    if (c.empty()) continue;
    // Testing captions rather than the index avoids a leading gap when the first button has no
    // caption.
    if (!captions.empty()) captions.append("   ");
    captions.append(c);
  }
  line(captions);
  line(kRule);
  return out;
}

}  // namespace enk::dialog
