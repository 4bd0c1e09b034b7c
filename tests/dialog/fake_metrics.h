// SPDX-License-Identifier: BSD-2-Clause
// Font metrics for tests without a display: every character (code point) is 7 pixels wide,
// ascent 10, descent 3.
#pragma once

#include <string_view>

#include "dialog/model/text.h"

namespace enk::dialog::test {

class FixedMetrics final : public FontMetrics {
 public:
  static constexpr int kCharWidth = 7;
  int TextWidth(FontRole, std::string_view utf8) const override {
    int chars = 0;
    for (char c : utf8) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    }
    return chars * kCharWidth;
  }
  int Ascent(FontRole) const override { return 10; }
  int Descent(FontRole) const override { return 3; }
};

}  // namespace enk::dialog::test
