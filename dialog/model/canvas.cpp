// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/canvas.h"

#include <algorithm>
#include <cmath>

namespace enk::dialog {
namespace {

// Sample rows per pixel row; coverage along each sample row is exact.
constexpr int kSubRows = 5;

// Where a contour's edge meets a sample row. winding is 1 for an edge that goes down the canvas
// and -1 for one that goes up; their running sum from the left is non-zero inside the shape.
struct Crossing {
  double x;
  int winding;
};

}  // namespace

// Negative sizes become 0. pixels_ is sized from the clamped members, so width_ and height_ must
// stay declared before it. The background's alpha is ignored.
Canvas::Canvas(int width, int height, Color background)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              (std::uint32_t{background.r} << 16) | (std::uint32_t{background.g} << 8) |
                  background.b) {}

// Alpha 0 tells a place outside the canvas from a black pixel, which has alpha 255.
Color Canvas::At(int x, int y) const noexcept {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color{0, 0, 0, 0};
  const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  return Color{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
               static_cast<std::uint8_t>(p), 255};
}

// Does not check x and y: the caller must keep them inside the canvas, as FillShape does by
// limiting its rows and columns.
void Canvas::Blend(int x, int y, Color c, double coverage) noexcept {
  const double alpha = std::clamp(coverage, 0.0, 1.0) * c.a / 255.0;
  if (alpha <= 0) return;
  std::uint32_t& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  auto channel = [alpha](std::uint32_t dst, std::uint8_t src) {
    // The difference is taken in double because it can be negative: from 200 towards 100 at alpha
    // 0.5 gives 150.
    return static_cast<std::uint32_t>(std::lround(dst + (src - static_cast<double>(dst)) * alpha));
  };
  p = (channel((p >> 16) & 0xFF, c.r) << 16) | (channel((p >> 8) & 0xFF, c.g) << 8) |
      channel(p & 0xFF, c.b);
}

void Canvas::FillShapes(const std::vector<Shape>& shapes) {
  for (const Shape& s : shapes) FillShape(s);
}

void Canvas::FillShape(const Shape& shape) {
  if (shape.fill.Empty() || width_ == 0 || height_ == 0) return;
  // These starting values leave the row range empty when the shape has no points.
  double min_y = height_;
  double max_y = 0;
  for (const Contour& c : shape.contours) {
    for (const PointF& p : c) {
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
  }
  const int row_begin = std::max(0, static_cast<int>(std::floor(min_y)));
  const int row_end = std::min(height_, static_cast<int>(std::ceil(max_y)));
  if (row_begin >= row_end) return;

  // The spare cell takes the end of a span that reaches the right edge, where ib equals width_.
  std::vector<double> cover(static_cast<std::size_t>(width_) + 1);
  std::vector<Crossing> crossings;
  const double fill_span = shape.fill_bottom - shape.fill_top;
  for (int row = row_begin; row < row_end; ++row) {
    std::fill(cover.begin(), cover.end(), 0.0);
    int lo = width_;
    int hi = -1;
    for (int s = 0; s < kSubRows; ++s) {
      // Sample rows lie in the middle of each fifth of the pixel: 10.1, 10.3, 10.5, 10.7 and 10.9
      // for row 10.
      const double sy = row + (s + 0.5) / kSubRows;
      crossings.clear();
      for (const Contour& c : shape.contours) {
        for (std::size_t i = 0; i < c.size(); ++i) {
          const PointF& a = c[i];
          // The modulo joins the last point to the first, so contours need not repeat it.
          const PointF& b = c[(i + 1) % c.size()];
          if (a.y == b.y) continue;
          const bool down = a.y < b.y;
          const double y0 = down ? a.y : b.y;
          const double y1 = down ? b.y : a.y;
          // The lower end is left out, so a corner where two edges continue downwards counts once,
          // not twice, and the winding stays right. Level edges were skipped above, which also
          // keeps the division below from dividing by zero.
          if (sy < y0 || sy >= y1) continue;
          const double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
          crossings.push_back({x, down ? 1 : -1});
        }
      }
      std::sort(crossings.begin(), crossings.end(),
                [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
      int winding = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        if (winding == 0) continue;
        // Clamped only after the winding was counted: edges left of the canvas still decide what
        // is inside.
        const double xa = std::clamp(crossings[i].x, 0.0, static_cast<double>(width_));
        const double xb = std::clamp(crossings[i + 1].x, 0.0, static_cast<double>(width_));
        if (xb <= xa) continue;
        const double w = 1.0 / kSubRows;
        const int ia = static_cast<int>(xa);
        const int ib = static_cast<int>(xb);
        // Coverage is the exact width within each pixel, times w. A span from 2.25 to 4.5 adds
        // 0.15 to pixel 2, 0.2 to pixel 3 and 0.1 to pixel 4.
        if (ia == ib) {
          cover[ia] += (xb - xa) * w;
        } else {
          cover[ia] += (ia + 1 - xa) * w;
          for (int x = ia + 1; x < ib; ++x) cover[x] += w;
          cover[ib] += (xb - ib) * w;
        }
        lo = std::min(lo, ia);
        hi = std::max(hi, ib);
      }
    }
    if (hi < lo) continue;
    // One colour for the whole row, taken at the pixel's centre; a fill without height uses t = 0.
    const double t = fill_span > 0 ? (row + 0.5 - shape.fill_top) / fill_span : 0;
    const Color color = shape.fill.At(t);
    // hi may be the spare cell, which has no pixel.
    for (int x = lo; x <= std::min(hi, width_ - 1); ++x) {
      if (cover[x] > 0) Blend(x, row, color, cover[x]);
    }
  }
}

}  // namespace enk::dialog
