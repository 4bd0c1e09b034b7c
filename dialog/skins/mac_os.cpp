// SPDX-License-Identifier: BSD-2-Clause
// Light grey title bar with a centred caption and a red glossy close button with a dark cross on
// the left, pinstriped client area, pill-shaped white buttons and a blue glossy default button with
// a blue focus ring.
#include "dialog/skins/looks.h"
#include "platform/immortal.h"

namespace enk::dialog {

const SkinDescription& MacOSSkin() {
  // Never destroyed: the library runs no code of its own at unload.
  static const platform::Immortal<SkinDescription> skin([] {
    SkinDescription s;
    s.name = "MacOS";
    s.frame_outer = Rgb(0x8A8A8A);
    s.frame = Fill::Solid(Rgb(0xE6E6E6));
    s.frame_width = 1;
    s.corner_radius = 7;
    s.bottom_radius = 4;
    s.title_height = 24;
    s.title_fill = Fill{{{0, Rgb(0xF4F4F4)}, {0.5, Rgb(0xE2E2E2)}, {1, Rgb(0xC9C9C9)}}};
    s.title_line = Rgb(0x9A9A9A);
    s.title_text = Rgb(0x262626);
    s.title_text_shadow = Rgba(0xFFFFFF, 200);
    s.title_align = TitleAlign::Center;
    s.title_font = {13, false};
    s.close_shape = CloseShape::Circle;
    s.close_side = CloseSide::Left;
    s.close_size = 14;
    s.close_normal = {Fill::Vertical(Rgb(0xFF8B7E), Rgb(0xE0362A)),
                      Rgb(0xB23227),
                      {},
                      {0, 0, 0, 0},
                      Rgba(0xFFFFFF, 150)};
    s.close_hot = s.close_normal;
    s.close_pressed = {Fill::Vertical(Rgb(0xC9453A), Rgb(0xA4241A)),
                       Rgb(0x8A1E16),
                       {},
                       {0, 0, 0, 0},
                       Rgba(0xFFFFFF, 90)};
    s.close_glyph = Rgb(0x5A0E08);
    s.close_glyph_width = 1.6;
    s.client_fill = Fill::Solid(Rgb(0xEDEDED));
    s.client_stripe = Rgb(0xE4E4E4);
    s.text_color = Rgb(0x111111);
    s.body_font = {12, false};
    s.button_font = {12, false};
    s.margin = 18;
    s.button_height = 22;
    s.button_min_width = 80;
    s.button_padding = 16;
    s.button_spacing = 10;
    s.button_radius = 11;
    s.button_normal = {
        Fill{{{0, Rgb(0xFFFFFF)}, {0.5, Rgb(0xF1F1F1)}, {0.51, Rgb(0xE4E4E4)}, {1, Rgb(0xFAFAFA)}}},
        Rgb(0x8E8E8E), Rgb(0x111111)};
    s.button_hot = s.button_normal;
    s.button_hot.border = Rgb(0x6E6E6E);
    s.button_default = {
        Fill{{{0, Rgb(0xA9D3FA)}, {0.5, Rgb(0x6CB0F2)}, {0.51, Rgb(0x3F8EE3)}, {1, Rgb(0x8CCBFF)}}},
        Rgb(0x1D4276),
        Rgb(0x0A0A0A),
        {0, 0, 0, 0},
        Rgba(0xFFFFFF, 90)};
    s.button_pressed = {
        Fill{{{0, Rgb(0x8DBCEB)}, {0.5, Rgb(0x5C9BE0)}, {0.51, Rgb(0x4A8AD4)}, {1, Rgb(0x7AB2EA)}}},
        Rgb(0x1D4A86), Rgb(0x000000)};
    s.focus_mark = FocusMark::Ring;
    s.focus_color = Rgb(0x3478D6);
    return s;
  }());
  return *skin;
}

}  // namespace enk::dialog
