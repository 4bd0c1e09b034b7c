#include "dialog/model/dialog_model.h"

#include <algorithm>
#include <cmath>

namespace enkripsi::dialog {
namespace {

// Space kept free around the dialog on the screen.
constexpr int kScreenGap = 16;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

Shape Solid(Contour c, Color color) {
  Shape s;
  s.contours.push_back(std::move(c));
  s.fill = Fill::Solid(color);
  return s;
}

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
  s.contours.push_back(Reversed(RoundRectContour(x + width, y + width, w - 2 * width, h - 2 * width,
                                                 std::max(0.0, r - width))));
  s.fill = Fill::Solid(color);
  return s;
}

void AddText(DisplayList& out, int x, int baseline, std::string utf8, FontRole role, Color c) {
  if (utf8.empty()) return;
  out.texts.push_back(TextRun{x, baseline, std::move(utf8), role, c});
}

}  // namespace

DialogModel::DialogModel(const SkinMessageDialog& dialog, const FontMetrics& metrics, Size screen)
    : skin_(&SkinFor(dialog.UIStyle())),
      caption_(dialog.Caption()),
      text_(dialog.Text()),
      icon_(dialog.IconType()),
      position_(dialog.Position()),
      screen_(screen) {
  const int count = std::clamp(dialog.ButtonCount(), 0, kMaxButtons);
  for (int k = 1; k <= count; ++k) {
    button_captions_.push_back(dialog.ButtonCaption(k));
    layout_.buttons.push_back(ButtonLayout{Rect{},
                                           CleanForDisplay(Cp1252ToUtf8(button_captions_.back())),
                                           dialog.ButtonModalResult(k)});
  }
  for (int i = 0; i < count; ++i) {
    if (layout_.buttons[i].result == kDefaultResult) {
      default_button_ = i;
      break;
    }
  }
  focus_ = default_button_ >= 0 ? default_button_ : (count > 0 ? 0 : -1);
  DoLayout(metrics, screen);
}

