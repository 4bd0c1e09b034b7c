// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/paint.h"

#include <algorithm>

#include "dialog/model/icons.h"

namespace enk::dialog {
namespace {

// Turns a skin, a layout and a button state into a display list of filled shapes and text runs.
// PaintDialog calls the painters from the outside in: frame, title bar, client area, icon, close
// button, then the push buttons. Shapes are meant to be drawn in list order, so each painter adds
// backgrounds before what lies on them, and swapping two steps hides the earlier one. Shapes and
// texts are kept in separate lists.
Shape Solid(Contour c, Color color) {
  Shape s;
  s.contours.push_back(std::move(c));
  s.fill = Fill::Solid(color);
  return s;
}

// The fill's span is given apart from the contour; the callers pass the painted area's own top and
// bottom, so a gradient runs over exactly that height.
Shape Filled(Contour c, const Fill& fill, double top, double bottom) {
  Shape s;
  s.contours.push_back(std::move(c));
  s.fill = fill;
  s.fill_top = top;
  s.fill_bottom = bottom;
  return s;
}

// The band between a rounded rectangle and the same one shrunk by width on every side.
Shape RoundRing(double x, double y, double w, double h, double r, double width, Color color) {
  Shape s;
  s.contours.push_back(RoundRectContour(x, y, w, h, r));
  // The inner outline runs the opposite way round, so its winding cancels the outer one and the
  // middle stays open. Its radius shrinks with it, 3 becoming 2 for a width of 1, and stops at 0
  // for square corners.
  s.contours.push_back(Reversed(RoundRectContour(x + width, y + width, w - 2 * width, h - 2 * width,
                                                 std::max(0.0, r - width))));
  s.fill = Fill::Solid(color);
  return s;
}

void AddText(DisplayList& out, int x, int baseline, std::string utf8, FontRole role, Color c) {
  // Blank message lines and buttons without a caption end here and add no run.
  if (utf8.empty()) return;
  out.texts.push_back(TextRun{x, baseline, std::move(utf8), role, c});
}

// Dots one line wide, a line apart, inset from the rectangle's edges.
Shape DottedRect(const Rect& r, int inset, int u, Color color) {
  const int x0 = r.x + inset;
  const int y0 = r.y + inset;
  // Left edge of the right-hand dots, not the rectangle's edge: x 10, width 76, inset 4 and u 1
  // give columns from 14 to 81.
  const int x1 = r.Right() - inset - u;
  const int y1 = r.Bottom() - inset - u;
  Shape dots;
  dots.fill = Fill::Solid(color);
  for (int px = x0; px <= x1; px += 2 * u) {
    dots.contours.push_back(RectContour(px, y0, u, u));
    dots.contours.push_back(RectContour(px, y1, u, u));
  }
  // The top and bottom rows are already placed, so the sides start two units down and stop short
  // of y1.
  for (int py = y0 + 2 * u; py < y1; py += 2 * u) {
    dots.contours.push_back(RectContour(x0, py, u, u));
    dots.contours.push_back(RectContour(x1, py, u, u));
  }
  return dots;
}

void PaintButton(DisplayList& out, const SkinDescription& s, const ButtonLayout& b, int i,
                 const PaintState& state) {
  const Rect& r = b.rect;
  const bool pressed = state.pressed_button == i;
  const bool focused = state.focused_button == i;
  // The first match wins: pressed beats hot, and hot beats default, so the default button loses
  // its own face while the pointer is on it. An index of -1 in the state matches no button.
  const ButtonFace& face = pressed                     ? s.button_pressed
                           : state.hot_button == i     ? s.button_hot
                           : state.default_button == i ? s.button_default
                                                       : s.button_normal;
  const double x = r.x;
  const double y = r.y;
  const double w = r.w;
  const double h = r.h;
  // Half the height is the largest radius that fits: a radius of 50 on a button 24 high becomes
  // 12, a pill.
  const double rad = std::min(s.button_radius, h / 2);
  const double u = s.line;
  const double ring = 3 * u;

  // This ring lies wholly outside the button's rectangle, three lines wide, and its radius grows
  // by the same amount to stay parallel to the button's edge.
  if (focused && s.focus_mark == FocusMark::Ring) {
    out.shapes.push_back(
        RoundRing(x - ring, y - ring, w + 2 * ring, h + 2 * ring, rad + ring, ring, s.focus_color));
  }
  // The border is a full shape in the border colour; the face painted over it, one line smaller on
  // every side, leaves only the rim visible.
  out.shapes.push_back(Solid(RoundRectContour(x, y, w, h, rad), face.border));
  const double inner_rad = std::max(0.0, rad - u);
  out.shapes.push_back(Filled(RoundRectContour(x + u, y + u, w - 2 * u, h - 2 * u, inner_rad),
                              face.fill, y + u, y + h - u));
  if (face.inner_border.a > 0) {
    out.shapes.push_back(
        RoundRing(x + u, y + u, w - 2 * u, h - 2 * u, inner_rad, 1.5 * u, face.inner_border));
  }
  if (face.gloss.a > 0) {
    // The gloss covers the upper half of the area inside this inset: for a height of 24 and u 1 it
    // runs from 1.5 to 12. Its lower corners are rounded by two lines at most.
    const double g = 1.5 * u;
    const double low = std::min(inner_rad, 2 * u);
    out.shapes.push_back(Solid(
        RoundRectContour(x + g, y + g, w - 2 * g, (h - 2 * g) / 2, inner_rad, inner_rad, low, low),
        face.gloss));
  }
  const int inset = s.focus_inset;
  if (focused && s.focus_mark == FocusMark::DottedRect && r.w > 2 * inset + 2 * s.line &&
      r.h > 2 * inset + 2 * s.line) {
    out.shapes.push_back(DottedRect(r, inset, s.line, s.focus_color));
  }
  // A pressed button moves its caption and the access key underline by the same step, so they stay
  // aligned; the face itself does not move.
  const int shift = pressed ? s.line : 0;
  if (state.access_keys && !b.access_line.Empty()) {
    const Rect& a = b.access_line;
    out.shapes.push_back(Solid(RectContour(a.x + shift, a.y + shift, a.w, a.h), face.text));
  }
  AddText(out, b.caption_at.x + shift, b.caption_at.y + shift, b.caption, FontRole::Button,
          face.text);
}

void PaintCloseButton(DisplayList& out, const SkinDescription& s, const Rect& r,
                      const PaintState& state) {
  const bool pressed = state.close_pressed;
  const bool hot = state.close_hot;
  const ButtonFace& face = pressed ? s.close_pressed : hot ? s.close_hot : s.close_normal;
  const double x = r.x;
  const double y = r.y;
  const double w = r.w;
  const double h = r.h;
  const double u = s.line;
  // Border, fill and inner ring all take their contour from here, which keeps them parallel. With
  // u 1 the rounded square's radius is 3, 2 and 1 at insets 0, 1 and 2.
  auto outline = [&](double inset) {
    return s.close_shape == CloseShape::Circle
               ? EllipseContour(x + w / 2, y + h / 2, w / 2 - inset, h / 2 - inset)
               : RoundRectContour(x + inset, y + inset, w - 2 * inset, h - 2 * inset,
                                  std::max(0.0, 3 * u - inset));
  };
  // Unlike a push button, the border and fill are each optional here, so a skin can show the bare
  // cross.
  if (face.border.a > 0) out.shapes.push_back(Solid(outline(0), face.border));
  if (!face.fill.Empty()) out.shapes.push_back(Filled(outline(u), face.fill, y + u, y + h - u));
  if (face.inner_border.a > 0) {
    Shape ring;
    ring.contours.push_back(outline(u));
    ring.contours.push_back(Reversed(outline(2 * u)));
    ring.fill = Fill::Solid(face.inner_border);
    out.shapes.push_back(std::move(ring));
  }
  if (face.gloss.a > 0) {
    if (s.close_shape == CloseShape::Circle) {
      // For a height of 18 the highlight is centred 5.76 down and reaches 3.24 either way, so it
      // ends at 9, the middle of the circle.
      out.shapes.push_back(
          Solid(EllipseContour(x + w / 2, y + h * 0.32, w * 0.3, h * 0.18), face.gloss));
    } else {
      const double g = 1.5 * u;
      out.shapes.push_back(
          Solid(RoundRectContour(x + g, y + g, w - 2 * g, (h - 2 * g) / 2, 2 * u, 2 * u, 0, 0),
                face.gloss));
    }
  }
  // The face is already painted at this point; only the cross waits for the pointer or a press.
  if (s.close_glyph_on_hover_only && !hot && !pressed) return;
  // The cross is set further in on a circle, whose edge cuts off the corners that its ends point
  // to: 5.76 against 5.04 for a width of 18.
  const double inset = s.close_shape == CloseShape::Circle ? w * 0.32 : w * 0.28;
  auto cross = [&](double width, Color color) {
    Shape c;
    c.contours.push_back(
        ThickLineContour({x + inset, y + inset}, {x + w - inset, y + h - inset}, width));
    c.contours.push_back(
        ThickLineContour({x + w - inset, y + inset}, {x + inset, y + h - inset}, width));
    c.fill = Fill::Solid(color);
    return c;
  };
  // The edge: the same cross a line wider on every side, under it.
  if (s.close_glyph_edge.a > 0) {
    out.shapes.push_back(cross(s.close_glyph_width + 2 * u, s.close_glyph_edge));
  }
  out.shapes.push_back(cross(s.close_glyph_width, s.close_glyph));
}

// The frame's outer line, then the frame colour inside it.
void PaintFrame(DisplayList& out, const SkinDescription& s, Size window) {
  const double W = window.w;
  const double H = window.h;
  const double cr = s.corner_radius;
  const double br = s.bottom_radius;
  const double u = s.line;
  out.shapes.push_back(Solid(RoundRectContour(0, 0, W, H, cr, cr, br, br), s.frame_outer));
  // The inner corners lose the line's width to stay parallel to the outer ones, 8 becoming 7 for a
  // line of 1. This fill spans the whole inside; the title bar and client area cover its middle
  // later.
  const double icr = std::max(0.0, cr - u);
  const double ibr = std::max(0.0, br - u);
  out.shapes.push_back(
      Filled(RoundRectContour(u, u, W - 2 * u, H - 2 * u, icr, icr, ibr, ibr), s.frame, u, H - u));
}

void PaintTitleBar(DisplayList& out, const SkinDescription& s, const Rect& tb) {
  // The bar lies frame_width inside the window, so its top corners are that much tighter: radius 8
  // with a frame of 3 gives 5. The bottom corners are square where the bar meets the client area.
  const double tr = std::max(0.0, s.corner_radius - s.frame_width);
  out.shapes.push_back(Filled(RoundRectContour(tb.x, tb.y, tb.w, tb.h, tr, tr, 0, 0), s.title_fill,
                              tb.y, tb.Bottom()));
  if (s.title_gloss.a > 0) {
    out.shapes.push_back(
        Solid(RoundRectContour(tb.x, tb.y, tb.w, tb.h / 2.0, tr, tr, 0, 0), s.title_gloss));
  }
  if (s.title_line.a > 0) {
    // The line takes the lowest part of the title bar itself, not a row below it.
    out.shapes.push_back(
        Solid(RectContour(tb.x, tb.Bottom() - s.line, tb.w, s.line), s.title_line));
  }
}

// The client area, its pinstripes and the strip behind the buttons.
void PaintClient(DisplayList& out, const SkinDescription& s, const Layout& l) {
  const Rect& c = l.client;
  const double cbr = std::max(0.0, s.bottom_radius - s.frame_width);
  out.shapes.push_back(
      Filled(RoundRectContour(c.x, c.y, c.w, c.h, 0, 0, cbr, cbr), s.client_fill, c.y, c.Bottom()));
  if (s.client_stripe.a > 0) {
    Shape stripes;
    stripes.fill = Fill::Solid(s.client_stripe);
    for (int y = c.y + s.line; y < c.Bottom() - static_cast<int>(cbr); y += 2 * s.line) {
      stripes.contours.push_back(RectContour(c.x, y, c.w, s.line));
    }
    out.shapes.push_back(std::move(stripes));
  }
  if (!l.button_bar.Empty() && !s.button_bar_fill.Empty()) {
    const Rect& bb = l.button_bar;
    // Painted over the stripes, with the client area's bottom radii so that it follows the same
    // corners.
    out.shapes.push_back(Filled(RoundRectContour(bb.x, bb.y, bb.w, bb.h, 0, 0, cbr, cbr),
                                s.button_bar_fill, bb.y, bb.Bottom()));
    if (s.button_bar_line.a > 0) {
      out.shapes.push_back(Solid(RectContour(bb.x, bb.y, bb.w, s.line), s.button_bar_line));
    }
  }
}

}  // namespace

// The skin must be scaled for the same display as the layout, because its line widths and radii
// are used directly in the layout's pixels.
DisplayList PaintDialog(const SkinDescription& s, const Layout& l, SkinIconType icon,
                        const PaintState& state) {
  DisplayList out;
  out.size = l.window;
  PaintFrame(out, s, l.window);
  PaintTitleBar(out, s, l.title_bar);
  PaintClient(out, s, l);
  if (!l.icon.Empty()) {
    std::vector<Shape> shapes = IconShapes(icon, l.icon.x, l.icon.y, l.icon.w, s.icon_gloss);
    out.shapes.insert(out.shapes.end(), std::make_move_iterator(shapes.begin()),
                      std::make_move_iterator(shapes.end()));
  }
  PaintCloseButton(out, s, l.close_button, state);
  if (s.title_text_shadow) {
    // The shadow goes in before the title so that the title lies on top; it is shifted only
    // vertically.
    AddText(out, l.title_x, l.title_baseline + s.title_shadow_dy, l.title, FontRole::Title,
            *s.title_text_shadow);
  }
  AddText(out, l.title_x, l.title_baseline, l.title, FontRole::Title, s.title_text);
  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    // The baseline comes from the line's index, so an empty line still takes up its height: 40 and
    // a line height of 16 give 40, 56, 72.
    AddText(out, l.message.x, l.first_baseline + static_cast<int>(i) * l.line_height, l.lines[i],
            FontRole::Body, s.text_color);
  }
  for (std::size_t i = 0; i < l.buttons.size(); ++i) {
    PaintButton(out, s, l.buttons[i], static_cast<int>(i), state);
  }
  return out;
}

}  // namespace enk::dialog
