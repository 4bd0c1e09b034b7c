// SPDX-License-Identifier: BSD-2-Clause
// A small software rasteriser for the dialog's shapes: anti-aliased, non-zero winding, vertical
// gradients, source-over blending. Both shells blit its pixels and draw text on top, so every
// look is drawn identically on Windows and on X11.
#pragma once

#include <cstdint>
#include <vector>

#include "dialog/model/display_list.h"

namespace enk::dialog {

class Canvas {
 public:
  Canvas(int width, int height, Color background = Color{0, 0, 0, 255});

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  void FillShape(const Shape& shape);
  void FillShapes(const std::vector<Shape>& shapes);

  Color At(int x, int y) const noexcept;
  // Opaque pixels, row by row from the top, each 0x00RRGGBB.
  const std::vector<std::uint32_t>& Pixels() const noexcept { return pixels_; }

 private:
  void Blend(int x, int y, Color c, double coverage) noexcept;

  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace enk::dialog