void DialogModel::DoLayout(const FontMetrics& metrics, Size screen) {
  const SkinDescription& s = *skin_;
  Layout& l = layout_;
  const int f = s.frame_width;
  const int th = s.title_height;
  const int m = s.margin;
  const int max_w = std::max(160, screen.w - 2 * kScreenGap);
  const int max_h = std::max(120, screen.h - 2 * kScreenGap);
  const bool has_icon = icon_ != SkinIconType::iconNone;
  const int icon_part = has_icon ? s.icon_size + s.icon_gap : 0;
  const int chrome_w = 2 * f + 2 * m;

  title_ascent_ = metrics.Ascent(FontRole::Title);
  body_ascent_ = metrics.Ascent(FontRole::Body);
  button_ascent_ = metrics.Ascent(FontRole::Button);
  button_text_height_ = button_ascent_ + metrics.Descent(FontRole::Button);
  l.line_height = body_ascent_ + metrics.Descent(FontRole::Body) + s.line_gap;

  // Buttons share one width, wide enough for the longest caption.
  const int n = static_cast<int>(l.buttons.size());
  int bw = s.button_min_width;
  for (const ButtonLayout& b : l.buttons) {
    button_text_widths_.push_back(metrics.TextWidth(FontRole::Button, b.caption));
    bw = std::max(bw, button_text_widths_.back() + 2 * s.button_padding);
  }
  int spacing = s.button_spacing;
  int row_w = n > 0 ? n * bw + (n - 1) * spacing : 0;

  const std::string title = CleanForDisplay(Cp1252ToUtf8(caption_));
  const int title_need =
      metrics.TextWidth(FontRole::Title, title) + 3 * s.title_padding + s.close_size;

  // The message wraps at the look's line width; when that makes the dialog taller than the
  // screen, it wraps at the screen's width instead, and lines past the screen are cut.
  const std::string message = CleanForDisplay(Cp1252ToUtf8(text_));
  const int screen_text_w = std::max(40, max_w - chrome_w - icon_part);
  int wrap_w = std::min(s.max_text_width, screen_text_w);
  l.lines = WrapText(message, wrap_w, FontRole::Body, metrics);
  const int fixed_h = 2 * f + th + 2 * m + (n > 0 ? s.button_height + m : 0);
  auto content_height = [&] {
    const int text_h = static_cast<int>(l.lines.size()) * l.line_height;
    return std::max({has_icon ? s.icon_size : 0, text_h, l.line_height});
  };
  if (fixed_h + content_height() > max_h && wrap_w < screen_text_w) {
    wrap_w = screen_text_w;
    l.lines = WrapText(message, wrap_w, FontRole::Body, metrics);
  }
  const auto max_lines = static_cast<std::size_t>(std::max(1, (max_h - fixed_h) / l.line_height));
  if (l.lines.size() > max_lines) {
    l.lines.resize(max_lines);
    l.lines.back() = Ellipsize(l.lines.back() + std::string(kEllipsis) + std::string(40, ' '),
                               wrap_w, FontRole::Body, metrics);
  }
  int text_w = 0;
  for (const std::string& line : l.lines)
    text_w = std::max(text_w, metrics.TextWidth(FontRole::Body, line));

  int client_w =
      std::max({s.min_client_width, icon_part + text_w + 2 * m, row_w + 2 * m, title_need});
  client_w = std::min(client_w, max_w - 2 * f);
  if (n > 0 && row_w > client_w - 2 * m) {
    // More buttons than the screen holds at their natural width: they narrow evenly.
    const int avail = client_w - 2 * m;
    spacing = n > 1 ? std::min(spacing, 2) : 0;
    bw = std::max(1, (avail - (n - 1) * spacing) / n);
    row_w = n * bw + (n - 1) * spacing;
  }
  const int content_h = content_height();
  l.window = Size{client_w + 2 * f, fixed_h + content_h};
  const int W = l.window.w;
  const int H = l.window.h;

  l.title_bar = Rect{f, f, W - 2 * f, th};
  const int cs = s.close_size;
  const int close_inset = std::max(s.title_padding / 2, (th - cs) / 2);
  const int close_y = f + (th - cs) / 2;
  l.close_button = s.close_side == CloseSide::Right
                       ? Rect{W - f - close_inset - cs, close_y, cs, cs}
                       : Rect{f + close_inset, close_y, cs, cs};
  const int title_left = s.close_side == CloseSide::Left ? l.close_button.Right() + s.title_padding
                                                         : f + s.title_padding;
  const int title_right = s.close_side == CloseSide::Right ? l.close_button.x - s.title_padding
                                                           : W - f - s.title_padding;
  l.title = Ellipsize(title, std::max(0, title_right - title_left), FontRole::Title, metrics);
  const int title_w = metrics.TextWidth(FontRole::Title, l.title);
  if (s.title_align == TitleAlign::Center) {
    l.title_x =
        std::clamp((W - title_w) / 2, title_left, std::max(title_left, title_right - title_w));
  } else {
    l.title_x = title_left;
  }
  const int title_text_h = title_ascent_ + metrics.Descent(FontRole::Title);
  l.title_baseline = f + (th - title_text_h + 1) / 2 + title_ascent_;

  l.client = Rect{f, f + th, W - 2 * f, H - 2 * f - th};
  l.icon = has_icon ? Rect{l.client.x + m, l.client.y + m, s.icon_size, s.icon_size} : Rect{};
  const int text_h = static_cast<int>(l.lines.size()) * l.line_height;
  int text_y = l.client.y + m;
  if (has_icon && text_h < s.icon_size) text_y += (s.icon_size - text_h) / 2;
  l.message = Rect{l.client.x + m + icon_part, text_y, text_w, text_h};

  if (n > 0) {
    const int by = l.client.Bottom() - m - s.button_height;
    const int right = l.client.Right() - m;
    for (int i = 0; i < n; ++i) {
      l.buttons[i].rect = Rect{right - row_w + i * (bw + spacing), by, bw, s.button_height};
    }
    const int bar_top = by - (2 * m) / 3;
    l.button_bar = Rect{l.client.x, bar_top, l.client.w, l.client.Bottom() - bar_top};
  }
}

