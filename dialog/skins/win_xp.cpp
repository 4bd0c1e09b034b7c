// SPDX-License-Identifier: BSD-2-Clause
// Blue title bar with rounded top corners and a thick blue frame, a warm beige client area,
// white rounded buttons with a dark blue border, an orange glow under the pointer.
#include "dialog/skins/looks.h"
#include "platform/immortal.h"

namespace enk::dialog {

// Fills one SkinDescription in a lambda on the first call and returns a reference to that same
// object from then on. Members not set here keep the defaults of SkinDescription. The hot and
// default buttons start as copies of the normal one, so the order of those assignments matters.
const SkinDescription& WinXPSkin() {
  // Never destroyed: the library runs no code of its own at unload.
  static const platform::Immortal<SkinDescription> skin([] {
    SkinDescription s;
    s.name = "WinXP";
    s.frame_outer = Rgb(0x0831D9);
    s.frame = Fill::Vertical(Rgb(0x166AEE), Rgb(0x0B4FD4));
    s.frame_width = 4;
    s.corner_radius = 8;
    s.bottom_radius = 0;
    s.title_height = 26;
    // Stops rise from 0 to 1; the large colour step within the first 0.12 makes a bright edge, and
    // the rest darkens slowly.
    s.title_fill = Fill{{{0.0, Rgb(0x3D95FF)},
                         {0.12, Rgb(0x1F74F6)},
                         {0.45, Rgb(0x0A5FE8)},
                         {0.85, Rgb(0x0854DB)},
                         {1.0, Rgb(0x0B4CC4)}}};
    s.title_text = Rgb(0xFFFFFF);
    s.title_text_shadow = Rgb(0x0A1E6E);
    s.title_font = {13, true};
    s.close_shape = CloseShape::RoundedSquare;
    s.close_side = CloseSide::Right;
    s.close_size = 20;
    s.close_normal = {Fill::Vertical(Rgb(0xE8866A), Rgb(0xC8391B)),
                      Rgb(0xFFFFFF),
                      {},
                      {0, 0, 0, 0},
                      Rgba(0xFFFFFF, 50)};
    s.close_hot = {Fill::Vertical(Rgb(0xF7A88C), Rgb(0xE0502A)),
                   Rgb(0xFFFFFF),
                   {},
                   {0, 0, 0, 0},
                   Rgba(0xFFFFFF, 70)};
    // The gradient runs from darker to lighter, the reverse of the normal and hot states, and the
    // last colour is fully transparent where theirs is white at alpha 50 and 70.
    s.close_pressed = {Fill::Vertical(Rgb(0xB5341A), Rgb(0xD4583A)),
                       Rgb(0xFFFFFF),
                       {},
                       {0, 0, 0, 0},
                       {0, 0, 0, 0}};
    s.close_glyph = Rgb(0xFFFFFF);
    s.close_glyph_edge = Rgb(0x8C2410);
    s.close_glyph_width = 2.2;
    s.client_fill = Fill::Solid(Rgb(0xECE9D8));
    s.text_color = Rgb(0x000000);
    s.body_font = {12, false};
    s.button_font = {12, false};
    s.button_height = 24;
    s.button_min_width = 76;
    s.button_radius = 3;
    s.button_normal = {Fill{{{0, Rgb(0xFFFFFF)}, {0.7, Rgb(0xF3F2EC)}, {1, Rgb(0xD6D0C5)}}},
                       Rgb(0x003C74), Rgb(0x000000)};
    // Copied after button_normal is complete: hot and default differ from it only in inner_border,
    // so a change to the normal fill, border or text colour reaches both.
    s.button_hot = s.button_normal;
    s.button_hot.inner_border = Rgb(0xF8B330);
    s.button_default = s.button_normal;
    s.button_default.inner_border = Rgb(0x3D6AD6);
    // Written out in full, as its fill starts at the darkest stop and lightens, opposite to
    // button_normal.
    s.button_pressed = {Fill{{{0, Rgb(0xD1CCC1)}, {0.3, Rgb(0xE3E1DA)}, {1, Rgb(0xEFEEEA)}}},
                        Rgb(0x003C74), Rgb(0x000000)};
    s.focus_mark = FocusMark::DottedRect;
    s.focus_color = Rgb(0x202020);
    return s;
  }());
  return *skin;
}

}  // namespace enk::dialog
