// SPDX-License-Identifier: BSD-2-Clause
// Graphite title bar with white text and a round close button that turns orange, a warm light
// client area over a darker button strip, flat light buttons and a burnt-orange default button.
#include "dialog/skins/looks.h"
#include "platform/immortal.h"

namespace enk::dialog {

const SkinDescription& ProteinSkin() {
  // Never destroyed: the library runs no code of its own at unload.
  static const platform::Immortal<SkinDescription> skin([] {
    SkinDescription s;
    s.name = "Protein";
    s.frame_outer = Rgb(0x26282C);
    s.frame = Fill::Solid(Rgb(0x45484E));
    s.frame_width = 2;
    s.corner_radius = 3;
    s.bottom_radius = 3;
    s.title_height = 28;
    s.title_fill = Fill{{{0, Rgb(0x6A6E75)}, {0.08, Rgb(0x5A5E65)}, {1, Rgb(0x383B40)}}};
    s.title_line = Rgb(0xF08C1E);
    s.title_text = Rgb(0xFFFFFF);
    s.title_text_shadow = Rgb(0x1E2023);
    s.title_font = {13, true};
    s.title_padding = 10;
    s.close_shape = CloseShape::Circle;
    s.close_side = CloseSide::Right;
    s.close_size = 18;
    s.close_normal = {Fill::Vertical(Rgb(0x7B7F87), Rgb(0x5B5F66)), Rgb(0x2D2F33), {}};
    s.close_hot = {Fill::Vertical(Rgb(0xFFB057), Rgb(0xE9781A)), Rgb(0x9E4A08), {}};
    s.close_pressed = {Fill::Vertical(Rgb(0xC4610F), Rgb(0xE08426)), Rgb(0x7E3A05), {}};
    s.close_glyph = Rgb(0xFFFFFF);
    s.close_glyph_edge = Rgb(0x2D2F33);
    s.close_glyph_width = 2;
    s.client_fill = Fill::Solid(Rgb(0xF4F2EE));
    s.text_color = Rgb(0x2B2B2B);
    s.body_font = {12, false};
    s.button_font = {12, false};
    s.margin = 16;
    s.button_bar_fill = Fill::Vertical(Rgb(0xE4E0D9), Rgb(0xD8D3CA));
    s.button_bar_line = Rgb(0xC4BEB3);
    s.button_height = 26;
    s.button_min_width = 82;
    s.button_radius = 4;
    s.button_spacing = 8;
    s.button_normal = {Fill::Vertical(Rgb(0xFFFFFF), Rgb(0xE9E6E1)), Rgb(0xA39D92), Rgb(0x2B2B2B)};
    s.button_hot = {Fill::Vertical(Rgb(0xFFFFFF), Rgb(0xF6EFE4)), Rgb(0xE58A2A), Rgb(0x2B2B2B)};
    s.button_default = {Fill::Vertical(Rgb(0xA84E08), Rgb(0x974404)),
                        Rgb(0x7E3A05),
                        Rgb(0xFFFFFF),
                        {0, 0, 0, 0},
                        Rgba(0xFFFFFF, 24)};
    s.button_pressed = {Fill::Vertical(Rgb(0x8E4308), Rgb(0xA85208)), Rgb(0x6A3204), Rgb(0xFFFFFF)};
    s.focus_mark = FocusMark::Ring;
    s.focus_color = Rgb(0xB85A0C);
    return s;
  }());
  return *skin;
}

}  // namespace enk::dialog
