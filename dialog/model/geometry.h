// SPDX-License-Identifier: BSD-2-Clause
// Plain geometry and colour types shared by the dialog model, the skins and the shells.
#pragma once

#include <cstdint>
#include <vector>

namespace enk::dialog {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PointF {
  double x = 0;
  double y = 0;
};

struct Size {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  int Right() const noexcept { return x + w; }
  int Bottom() const noexcept { return y + h; }
  bool Empty() const noexcept { return w <= 0 || h <= 0; }
  // Half-open: the right and bottom edges belong to the next rectangle.
  bool Contains(Point p) const noexcept {
    return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// 0xRRGGBB, opaque.
constexpr Color Rgb(std::uint32_t rgb) noexcept {
  return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
               static_cast<std::uint8_t>(rgb), 255};
}
// 0xRRGGBB with an alpha of 0..255.
constexpr Color Rgba(std::uint32_t rgb, std::uint8_t alpha) noexcept {
  Color c = Rgb(rgb);
  c.a = alpha;
  return c;
}

// Linear mix: t = 0 gives a, t = 1 gives b.
Color Mix(Color a, Color b, double t) noexcept;

struct GradientStop {
  double at = 0;  // 0 = top of the filled area, 1 = bottom
  Color color;
};

// A vertical fill: one stop is a plain colour; stops must be in ascending order of `at`.
struct Fill {
  std::vector<GradientStop> stops;

  static Fill Solid(Color c) { return Fill{{{0, c}}}; }
  static Fill Vertical(Color top, Color bottom) { return Fill{{{0, top}, {1, bottom}}}; }
  Color At(double t) const noexcept;
  bool Empty() const noexcept { return stops.empty(); }
};

}  // namespace enk::dialog