Rect DialogModel::WindowRect() const noexcept {
  const Size w = layout_.window;
  if (position_ == DialogPosition::poDesigned) return Rect{0, 0, w.w, w.h};
  return Rect{(screen_.w - w.w) / 2, (screen_.h - w.h) / 2, w.w, w.h};
}

Hit DialogModel::HitTest(Point p) const noexcept {
  const Layout& l = layout_;
  if (!Rect{0, 0, l.window.w, l.window.h}.Contains(p)) return Hit{};
  if (l.close_button.Contains(p)) return Hit{HitPart::CloseButton};
  if (p.y < l.title_bar.Bottom()) return Hit{HitPart::TitleBar};
  for (std::size_t i = 0; i < l.buttons.size(); ++i) {
    if (l.buttons[i].rect.Contains(p)) return Hit{HitPart::Button, static_cast<int>(i)};
  }
  return Hit{HitPart::Client};
}

bool DialogModel::HasCancelButton() const noexcept {
  return std::any_of(layout_.buttons.begin(), layout_.buttons.end(),
                     [](const ButtonLayout& b) { return b.result == kCloseResult; });
}

unsigned DialogModel::Close(std::int32_t result) {
  if (!result_) result_ = result;
  return kClose | kRepaint;
}

unsigned DialogModel::Activate(int button) {
  const std::int32_t result = layout_.buttons[button].result;
  // A button without a result is inert, as a form's button with no modal result is.
  if (result == SkinMessageDialog::kNoResult) return kRepaint;
  return Close(result);
}

unsigned DialogModel::MoveFocus(int step) {
  const int n = static_cast<int>(layout_.buttons.size());
  if (n == 0) return kNothing;
  focus_ = focus_ < 0 ? 0 : (focus_ + step + n) % n;
  space_down_ = false;
  return kRepaint;
}

unsigned DialogModel::KeyDown(Key key, Modifiers mods) {
  if (Closed()) return kNothing;
  switch (key) {
    case Key::Enter:
      // Enter belongs to the default button wherever the focus is.
      return default_button_ >= 0 ? Activate(default_button_) : kNothing;
    case Key::Escape:
      return HasCancelButton() ? Close(kCloseResult) : kNothing;
    case Key::Tab:
      return MoveFocus(mods.shift ? -1 : 1);
    case Key::Left:
    case Key::Up:
      return MoveFocus(-1);
    case Key::Right:
    case Key::Down:
      return MoveFocus(1);
    case Key::Space:
      if (focus_ < 0 || space_down_) return kNothing;
      space_down_ = true;
      return kRepaint;
    case Key::C:
      return mods.ctrl && !mods.alt ? kCopyToClipboard : kNothing;
    case Key::F4:
      return mods.alt ? CloseRequest() : kNothing;
    case Key::Other:
      break;
  }
  return kNothing;
}

unsigned DialogModel::KeyUp(Key key, Modifiers) {
  if (Closed() || key != Key::Space || !space_down_) return kNothing;
  space_down_ = false;
  return focus_ >= 0 ? Activate(focus_) : kRepaint;
}

unsigned DialogModel::PointerMove(Point p) {
  if (Closed() || dragging_) return kNothing;
  const Hit h = HitTest(p);
  if (h == hover_) return kNothing;
  hover_ = h;
  return kRepaint;
}

