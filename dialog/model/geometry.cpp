// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/geometry.h"

#include <algorithm>
#include <cmath>

namespace enk::dialog {

// Blends colours channel by channel, alpha included, and reads a gradient by blending the two
// stops around t; outside the stops the nearest end's colour holds.
Color Mix(Color a, Color b, double t) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    // The difference is taken as int and may be negative: 200 towards 100 at 0.25 gives 175.
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
  };
  return Color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

Color Fill::At(double t) const noexcept {
  if (stops.empty()) return Color{0, 0, 0, 0};
  if (t <= stops.front().at) return stops.front().color;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      const GradientStop& lo = stops[i - 1];
      const GradientStop& hi = stops[i];
      const double span = hi.at - lo.at;
      return span <= 0 ? hi.color : Mix(lo.color, hi.color, (t - lo.at) / span);
    }
  }
  return stops.back().color;
}

}  // namespace enk::dialog
