// SPDX-License-Identifier: BSD-2-Clause
// Sky-blue glass: a glossy light blue title bar and frame, a red glass close button, a white to
// pale blue client area and glassy blue buttons with a bright gloss on the upper half.
#include "dialog/skins/looks.h"
#include "platform/immortal.h"

namespace enk::dialog {

const SkinDescription& BlueGlassSkin() {
  // Never destroyed: the library runs no code of its own at unload.
  static const platform::Immortal<SkinDescription> skin([] {
    SkinDescription s;
    s.name = "BlueGlass";
    s.frame_outer = Rgb(0x2B5F8E);
    s.frame = Fill::Vertical(Rgb(0x9FCBF0), Rgb(0x6AA5D8));
    s.frame_width = 5;
    s.corner_radius = 9;
    s.bottom_radius = 6;
    s.title_height = 26;
    s.title_fill =
        Fill{{{0, Rgb(0xBFE0FA)}, {0.5, Rgb(0x8CC4EF)}, {0.51, Rgb(0x6FAFE6)}, {1, Rgb(0x8CC6F0)}}};
    s.title_gloss = Rgba(0xFFFFFF, 70);
    s.title_text = Rgb(0x0E2E4E);
    s.title_text_shadow = Rgba(0xFFFFFF, 160);
    s.title_font = {12, true};
    s.close_shape = CloseShape::RoundedSquare;
    s.close_side = CloseSide::Right;
    s.close_size = 20;
    s.close_normal = {
        Fill{{{0, Rgb(0xF0A596)}, {0.5, Rgb(0xDE6B55)}, {0.51, Rgb(0xC8402A)}, {1, Rgb(0xE0806A)}}},
        Rgb(0x7A1E12),
        {},
        Rgba(0xFFFFFF, 60),
        Rgba(0xFFFFFF, 60)};
    s.close_hot = {
        Fill{{{0, Rgb(0xFFC0B0)}, {0.5, Rgb(0xF0806A)}, {0.51, Rgb(0xE0503A)}, {1, Rgb(0xF5A090)}}},
        Rgb(0x7A1E12),
        {},
        Rgba(0xFFFFFF, 80),
        Rgba(0xFFFFFF, 70)};
    s.close_pressed = {Fill::Vertical(Rgb(0xA8301E), Rgb(0xD05A44)), Rgb(0x5E150C), {}};
    s.close_glyph = Rgb(0xFFFFFF);
    s.close_glyph_edge = Rgb(0x7A1E12);
    s.close_glyph_width = 2.2;
    s.client_fill = Fill::Vertical(Rgb(0xFFFFFF), Rgb(0xE3F0FB));
    s.text_color = Rgb(0x10263D);
    s.body_font = {12, false};
    s.button_font = {12, false};
    s.button_height = 24;
    s.button_min_width = 78;
    s.button_radius = 3;
    s.button_normal = {
        Fill{{{0, Rgb(0xF2F9FF)}, {0.5, Rgb(0xE0EFFB)}, {0.51, Rgb(0xC6E1F6)}, {1, Rgb(0xDDEEFB)}}},
        Rgb(0x6E97BC), Rgb(0x10263D), Rgba(0xFFFFFF, 120)};
    s.button_hot = {
        Fill{{{0, Rgb(0xEAF6FF)}, {0.5, Rgb(0xC8E6FC)}, {0.51, Rgb(0xA3D3F7)}, {1, Rgb(0xC2E4FB)}}},
        Rgb(0x3C7FB1), Rgb(0x10263D), Rgba(0xFFFFFF, 140)};
    s.button_default = {
        Fill{{{0, Rgb(0xDDF0FF)}, {0.5, Rgb(0xAED8F8)}, {0.51, Rgb(0x86C2F0)}, {1, Rgb(0xB2DBF8)}}},
        Rgb(0x1E496E), Rgb(0x0A1F33), Rgba(0x5FD0FF, 200)};
    s.button_pressed = {
        Fill{{{0, Rgb(0x9ACBEF)}, {0.5, Rgb(0x7FB9E6)}, {0.51, Rgb(0x62A6DC)}, {1, Rgb(0x8CC2EA)}}},
        Rgb(0x245E90), Rgb(0x0A1F33)};
    s.focus_mark = FocusMark::Ring;
    s.focus_color = Rgb(0x2A86D1);
    return s;
  }());
  return *skin;
}

}  // namespace enk::dialog