unsigned DialogModel::PointerDown(Point p) {
  if (Closed()) return kNothing;
  const Hit h = HitTest(p);
  hover_ = h;
  switch (h.part) {
    case HitPart::Button:
      pressed_ = h;
      focus_ = h.button;
      space_down_ = false;
      return kRepaint;
    case HitPart::CloseButton:
      pressed_ = h;
      return kRepaint;
    case HitPart::TitleBar:
      dragging_ = true;
      return kStartDrag;
    case HitPart::Client:
    case HitPart::Nowhere:
      break;
  }
  return kNothing;
}

unsigned DialogModel::PointerUp(Point p) {
  if (Closed()) return kNothing;
  const Hit h = HitTest(p);
  const Hit was = pressed_;
  pressed_ = Hit{};
  hover_ = h;
  dragging_ = false;
  // A press counts only where it is released on the part it went down on.
  if (was.part == HitPart::Button && h == was) return Activate(was.button) | kRepaint;
  if (was.part == HitPart::CloseButton && h == was) return Close(kCloseResult);
  return kRepaint;
}

unsigned DialogModel::PointerLeave() {
  if (Closed() || hover_.part == HitPart::Nowhere) return kNothing;
  hover_ = Hit{};
  return kRepaint;
}

unsigned DialogModel::FocusLost() {
  if (Closed()) return kNothing;
  space_down_ = false;
  pressed_ = Hit{};
  dragging_ = false;
  return kRepaint;
}

unsigned DialogModel::CloseRequest() { return Close(kCloseResult); }

std::string DialogModel::ClipboardText(std::string_view newline) const {
  static constexpr std::string_view kRule = "---------------------------";
  std::string out;
  auto line = [&](std::string_view s) {
    out.append(s);
    out.append(newline);
  };
  line(kRule);
  line(caption_);
  line(kRule);
  // The message's own line breaks take the clipboard's form too.
  std::string message;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\r' || text_[i] == '\n') {
      if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      message.append(newline);
    } else {
      message += text_[i];
    }
  }
  line(message);
  line(kRule);
  std::string captions;
  for (const std::string& c : button_captions_) {
    if (c.empty()) continue;
    if (!captions.empty()) captions.append("   ");
    captions.append(c);
  }
  line(captions);
  line(kRule);
  return out;
}

bool DialogModel::ButtonLooksPressed(int i) const noexcept {
  if (pressed_.part == HitPart::Button && pressed_.button == i) return hover_ == pressed_;
  return space_down_ && focus_ == i;
}

void DialogModel::PaintButton(DisplayList& out, int i) const {
  const SkinDescription& s = *skin_;
  const ButtonLayout& b = layout_.buttons[i];
  const Rect& r = b.rect;
  const bool pressed = ButtonLooksPressed(i);
  const bool hot = !pressed && hover_.part == HitPart::Button && hover_.button == i &&
                   (pressed_.part == HitPart::Nowhere || pressed_ == hover_);
  const ButtonFace& face = pressed                ? s.button_pressed
                           : hot                  ? s.button_hot
                           : i == default_button_ ? s.button_default
                                                  : s.button_normal;
  const double x = r.x;
  const double y = r.y;
  const double w = r.w;
  const double h = r.h;
  const double rad = std::min(s.button_radius, h / 2);

  if (focus_ == i && s.focus_mark == FocusMark::Ring) {
    out.shapes.push_back(RoundRing(x - 3, y - 3, w + 6, h + 6, rad + 3, 3, s.focus_color));
  }
  out.shapes.push_back(Solid(RoundRectContour(x, y, w, h, rad), face.border));
  out.shapes.push_back(Filled(RoundRectContour(x + 1, y + 1, w - 2, h - 2, std::max(0.0, rad - 1)),
                              face.fill, y + 1, y + h - 1));
  if (face.inner_border.a > 0) {
    out.shapes.push_back(
        RoundRing(x + 1, y + 1, w - 2, h - 2, std::max(0.0, rad - 1), 1.5, face.inner_border));
  }
  if (face.gloss.a > 0) {
    const double gr = std::max(0.0, rad - 1);
    out.shapes.push_back(Solid(RoundRectContour(x + 1.5, y + 1.5, w - 3, (h - 3) / 2, gr, gr,
                                                std::min(gr, 2.0), std::min(gr, 2.0)),
                               face.gloss));
  }
  if (focus_ == i && s.focus_mark == FocusMark::DottedRect && r.w > 8 && r.h > 8) {
    // One-pixel dots every other pixel, just inside the button's face.
    const int fx0 = r.x + 4;
    const int fy0 = r.y + 4;
    const int fx1 = r.Right() - 5;
    const int fy1 = r.Bottom() - 5;
    Shape dots;
    dots.fill = Fill::Solid(s.focus_color);
    for (int px = fx0; px <= fx1; px += 2) {
      dots.contours.push_back(RectContour(px, fy0, 1, 1));
      dots.contours.push_back(RectContour(px, fy1, 1, 1));
    }
    for (int py = fy0 + 2; py < fy1; py += 2) {
      dots.contours.push_back(RectContour(fx0, py, 1, 1));
      dots.contours.push_back(RectContour(fx1, py, 1, 1));
    }
    out.shapes.push_back(std::move(dots));
  }
  if (!b.caption.empty()) {
    const int shift = pressed ? 1 : 0;
    const int tx = r.x + (r.w - button_text_widths_[i]) / 2 + shift;
    const int baseline = r.y + (r.h - button_text_height_ + 1) / 2 + button_ascent_ + shift;
    AddText(out, tx, baseline, b.caption, FontRole::Button, face.text);
  }
}

