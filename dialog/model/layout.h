// SPDX-License-Identifier: BSD-2-Clause
// Where every part of the dialog goes: the window's size, the title bar with its close button
// and caption, the icon, the wrapped message and the button row, worked out against the shell's
// font metrics and the screen the dialog opens on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialog/model/geometry.h"
#include "dialog/model/skin_description.h"
#include "dialog/model/text.h"

namespace enk::dialog {

// At most this many buttons are laid out; a larger count shows as many.
inline constexpr int kMaxButtons = 255;

struct ButtonLayout {
  Rect rect;
  std::string caption;  // UTF-8, for display; shortened to fit the button
  std::int32_t result = 0;
  Point caption_at;  // where the caption starts on its baseline (not pressed)
  // The byte in caption of the letter that chooses the button with Alt, -1 for none; the line
  // under that letter, empty when the caption had to be cut.
  int access_key = -1;
  Rect access_line;
};

struct Layout {
  Size window;
  Rect title_bar;
  Rect close_button;
  Rect client;
  Rect icon;  // empty without an icon
  Rect message;
  std::vector<std::string> lines;  // UTF-8, one per shown line of the message
  int line_height = 0;
  int first_baseline = 0;  // of the message's first line
  std::string title;       // UTF-8, shortened to fit the title bar
  int title_x = 0;
  int title_baseline = 0;
  Rect button_bar;  // the area of the button row, empty without buttons
  std::vector<ButtonLayout> buttons;
};

// What the layout shows, as display text (UTF-8, cleaned of control characters).
struct DialogContent {
  std::string title;
  std::string message;
  bool has_icon = false;
  std::vector<ButtonLayout> buttons;  // caption and result of each; the rest is filled in
};

// screen: the size of the screen the dialog opens on; the window never grows past it.
Layout LayOut(DialogContent content, const SkinDescription& skin, const FontMetrics& metrics,
              Size screen);

}  // namespace enk::dialog
