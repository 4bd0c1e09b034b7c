// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/layout.h"

#include <algorithm>

namespace enk::dialog {
namespace {

// Space kept free around the dialog on the screen.
constexpr int kScreenGap = 16;

// The sizes every step of the layout shares.
struct Frame {
  const SkinDescription& s;
  const FontMetrics& metrics;
  int max_w;      // the widest the window may be
  int max_h;      // the tallest
  int icon_part;  // the icon and the gap after it, 0 without an icon
  int fixed_h;    // the window's height apart from the message or icon
};

// The button row at its natural size: one width for all, wide enough for the longest caption.
struct ButtonRow {
  int width = 0;
  int spacing = 0;
  int count = 0;
  int Total() const noexcept { return count > 0 ? count * width + (count - 1) * spacing : 0; }
};

ButtonRow NaturalRow(const Frame& f, const std::vector<ButtonLayout>& buttons) {
  ButtonRow row{f.s.button_min_width, f.s.button_spacing, static_cast<int>(buttons.size())};
  for (const ButtonLayout& b : buttons) {
    row.width = std::max(row.width,
                         f.metrics.TextWidth(FontRole::Button, b.caption) + 2 * f.s.button_padding);
  }
  return row;
}

int ContentHeight(const Frame& f, const Layout& l) {
  const int text_h = static_cast<int>(l.lines.size()) * l.line_height;
  return std::max({f.icon_part > 0 ? f.s.icon_size : 0, text_h, l.line_height});
}

// The message wraps at the look's line width; when that makes the dialog taller than the
// screen, it wraps at the screen's width instead, and lines past the screen are cut.
void WrapMessage(const Frame& f, const std::string& message, Layout& l) {
  const int chrome_w = 2 * f.s.frame_width + 2 * f.s.margin;
  const int screen_text_w = std::max(40, f.max_w - chrome_w - f.icon_part);
  int wrap_w = std::min(f.s.max_text_width, screen_text_w);
  l.lines = WrapText(message, wrap_w, FontRole::Body, f.metrics);
  if (f.fixed_h + ContentHeight(f, l) > f.max_h && wrap_w < screen_text_w) {
    wrap_w = screen_text_w;
    l.lines = WrapText(message, wrap_w, FontRole::Body, f.metrics);
  }
  const auto max_lines =
      static_cast<std::size_t>(std::max(1, (f.max_h - f.fixed_h) / l.line_height));
  if (l.lines.size() > max_lines) {
    // One mark at the cut: the last line shown ends in it, shortened if it must make room.
    l.lines.resize(max_lines);
    l.lines.back() = CutWithEllipsis(l.lines.back(), wrap_w, FontRole::Body, f.metrics);
  }
}

// The title bar: the close button on the look's side, the caption beside it, shortened to fit.
void PlaceTitleBar(const Frame& f, const std::string& title, Layout& l) {
  const SkinDescription& s = f.s;
  const int fw = s.frame_width;
  const int th = s.title_height;
  const int W = l.window.w;
  l.title_bar = Rect{fw, fw, W - 2 * fw, th};
  const int cs = s.close_size;
  const int close_inset = std::max(s.title_padding / 2, (th - cs) / 2);
  const int close_y = fw + (th - cs) / 2;
  l.close_button = s.close_side == CloseSide::Right
                       ? Rect{W - fw - close_inset - cs, close_y, cs, cs}
                       : Rect{fw + close_inset, close_y, cs, cs};
  const int title_left = s.close_side == CloseSide::Left ? l.close_button.Right() + s.title_padding
                                                         : fw + s.title_padding;
  const int title_right = s.close_side == CloseSide::Right ? l.close_button.x - s.title_padding
                                                           : W - fw - s.title_padding;
  l.title = Ellipsize(title, std::max(0, title_right - title_left), FontRole::Title, f.metrics);
  const int title_w = f.metrics.TextWidth(FontRole::Title, l.title);
  l.title_x =
      s.title_align == TitleAlign::Center
          ? std::clamp((W - title_w) / 2, title_left, std::max(title_left, title_right - title_w))
          : title_left;
  const int ascent = f.metrics.Ascent(FontRole::Title);
  const int text_h = ascent + f.metrics.Descent(FontRole::Title);
  l.title_baseline = fw + (th - text_h + 1) / 2 + ascent;
}

// The client area under the title bar, the icon at its top left and the message beside it,
// centred on the icon when it is shorter.
void PlaceContent(const Frame& f, int text_w, Layout& l) {
  const SkinDescription& s = f.s;
  const int fw = s.frame_width;
  const int m = s.margin;
  l.client =
      Rect{fw, fw + s.title_height, l.window.w - 2 * fw, l.window.h - 2 * fw - s.title_height};
  l.icon =
      f.icon_part > 0 ? Rect{l.client.x + m, l.client.y + m, s.icon_size, s.icon_size} : Rect{};
  const int text_h = static_cast<int>(l.lines.size()) * l.line_height;
  int text_y = l.client.y + m;
  if (f.icon_part > 0 && text_h < s.icon_size) text_y += (s.icon_size - text_h) / 2;
  l.message = Rect{l.client.x + m + f.icon_part, text_y, text_w, text_h};
  l.first_baseline = text_y + f.metrics.Ascent(FontRole::Body);
}

// Widths for a row too wide for the room at the natural width: the gaps close to two lines,
// then one; the buttons without a caption give way first, down to one line each, so that the
// captions stay readable, and the captioned ones share what is left. Only when not even that
// fits do all narrow evenly.
std::vector<int> NarrowRow(const std::vector<ButtonLayout>& buttons, int natural, int room,
                           int line, int& spacing) {
  const int n = static_cast<int>(buttons.size());
  const int captioned = static_cast<int>(std::count_if(
      buttons.begin(), buttons.end(), [](const ButtonLayout& b) { return !b.caption.empty(); }));
  const int bare = n - captioned;
  std::vector<int> widths(buttons.size());
  for (const int gap : {std::min(spacing, 2 * line), line}) {
    const int space = room - (n - 1) * gap;
    if (bare * line + captioned > space) continue;
    const int bare_w =
        bare > 0 ? std::clamp((space - captioned * natural) / bare, line, natural) : 0;
    const int captioned_w =
        captioned > 0 ? std::min(natural, (space - bare * bare_w) / captioned) : 0;
    for (int i = 0; i < n; ++i) widths[i] = buttons[i].caption.empty() ? bare_w : captioned_w;
    spacing = gap;
    return widths;
  }
  spacing = std::min(spacing, 2 * line);
  std::fill(widths.begin(), widths.end(), std::max(1, (room - (n - 1) * spacing) / n));
  return widths;
}

// The button row at the bottom right of the client area, numbered from the left, each caption
// cut to fit its button.
void PlaceButtons(const Frame& f, const ButtonRow& natural, Layout& l) {
  if (natural.count == 0) return;
  const SkinDescription& s = f.s;
  const int m = s.margin;
  const int room = l.client.w - 2 * m;
  int spacing = natural.count > 1 ? natural.spacing : 0;
  std::vector<int> widths(l.buttons.size(), natural.width);
  if (natural.Total() > room) widths = NarrowRow(l.buttons, natural.width, room, s.line, spacing);
  int row_w = (natural.count - 1) * spacing;
  for (const int w : widths) row_w += w;

  const int by = l.client.Bottom() - m - s.button_height;
  const int ascent = f.metrics.Ascent(FontRole::Button);
  const int text_h = ascent + f.metrics.Descent(FontRole::Button);
  int x = l.client.Right() - m - row_w;
  for (int i = 0; i < natural.count; ++i) {
    ButtonLayout& b = l.buttons[i];
    b.rect = Rect{x, by, widths[i], s.button_height};
    x += widths[i] + spacing;
    // Inside the border, with a little air: a caption that does not fit is cut, and one of
    // which not even the mark fits is left out.
    const int fit = b.rect.w - 4 * s.line;
    const std::string whole = b.caption;
    b.caption = Ellipsize(b.caption, fit, FontRole::Button, f.metrics);
    int caption_w = f.metrics.TextWidth(FontRole::Button, b.caption);
    if (caption_w > fit) {
      b.caption.clear();
      caption_w = 0;
    }
    b.caption_at = Point{b.rect.x + (b.rect.w - caption_w) / 2,
                         b.rect.y + (b.rect.h - text_h + 1) / 2 + ascent};
    // The access key's line runs under its letter, one line below the baseline; a cut caption
    // may have lost the letter, so it gets none.
    if (b.caption == whole && b.access_key >= 0 &&
        static_cast<std::size_t>(b.access_key) < b.caption.size()) {
      const auto key = static_cast<std::size_t>(b.access_key);
      const int before = f.metrics.TextWidth(FontRole::Button, b.caption.substr(0, key));
      const int letter = f.metrics.TextWidth(FontRole::Button, b.caption.substr(key, 1));
      const int below = std::max(s.line, f.metrics.Descent(FontRole::Button) / 3);
      b.access_line = Rect{b.caption_at.x + before, b.caption_at.y + below, letter, s.line};
    }
  }
  const int bar_top = by - (2 * m) / 3;
  l.button_bar = Rect{l.client.x, bar_top, l.client.w, l.client.Bottom() - bar_top};
}

}  // namespace

Layout LayOut(DialogContent content, const SkinDescription& s, const FontMetrics& metrics,
              Size screen) {
  Layout l;
  l.buttons = std::move(content.buttons);
  const bool has_buttons = !l.buttons.empty();
  const Frame f{s,
                metrics,
                std::max(160, screen.w - 2 * kScreenGap),
                std::max(120, screen.h - 2 * kScreenGap),
                content.has_icon ? s.icon_size + s.icon_gap : 0,
                2 * s.frame_width + s.title_height + 2 * s.margin +
                    (has_buttons ? s.button_height + s.margin : 0)};
  l.line_height = metrics.Ascent(FontRole::Body) + metrics.Descent(FontRole::Body) + s.line_gap;

  const ButtonRow row = NaturalRow(f, l.buttons);
  WrapMessage(f, content.message, l);
  int text_w = 0;
  for (const std::string& line : l.lines) {
    text_w = std::max(text_w, metrics.TextWidth(FontRole::Body, line));
  }
  const int title_need =
      metrics.TextWidth(FontRole::Title, content.title) + 3 * s.title_padding + s.close_size;
  const int client_w = std::min(std::max({s.min_client_width, f.icon_part + text_w + 2 * s.margin,
                                          row.Total() + 2 * s.margin, title_need}),
                                f.max_w - 2 * s.frame_width);
  l.window = Size{client_w + 2 * s.frame_width, f.fixed_h + ContentHeight(f, l)};

  PlaceTitleBar(f, content.title, l);
  PlaceContent(f, text_w, l);
  PlaceButtons(f, row, l);
  return l;
}

}  // namespace enk::dialog