void DialogModel::PaintCloseButton(DisplayList& out) const {
  const SkinDescription& s = *skin_;
  const Rect& r = layout_.close_button;
  const bool pressed = pressed_.part == HitPart::CloseButton && hover_ == pressed_;
  const bool hot = !pressed && hover_.part == HitPart::CloseButton &&
                   (pressed_.part == HitPart::Nowhere || pressed_ == hover_);
  const ButtonFace& face = pressed ? s.close_pressed : hot ? s.close_hot : s.close_normal;
  const double x = r.x;
  const double y = r.y;
  const double w = r.w;
  const double h = r.h;
  auto outline = [&](double inset) {
    return s.close_shape == CloseShape::Circle
               ? EllipseContour(x + w / 2, y + h / 2, w / 2 - inset, h / 2 - inset)
               : RoundRectContour(x + inset, y + inset, w - 2 * inset, h - 2 * inset,
                                  std::max(0.0, 3 - inset));
  };
  if (face.border.a > 0) out.shapes.push_back(Solid(outline(0), face.border));
  if (!face.fill.Empty()) out.shapes.push_back(Filled(outline(1), face.fill, y + 1, y + h - 1));
  if (face.inner_border.a > 0) {
    Shape ring;
    ring.contours.push_back(outline(1));
    ring.contours.push_back(Reversed(outline(2)));
    ring.fill = Fill::Solid(face.inner_border);
    out.shapes.push_back(std::move(ring));
  }
  if (face.gloss.a > 0) {
    if (s.close_shape == CloseShape::Circle) {
      out.shapes.push_back(
          Solid(EllipseContour(x + w / 2, y + h * 0.32, w * 0.3, h * 0.18), face.gloss));
    } else {
      out.shapes.push_back(
          Solid(RoundRectContour(x + 1.5, y + 1.5, w - 3, (h - 3) / 2, 2, 2, 0, 0), face.gloss));
    }
  }
  if (s.close_glyph_on_hover_only && !hot && !pressed) return;
  const double inset = s.close_shape == CloseShape::Circle ? w * 0.32 : w * 0.28;
  Shape cross;
  cross.contours.push_back(ThickLineContour({x + inset, y + inset}, {x + w - inset, y + h - inset},
                                            s.close_glyph_width));
  cross.contours.push_back(ThickLineContour({x + w - inset, y + inset}, {x + inset, y + h - inset},
                                            s.close_glyph_width));
  cross.fill = Fill::Solid(s.close_glyph);
  out.shapes.push_back(std::move(cross));
}

