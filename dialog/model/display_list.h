// SPDX-License-Identifier: BSD-2-Clause
// What the model wants painted: filled vector shapes (rasterised by Canvas, the same on every
// platform) followed by runs of text, which the shells draw with the platform's fonts.
#pragma once

#include <string>
#include <vector>

#include "dialog/model/geometry.h"

namespace enk::dialog {

// A closed outline; shapes fill with the non-zero winding rule, so a hole runs the other way.
using Contour = std::vector<PointF>;

struct Shape {
  std::vector<Contour> contours;
  Fill fill;
  double fill_top = 0;  // the rows the fill's 0..1 spans
  double fill_bottom = 0;
};

enum class FontRole { Title, Body, Button };

struct TextRun {
  int x = 0;
  int baseline = 0;
  std::string utf8;
  FontRole role = FontRole::Body;
  Color color;
};

struct DisplayList {
  Size size;
  std::vector<Shape> shapes;   // painted first, in order
  std::vector<TextRun> texts;  // painted over the shapes, in order
};

// Outline builders. Coordinates are in pixels; a pixel's centre sits at +0.5.
Contour RectContour(double x, double y, double w, double h);
// Rounded rectangle; radii clockwise from the top-left corner.
Contour RoundRectContour(double x, double y, double w, double h, double top_left, double top_right,
                         double bottom_right, double bottom_left);
inline Contour RoundRectContour(double x, double y, double w, double h, double r) {
  return RoundRectContour(x, y, w, h, r, r, r, r);
}
Contour EllipseContour(double cx, double cy, double rx, double ry);
Contour PolygonContour(std::vector<PointF> points);
// A stroke of the given width along the segment, with square ends.
Contour ThickLineContour(PointF a, PointF b, double width);
// A band of the given width along a circular arc, angles in degrees, counter-clockwise from
// the positive x axis with y growing downwards on screen (so 90 is straight up).
Contour ArcBandContour(double cx, double cy, double radius, double width, double from_deg,
                       double to_deg);
// The same outline in the opposite direction, to cut a hole.
Contour Reversed(Contour c);

}  // namespace enk::dialog
