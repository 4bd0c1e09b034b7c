// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/skin_description.h"

#include <algorithm>
#include <cmath>

namespace enk::dialog {

// Scales a copy of a 96 dpi look by dpi / 96, rounding the listed whole-pixel metrics and keeping
// radii and the cross's width fractional. A dpi of 96, zero or less returns it unchanged. A new
// metric must join a list.
SkinDescription ScaledSkin(const SkinDescription& skin, int dpi) {
  SkinDescription s = skin;
  if (dpi == 96 || dpi <= 0) return s;
  const double k = dpi / 96.0;
  auto px = [k](int& v) { v = static_cast<int>(std::lround(v * k)); };
  auto len = [k](double& v) { v *= k; };
  // Never below 1, so lines survive small scales; 144 dpi turns 1 into 2.
  s.line = std::max(1, static_cast<int>(std::lround(skin.line * k)));
  for (int* v : {&s.frame_width, &s.title_height, &s.title_shadow_dy, &s.title_font.pixel_size,
                 &s.title_padding, &s.close_size, &s.body_font.pixel_size, &s.margin, &s.icon_size,
                 &s.icon_gap, &s.line_gap, &s.max_text_width, &s.min_client_width,
                 &s.button_font.pixel_size, &s.button_height, &s.button_min_width,
                 &s.button_padding, &s.button_spacing, &s.focus_inset}) {
    px(*v);
  }
  for (double* v : {&s.corner_radius, &s.bottom_radius, &s.close_glyph_width, &s.button_radius}) {
    len(*v);
  }
  return s;
}

}  // namespace enk::dialog
