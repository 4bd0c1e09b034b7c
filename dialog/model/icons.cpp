// SPDX-License-Identifier: BSD-2-Clause
// The message icons as vector drawings on a 32 x 32 grid, scaled to the look's icon size:
// information (blue disc, white "i"), warning (amber triangle, dark "!"), stop (red disc,
// white cross) and help (indigo disc, white "?").
#include "dialog/model/icons.h"

#include <algorithm>
#include <cmath>

namespace enk::dialog {
namespace {

// Draws a message icon as a list of filled shapes, stacked from back to front: shadow, rim, shaded
// body, gloss if wanted, then the symbol. IconShapes picks the drawing, and the painter turns grid
// units into pixels and collects the shapes in the order they are added, which is the order they
// are painted. Contours must already be in pixels when they are added; Take then hands the list
// over and ends the painter's use.
class IconPainter {
 public:
  IconPainter(double x, double y, double size) : x_(x), y_(y), k_(size / 32.0) {}

  PointF P(double gx, double gy) const { return {x_ + gx * k_, y_ + gy * k_}; }
  double L(double g) const { return g * k_; }
  double Y(double gy) const { return y_ + gy * k_; }

  void Add(Contour c, const Fill& fill, double top = 0, double bottom = 32) {
    Shape s;
    s.contours.push_back(std::move(c));
    s.fill = fill;
    // The gradient's ends are given as grid rows and stored in pixels: with y 10 and size 48, rows
    // 2 and 30 become 13 and 55.
    s.fill_top = Y(top);
    s.fill_bottom = Y(bottom);
    shapes_.push_back(std::move(s));
  }
  void Add(std::vector<Contour> contours, Color c) {
    Shape s;
    s.contours = std::move(contours);
    // A single stop gives the same colour at every height, so the fill's rows can stay at 0.
    s.fill = Fill::Solid(c);
    shapes_.push_back(std::move(s));
  }
  Contour Disc(double cx, double cy, double r) const {
    const PointF c = P(cx, cy);
    return EllipseContour(c.x, c.y, L(r), L(r));
  }
  // A polygon on the grid with its corners rounded by radius r (grid units).
  Contour Rounded(const std::vector<PointF>& grid_points, double r) const {
    Contour out;
    const std::size_t n = grid_points.size();
    for (std::size_t i = 0; i < n; ++i) {
      // Adding n first keeps the unsigned index from wrapping below zero at the first corner,
      // whose neighbour is the last point.
      const PointF& prev = grid_points[(i + n - 1) % n];
      const PointF& cur = grid_points[i];
      const PointF& next = grid_points[(i + 1) % n];
      auto toward = [&](const PointF& to) {
        const double dx = to.x - cur.x;
        const double dy = to.y - cur.y;
        const double len = std::hypot(dx, dy);
        // The cut takes at most half an edge, so the curves at its two ends cannot overlap: on an
        // edge 4 long, a radius of 3 cuts only 2. Coinciding points give 0 instead of a division
        // by zero.
        const double t = len > 0 ? std::min(r, len / 2) / len : 0;
        return PointF{cur.x + dx * t, cur.y + dy * t};
      };
      const PointF a = toward(prev);
      const PointF b = toward(next);
      // A quadratic curve from a to b with the corner as its control point.
      for (int step = 0; step <= 6; ++step) {
        // Seven points per corner; the middle one, at t = 0.5, is a quarter a, half the corner and
        // a quarter b. The work stays in grid units until P converts each point.
        const double t = step / 6.0;
        const double u = 1 - t;
        out.push_back(P(u * u * a.x + 2 * u * t * cur.x + t * t * b.x,
                        u * u * a.y + 2 * u * t * cur.y + t * t * b.y));
      }
    }
    return out;
  }
  // Everything drawn inside a disc: shadow, rim, body and highlight.
  void DiscBase(Color light, Color dark, Color rim, bool gloss) {
    Add(Disc(16.6, 17.2, 15), Fill::Solid(Rgba(0x000000, 45)));
    Add(Disc(16, 16, 15), Fill::Solid(rim));
    // One unit smaller than the disc beneath, which leaves that much rim showing; the gradient
    // runs over the body's own rows, 16 - 14 to 16 + 14.
    Add(Disc(16, 16, 14), Fill::Vertical(light, dark), 2, 30);
    if (gloss) {
      const PointF c = P(16, 9.5);
      Add(EllipseContour(c.x, c.y, L(10), L(6.2)), Fill::Solid(Rgba(0xFFFFFF, 70)));
    }
  }

