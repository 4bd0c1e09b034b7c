// SPDX-License-Identifier: BSD-2-Clause
// The rasteriser against coverage worked out by hand from the shapes' areas.
#include "dialog/model/canvas.h"

#include <gtest/gtest.h>

namespace enk::dialog {
namespace {

// Leaves the shape's other fields, such as fill_top and fill_bottom, at their defaults; a test
// that needs a gradient sets them afterwards.
Shape SolidShape(std::vector<Contour> contours, Color c) {
  Shape s;
  s.contours = std::move(contours);
  s.fill = Fill::Solid(c);
  return s;
}

TEST(Canvas, PixelAlignedRectanglesFillExactly) {
  Canvas c(10, 10, Rgb(0x000000));
  // RectContour takes left, top, width and height, so this covers columns 2 to 5 and rows 3 to 7:
  // 4 x 5 = 20 pixels.
  c.FillShape(SolidShape({RectContour(2, 3, 4, 5)}, Rgb(0xFF8000)));
  int filled = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
      EXPECT_EQ(c.At(x, y), inside ? Rgb(0xFF8000) : Rgb(0x000000)) << x << "," << y;
      filled += inside;
    }
  }
  EXPECT_EQ(filled, 20);
}

TEST(Canvas, EdgesInsidePixelsBlendByCoveredArea) {
  Canvas c(4, 1, Rgb(0x000000));
  // Covers half of pixel 0, all of pixel 1, a quarter of pixel 2.
  c.FillShape(SolidShape({RectContour(0.5, 0, 1.75, 1)}, Rgb(0xC8C8C8)));
  // The span runs from 0.5 to 0.5 + 1.75 = 2.25. With 0xC8 = 200 over black, half coverage gives
  // 100 and a quarter gives 50.
  EXPECT_EQ(c.At(0, 0).r, 100);
  EXPECT_EQ(c.At(1, 0).r, 200);
  EXPECT_EQ(c.At(2, 0).r, 50);
  EXPECT_EQ(c.At(3, 0).r, 0);
  // A triangle covering half of a 1 x 1 pixel.
  Canvas t(1, 1, Rgb(0x000000));
  t.FillShape(SolidShape({{{0, 0}, {1, 0}, {0, 1}}}, Rgb(0xFFFFFF)));
  // Half of 255 is 127.5; the tolerance allows for an approximated slanted edge.
  EXPECT_NEAR(t.At(0, 0).r, 128, 4);
}

TEST(Canvas, ReversedInnerContourCutsAHoleAndSameDirectionOverlapsFill) {
  Canvas ring(8, 8, Rgb(0x000000));
  // The reversed winding cancels the outer one over pixels 2 to 5, so (4, 4) keeps the background.
  ring.FillShape(
      SolidShape({RectContour(0, 0, 8, 8), Reversed(RectContour(2, 2, 4, 4))}, Rgb(0xFFFFFF)));
  EXPECT_EQ(ring.At(1, 1), Rgb(0xFFFFFF));
  EXPECT_EQ(ring.At(4, 4), Rgb(0x000000));
  Canvas both(8, 8, Rgb(0x000000));
  // Both contours wind the same way, so the doubly covered area must stay filled, without
  // cancelling or overflowing.
  both.FillShape(SolidShape({RectContour(0, 0, 8, 8), RectContour(2, 2, 4, 4)}, Rgb(0xFFFFFF)));
  EXPECT_EQ(both.At(4, 4), Rgb(0xFFFFFF));
}

TEST(Canvas, TranslucentColourAndVerticalGradient) {
  Canvas c(1, 1, Rgb(0x000000));
  c.FillShape(SolidShape({RectContour(0, 0, 1, 1)}, Rgba(0xFFFFFF, 51)));  // 20 %
  // 255 x 51 / 255 = 51 over black.
  EXPECT_EQ(c.At(0, 0).r, 51);

  Canvas g(1, 11, Rgb(0x000000));
  Shape s = SolidShape({RectContour(0, 0, 1, 11)}, Rgb(0));
  s.fill = Fill::Vertical(Rgb(0x000000), Rgb(0xFF0000));
  s.fill_top = 0.5;  // rows' centres: row 0 at 0, row 10 at 1
  s.fill_bottom = 10.5;
  g.FillShape(s);
  EXPECT_EQ(g.At(0, 0).r, 0);
  // Row 5 has its centre at 5.5, so t = (5.5 - 0.5) / 10 = 0.5 and 127.5 rounds up.
  EXPECT_EQ(g.At(0, 5).r, 128);
  EXPECT_EQ(g.At(0, 10).r, 255);
}

TEST(Canvas, ShapesOutsideTheCanvasAreClipped) {
  Canvas c(4, 4, Rgb(0x000000));
  // Spans -10 to 2 on both axes, so row and column 2 stay black between the two shapes.
  c.FillShape(SolidShape({RectContour(-10, -10, 12, 12)}, Rgb(0xFFFFFF)));
  c.FillShape(SolidShape({RectContour(3, 3, 100, 100)}, Rgb(0x00FF00)));
  EXPECT_EQ(c.At(1, 1), Rgb(0xFFFFFF));
  EXPECT_EQ(c.At(2, 2), Rgb(0x000000));
  EXPECT_EQ(c.At(3, 3), Rgb(0x00FF00));
}

TEST(FillStops, InterpolateBetweenStops) {
  const Fill f{
      {{0, Rgb(0x000000)}, {0.5, Rgb(0x640000)}, {0.51, Rgb(0xC80000)}, {1, Rgb(0xFF0000)}}};
  // Positions outside 0 to 1 take the nearest end stop's colour.
  EXPECT_EQ(f.At(-1).r, 0);
  EXPECT_EQ(f.At(0.25).r, 50);
  EXPECT_EQ(f.At(0.5).r, 100);
  EXPECT_EQ(f.At(0.51).r, 200);
  EXPECT_EQ(f.At(2).r, 255);
}

}  // namespace
}  // namespace enk::dialog
