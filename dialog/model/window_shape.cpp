// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/window_shape.h"

#include "dialog/model/canvas.h"

namespace enk::dialog {

// Paints the window's outline in white on a black mask, then scans each row for runs of pixels
// with red at 128 or more. A row lit from 3 to 96 gives one rectangle at x 3, 94 wide. Unlit rows
// give none.
std::vector<Rect> WindowShape(const SkinDescription& s, Size window) {
  Canvas mask(window.w, window.h, Color{0, 0, 0, 255});
  Shape outline;
  outline.contours.push_back(RoundRectContour(0, 0, window.w, window.h, s.corner_radius,
                                              s.corner_radius, s.bottom_radius, s.bottom_radius));
  outline.fill = Fill::Solid(Color{255, 255, 255, 255});
  mask.FillShape(outline);
  std::vector<Rect> runs;
  for (int y = 0; y < window.h; ++y) {
    int x = 0;
    while (x < window.w) {
      while (x < window.w && mask.At(x, y).r < 128) ++x;
      const int start = x;
      while (x < window.w && mask.At(x, y).r >= 128) ++x;
      if (x > start) runs.push_back(Rect{start, y, x - start, 1});
    }
  }
  return runs;
}

}  // namespace enk::dialog
