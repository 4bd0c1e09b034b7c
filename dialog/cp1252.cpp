// SPDX-License-Identifier: BSD-2-Clause
// Cp1252ByteOf apart from ShowMsgAll: the tool converts its arguments with it and links no shell.
#include "dialog/model/text.h"
#include "dialog/msg_all.h"

namespace enk::dialog {

std::optional<char> Cp1252ByteOf(char32_t c) noexcept {
  for (unsigned b = 0; b < 256; ++b) {
    if (Cp1252CodePoint(static_cast<unsigned char>(b)) == c) return static_cast<char>(b);
  }
  return std::nullopt;
}

}  // namespace enk::dialog
