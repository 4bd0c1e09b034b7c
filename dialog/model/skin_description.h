// SPDX-License-Identifier: BSD-2-Clause
// A look, as data: colours, metrics and shape choices for every part of the dialog. The model
// lays a dialog out and paints it from a description alone; the looks themselves are data in
// skins/, which the model never names.
#pragma once

#include <optional>
#include <string_view>

#include "dialog/model/geometry.h"

namespace enk::dialog {

struct FontSpec {
  int pixel_size = 12;
  bool bold = false;
};

// One state of a push button (or of the close button).
struct ButtonFace {
  Fill fill;
  Color border;
  Color text;
  Color inner_border{0, 0, 0, 0};  // a second ring just inside the border; alpha 0 for none
  Color gloss{0, 0, 0, 0};         // over the upper half; alpha 0 for none
};

enum class TitleAlign { Left, Center };
enum class CloseSide { Left, Right };
enum class CloseShape { RoundedSquare, Circle };
enum class FocusMark { DottedRect, Ring };

// Metrics are in pixels at 96 dpi; ScaledSkin gives them for another display.
struct SkinDescription {
  std::string_view name;

  // The width of the thinnest lines (frame line, borders, focus marks), and the unit of the
  // painter's small fixed offsets.
  int line = 1;

  // Window frame: an outer line, then frame_width - 1 pixels of frame colour.
  Color frame_outer;
  Fill frame;
  int frame_width = 1;
  double corner_radius = 0;  // top corners; the bottom ones get bottom_radius
  double bottom_radius = 0;

  // Title bar, inside the frame.
  int title_height = 24;
  Fill title_fill;
  Color title_gloss{0, 0, 0, 0};  // over the upper half of the title bar
  Color title_line{0, 0, 0, 0};   // one line under the title bar
  Color title_text;
  std::optional<Color> title_text_shadow;
  int title_shadow_dy = 1;
  TitleAlign title_align = TitleAlign::Left;
  FontSpec title_font{12, true};
  int title_padding = 8;

  // The close button in the title bar.
  CloseShape close_shape = CloseShape::RoundedSquare;
  CloseSide close_side = CloseSide::Right;
  int close_size = 18;
  ButtonFace close_normal, close_hot, close_pressed;
  Color close_glyph;
  Color close_glyph_edge{0, 0, 0, 0};  // a line round the cross; alpha 0 for none
  double close_glyph_width = 2;
  bool close_glyph_on_hover_only = false;

  // Client area.
  Fill client_fill;
  Color client_stripe{0, 0, 0, 0};  // a faint line every other row (pinstripes); alpha 0 for none
  Color text_color;
  FontSpec body_font{12, false};
  int margin = 14;
  int icon_size = 32;
  int icon_gap = 14;
  int line_gap = 2;
  int max_text_width = 420;
  int min_client_width = 220;

  // A strip behind the button row; empty fill for none.
  Fill button_bar_fill;
  Color button_bar_line{0, 0, 0, 0};

  // Push buttons.
  FontSpec button_font{12, false};
  int button_height = 24;
  int button_min_width = 76;
  int button_padding = 12;
  int button_spacing = 8;
  double button_radius = 3;  // a value of button_height / 2 or more gives a pill
  ButtonFace button_normal, button_hot, button_pressed, button_default;
  FocusMark focus_mark = FocusMark::DottedRect;
  Color focus_color;
  int focus_inset = 4;  // of the dotted rectangle, from the button's edge

  // Icons: a soft shadow under the icon shape and a highlight on it.
  bool icon_gloss = true;
};

// The look for a display of dpi dots per inch: every metric and font size scaled from 96 dpi,
// lines a whole number of pixels wide.
SkinDescription ScaledSkin(const SkinDescription& skin, int dpi);

}  // namespace enk::dialog
