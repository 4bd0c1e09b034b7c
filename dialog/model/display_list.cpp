// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/display_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace enk::dialog {
namespace {

// Builds closed outlines as plain lists of points, the last joining back to the first. Curves
// become short chords, more of them for a larger radius; rounded corners and arc bands share one
// arc routine, while ellipses step round on their own.
constexpr double kPi = std::numbers::pi;

// Appends a quarter (or any) arc; screen y grows downwards, so angles here run clockwise.
void AppendArc(Contour& c, double cx, double cy, double r, double from_rad, double to_rad) {
  if (r <= 0) {
    c.push_back({cx, cy});
    return;
  }
  // About 1.5 pixels of arc to a chord, but at least two chords: a quarter turn at radius 6 is
  // 9.42 long, which gives 7 chords and 8 points.
  const int steps = std::max(2, static_cast<int>(std::ceil(r * std::abs(to_rad - from_rad) / 1.5)));
  for (int i = 0; i <= steps; ++i) {
    const double a = from_rad + (to_rad - from_rad) * i / steps;
    c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
}

}  // namespace

Contour RectContour(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

Contour RoundRectContour(double x, double y, double w, double h, double tl, double tr, double br,
                         double bl) {
  // Nothing to outline (a button narrowed to a line has no room inside its border).
  if (w <= 0 || h <= 0) return {};
  // No radius exceeds half the shorter side, so neighbouring corners may meet but not overlap: in
  // a 20 by 8 box a radius of 6 becomes 4.
  const double limit = std::min(w, h) / 2;
  tl = std::clamp(tl, 0.0, limit);
  tr = std::clamp(tr, 0.0, limit);
  br = std::clamp(br, 0.0, limit);
  bl = std::clamp(bl, 0.0, limit);
  Contour c;
  AppendArc(c, x + tl, y + tl, tl, kPi, 1.5 * kPi);
  AppendArc(c, x + w - tr, y + tr, tr, 1.5 * kPi, 2 * kPi);
  AppendArc(c, x + w - br, y + h - br, br, 0, 0.5 * kPi);
  AppendArc(c, x + bl, y + h - bl, bl, 0.5 * kPi, kPi);
  return c;
}

Contour EllipseContour(double cx, double cy, double rx, double ry) {
  Contour c;
  const int steps = std::max(12, static_cast<int>(std::ceil(std::max(rx, ry) * 2 * kPi / 1.5)));
  // Stops before the full turn, because the outline closes itself and one more point would repeat
  // the first.
  for (int i = 0; i < steps; ++i) {
    const double a = 2 * kPi * i / steps;
    c.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return c;
}

Contour PolygonContour(std::vector<PointF> points) { return points; }

Contour ThickLineContour(PointF a, PointF b, double width) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double len = std::hypot(dx, dy);
  if (len == 0) return {};
  // (ux, uy) is half the width along the segment; (-uy, ux) is the same length across it.
  const double ux = dx / len * width / 2;
  const double uy = dy / len * width / 2;
  // Square ends: extend by half the width along the segment.
  return {{a.x - ux - uy, a.y - uy + ux},
          {b.x + ux - uy, b.y + uy + ux},
          {b.x + ux + uy, b.y + uy - ux},
          {a.x - ux + uy, a.y - uy - ux}};
}

Contour ArcBandContour(double cx, double cy, double radius, double width, double from_deg,
                       double to_deg) {
  // Counter-clockwise on screen means decreasing angle in y-down coordinates.
  const double from = -from_deg * kPi / 180;
  const double to = -to_deg * kPi / 180;
  Contour outer;
  AppendArc(outer, cx, cy, radius + width / 2, from, to);
  Contour inner;
  AppendArc(inner, cx, cy, radius - width / 2, from, to);
  // The inner arc has to run back, or the straight edges joining the two arcs would cut across the
  // band.
  std::reverse(inner.begin(), inner.end());
  outer.insert(outer.end(), inner.begin(), inner.end());
  return outer;
}

Contour Reversed(Contour c) {
  std::reverse(c.begin(), c.end());
  return c;
}

}  // namespace enk::dialog
