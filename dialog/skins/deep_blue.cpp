// SPDX-License-Identifier: BSD-2-Clause
// Night-blue throughout: a dark title bar with a cyan accent line, a deep blue client area with
// light text, and blue buttons that light up cyan when they are the default.
#include "dialog/skins/looks.h"
#include "platform/immortal.h"

namespace enk::dialog {

const SkinDescription& DeepBlueSkin() {
  // Never destroyed: the library runs no code of its own at unload.
  static const platform::Immortal<SkinDescription> skin([] {
    SkinDescription s;
    s.name = "DeepBlue";
    s.frame_outer = Rgb(0x050B1A);
    s.frame = Fill::Vertical(Rgb(0x2C4A85), Rgb(0x1A2D55));
    s.frame_width = 2;
    s.corner_radius = 5;
    s.bottom_radius = 5;
    s.title_height = 26;
    s.title_fill = Fill{{{0, Rgb(0x2A416F)}, {0.5, Rgb(0x192A4D)}, {1, Rgb(0x0F1B35)}}};
    s.title_line = Rgb(0x37B4F0);
    s.title_text = Rgb(0xE6EEFF);
    s.title_text_shadow = Rgb(0x000814);
    s.title_font = {12, true};
    s.close_shape = CloseShape::RoundedSquare;
    s.close_side = CloseSide::Right;
    s.close_size = 18;
    s.close_normal = {Fill::Vertical(Rgb(0x2D4573), Rgb(0x1B2C50)), Rgb(0x4B6AA6), {}};
    s.close_hot = {Fill::Vertical(Rgb(0xD9534A), Rgb(0xA52A24)), Rgb(0xF08A80), {}};
    s.close_pressed = {Fill::Vertical(Rgb(0x8E1F1A), Rgb(0xB5362E)), Rgb(0xD06A60), {}};
    s.close_glyph = Rgb(0xDCE6FA);
    s.close_glyph_width = 1.8;
    s.client_fill = Fill::Vertical(Rgb(0x1C2C50), Rgb(0x14203D));
    s.text_color = Rgb(0xDCE6F7);
    s.body_font = {12, false};
    s.button_font = {12, true};
    s.button_bar_fill = Fill::Vertical(Rgb(0x111B33), Rgb(0x0D1629));
    s.button_bar_line = Rgb(0x2B416B);
    s.button_height = 26;
    s.button_min_width = 80;
    s.button_radius = 4;
    s.button_normal = {Fill::Vertical(Rgb(0x35558F), Rgb(0x1F3866)),
                       Rgb(0x4F74B8),
                       Rgb(0xF0F5FF),
                       {0, 0, 0, 0},
                       Rgba(0xFFFFFF, 28)};
    s.button_hot = {Fill::Vertical(Rgb(0x3A5C99), Rgb(0x23427A)),
                    Rgb(0x7FA6E8),
                    Rgb(0xFFFFFF),
                    {0, 0, 0, 0},
                    Rgba(0xFFFFFF, 36)};
    s.button_default = {Fill::Vertical(Rgb(0x25609E), Rgb(0x153F73)), Rgb(0x87DBFF), Rgb(0xFFFFFF),
                        Rgba(0x53CBFF, 90), Rgba(0xFFFFFF, 32)};
    s.button_pressed = {Fill::Vertical(Rgb(0x132648), Rgb(0x1F3A69)), Rgb(0x53CBFF), Rgb(0xCFE0FF)};
    s.focus_mark = FocusMark::Ring;
    s.focus_color = Rgba(0x53CBFF, 200);
    return s;
  }());
  return *skin;
}

}  // namespace enk::dialog