DisplayList DialogModel::Paint() const {
  const SkinDescription& s = *skin_;
  const Layout& l = layout_;
  DisplayList out;
  out.size = l.window;
  const double W = l.window.w;
  const double H = l.window.h;
  const double f = s.frame_width;
  const double cr = s.corner_radius;
  const double br = s.bottom_radius;

  // Frame: the outer line, then the frame colour inside it.
  out.shapes.push_back(Solid(RoundRectContour(0, 0, W, H, cr, cr, br, br), s.frame_outer));
  out.shapes.push_back(
      Filled(RoundRectContour(1, 1, W - 2, H - 2, std::max(0.0, cr - 1), std::max(0.0, cr - 1),
                              std::max(0.0, br - 1), std::max(0.0, br - 1)),
             s.frame, 1, H - 1));

  // Title bar.
  const Rect& tb = l.title_bar;
  const double tr = std::max(0.0, cr - f);
  out.shapes.push_back(Filled(RoundRectContour(tb.x, tb.y, tb.w, tb.h, tr, tr, 0, 0), s.title_fill,
                              tb.y, tb.Bottom()));
  if (s.title_gloss.a > 0) {
    out.shapes.push_back(
        Solid(RoundRectContour(tb.x, tb.y, tb.w, tb.h / 2.0, tr, tr, 0, 0), s.title_gloss));
  }
  if (s.title_line.a > 0) {
    out.shapes.push_back(Solid(RectContour(tb.x, tb.Bottom() - 1, tb.w, 1), s.title_line));
  }

  // Client area, pinstripes and the strip behind the buttons.
  const Rect& c = l.client;
  const double cbr = std::max(0.0, br - f);
  out.shapes.push_back(
      Filled(RoundRectContour(c.x, c.y, c.w, c.h, 0, 0, cbr, cbr), s.client_fill, c.y, c.Bottom()));
  if (s.client_stripe.a > 0) {
    Shape stripes;
    stripes.fill = Fill::Solid(s.client_stripe);
    for (int y = c.y + 1; y < c.Bottom() - static_cast<int>(cbr); y += 2) {
      stripes.contours.push_back(RectContour(c.x, y, c.w, 1));
    }
    out.shapes.push_back(std::move(stripes));
  }
  if (!l.button_bar.Empty() && !s.button_bar_fill.Empty()) {
    const Rect& bb = l.button_bar;
    out.shapes.push_back(Filled(RoundRectContour(bb.x, bb.y, bb.w, bb.h, 0, 0, cbr, cbr),
                                s.button_bar_fill, bb.y, bb.Bottom()));
    if (s.button_bar_line.a > 0) {
      out.shapes.push_back(Solid(RectContour(bb.x, bb.y, bb.w, 1), s.button_bar_line));
    }
  }

  if (!l.icon.Empty()) {
    std::vector<Shape> icon = IconShapes(icon_, l.icon.x, l.icon.y, l.icon.w, s.icon_gloss);
    out.shapes.insert(out.shapes.end(), std::make_move_iterator(icon.begin()),
                      std::make_move_iterator(icon.end()));
  }

  PaintCloseButton(out);
  if (s.title_text_shadow) {
    AddText(out, l.title_x, l.title_baseline + s.title_shadow_dy, l.title, FontRole::Title,
            *s.title_text_shadow);
  }
  AddText(out, l.title_x, l.title_baseline, l.title, FontRole::Title, s.title_text);

  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    AddText(out, l.message.x, l.message.y + static_cast<int>(i) * l.line_height + body_ascent_,
            l.lines[i], FontRole::Body, s.text_color);
  }
  for (std::size_t i = 0; i < l.buttons.size(); ++i) PaintButton(out, static_cast<int>(i));
  return out;
}

}  // namespace enkripsi::dialog