  std::vector<Shape> Take() { return std::move(shapes_); }

 private:
  double x_;
  double y_;
  // Pixels per grid unit, 1.5 for an icon of 48 pixels.
  double k_;
  std::vector<Shape> shapes_;
};

}  // namespace

std::vector<Shape> IconShapes(SkinIconType icon, double x, double y, double size, bool gloss) {
  IconPainter p(x, y, size);
  switch (icon) {
    case SkinIconType::iconNone:
      break;
    case SkinIconType::iconInformation: {
      p.DiscBase(Rgb(0x7DBEFF), Rgb(0x1A5FC7), Rgb(0x1B4F9C), gloss);
      // The dot ends at row 11.2 and the stem starts at 12.8, which keeps them apart.
      p.Add({p.Disc(16, 8.8, 2.4)}, Rgb(0xFFFFFF));
      const PointF tl = p.P(13.2, 12.8);
      p.Add({RoundRectContour(tl.x, tl.y, p.L(5.2), p.L(12.6), p.L(1.2))}, Rgb(0xFFFFFF));
      break;
    }
    case SkinIconType::iconWarning: {
      const std::vector<PointF> tri = {{16, 2}, {31, 28.5}, {1, 28.5}};
      const std::vector<PointF> shadow = {{16.8, 3.4}, {31.8, 29.9}, {1.8, 29.9}};
      const std::vector<PointF> inner = {{16, 4.2}, {29.1, 27.4}, {2.9, 27.4}};
      p.Add(p.Rounded(shadow, 3), Fill::Solid(Rgba(0x000000, 45)));
      p.Add(p.Rounded(tri, 3), Fill::Solid(Rgb(0x9A6A00)));
      // The gradient's rows 4 to 28 just enclose this triangle, which spans 4.2 to 27.4.
      p.Add(p.Rounded(inner, 2.4), Fill::Vertical(Rgb(0xFFEB8A), Rgb(0xF2B000)), 4, 28);
      if (gloss) {
        p.Add(p.Rounded({{16, 5.4}, {22.5, 16.5}, {9.5, 16.5}}, 2),
              Fill::Solid(Rgba(0xFFFFFF, 70)));
      }
      p.Add({PolygonContour({p.P(14.4, 10.5), p.P(17.6, 10.5), p.P(16.9, 20.6), p.P(15.1, 20.6)})},
            Rgb(0x2A1E00));
      p.Add({p.Disc(16, 24.1, 1.9)}, Rgb(0x2A1E00));
      break;
    }
    case SkinIconType::iconStop: {
      p.DiscBase(Rgb(0xFF8A78), Rgb(0xC0150A), Rgb(0x8A0C04), gloss);
      // Both strokes wind the same way, so where they cross the winding is 2, not 0, and the
      // middle of the cross stays filled.
      p.Add({ThickLineContour(p.P(11, 11), p.P(21, 21), p.L(3.6)),
             ThickLineContour(p.P(21, 11), p.P(11, 21), p.L(3.6))},
            Rgb(0xFFFFFF));
      break;
    }
    case SkinIconType::iconHelp: {
      p.DiscBase(Rgb(0x9AA8FF), Rgb(0x3446B4), Rgb(0x27348A), gloss);
      const PointF c = p.P(16, 12.4);
      p.Add({ArcBandContour(c.x, c.y, p.L(4.6), p.L(3.4), 165, -90),
             ThickLineContour(p.P(16, 16.4), p.P(16, 19.8), p.L(3.4))},
            Rgb(0xFFFFFF));
      p.Add({p.Disc(16, 24.2, 2.1)}, Rgb(0xFFFFFF));
      break;
    }
  }
  // With iconNone nothing was added, so the list is empty.
  return p.Take();
}

}  // namespace enk::dialog
