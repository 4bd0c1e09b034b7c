// SPDX-License-Identifier: BSD-2-Clause
// Every look against the WCAG 2.x contrast minimums, from the skin data: the focus indicator of
// a button that is not the default (the keyboard user's only sign of where Space goes) at 3:1
// against what surrounds it, the close button's cross at 3:1 against what touches it, the
// default button told from the others at 3:1 by at least one of its marks, and button captions
// at 4.5:1 against every colour of their face.
// Relative luminance and contrast ratio follow WCAG 2.x's definitions, computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialog/skins/skin.h"

namespace enk::dialog {
namespace {

double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Color c) {
  return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

double Ratio(Color a, Color b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour painted over an opaque one.
Color Over(Color top, Color under) {
  auto mix = [&](std::uint8_t t, std::uint8_t u) {
    return static_cast<std::uint8_t>(std::lround(u + (t - u) * (top.a / 255.0)));
  };
  return Color{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

std::vector<Color> StopColours(const Fill& fill) {
  std::vector<Color> out;
  for (const GradientStop& stop : fill.stops) out.push_back(stop.color);
  return out;
}

// The lowest ratio of colour (painted over each background) against that background.
double WorstAgainst(Color colour, const std::vector<Color>& backgrounds) {
  double worst = 100;
  for (const Color& b : backgrounds) worst = std::min(worst, Ratio(Over(colour, b), b));
  return worst;
}

// The fill's colour at t (0 top, 1 bottom), interpolated between its stops channel by channel.
Color ColourAt(const Fill& fill, double t) {
  const std::vector<GradientStop>& s = fill.stops;
  if (t <= s.front().at) return s.front().color;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (t <= s[i].at) {
      const double f = (t - s[i - 1].at) / (s[i].at - s[i - 1].at);
      auto mix = [f](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
      };
      const Color a = s[i - 1].color;
      const Color b = s[i].color;
      return Color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
    }
  }
  return s.back().color;
}

// A face's colours from top to bottom: its stops, and the gloss over those of the upper half.
std::vector<Color> FaceColours(const ButtonFace& face) {
  std::vector<Color> out = StopColours(face.fill);
  if (face.gloss.a > 0) {
    for (const GradientStop& stop : face.fill.stops) {
      if (stop.at <= 0.5) out.push_back(Over(face.gloss, stop.color));
    }
  }
  return out;
}

const SkinStyle kLooks[] = {SkinStyle::WinXP, SkinStyle::MacOS, SkinStyle::DeepBlue,
                            SkinStyle::Protein, SkinStyle::BlueGlass};

TEST(Contrast, FocusIndicatorStandsOutAtThreeToOne) {
  for (SkinStyle look : kLooks) {
    const SkinDescription& s = SkinFor(look);
    if (s.focus_mark == FocusMark::Ring) {
      // Around the button: the strip behind the row, else the client area.
      const Fill& around = s.button_bar_fill.Empty() ? s.client_fill : s.button_bar_fill;
      EXPECT_GE(WorstAgainst(s.focus_color, StopColours(around)), 3.0) << s.name;
    } else {
      // Dots on the face of a button that is not the default, under the pointer or not.
      for (const ButtonFace* face : {&s.button_normal, &s.button_hot}) {
        EXPECT_GE(WorstAgainst(s.focus_color, StopColours(face->fill)), 3.0) << s.name;
      }
    }
  }
}

TEST(Contrast, TheCloseButtonsCrossStandsOutAtThreeToOne) {
  for (SkinStyle look : kLooks) {
    const SkinDescription& s = SkinFor(look);
    // The states in which the control is looked for: at rest and under the pointer.
    for (const ButtonFace* face : {&s.close_normal, &s.close_hot}) {
      // A cross shown only under the pointer leaves a coloured dot at rest: nothing says close.
      EXPECT_FALSE(s.close_glyph_on_hover_only) << s.name;
      // The cross against its edge where it has one, else against every colour of the face.
      const std::vector<Color> around =
          s.close_glyph_edge.a > 0 ? std::vector<Color>{s.close_glyph_edge} : FaceColours(*face);
      EXPECT_GE(WorstAgainst(s.close_glyph, around), 3.0)
          << s.name << (face == &s.close_hot ? " hot" : " normal");
    }
  }
}

TEST(Contrast, TheDefaultButtonStandsApartAtThreeToOne) {
  for (SkinStyle look : kLooks) {
    const SkinDescription& s = SkinFor(look);
    const ButtonFace& def = s.button_default;
    const ButtonFace& normal = s.button_normal;
    // The worst ratio, down the button, of what the default shows against what a normal button
    // shows in the same place: the face itself, and the ring just inside the border.
    double face = 100;
    double ring = 100;
    for (double t = 0; t <= 1.0; t += 0.05) {
      const Color d = ColourAt(def.fill, t);
      const Color n = ColourAt(normal.fill, t);
      face = std::min(face, Ratio(d, n));
      const Color d_ring = def.inner_border.a > 0 ? Over(def.inner_border, d) : d;
      const Color n_ring = normal.inner_border.a > 0 ? Over(normal.inner_border, n) : n;
      ring = std::min(ring, Ratio(d_ring, n_ring));
    }
    const double edge = Ratio(def.border, normal.border);
    EXPECT_GE(std::max({face, ring, edge}), 3.0)
        << s.name << ": face " << face << ", ring " << ring << ", edge " << edge;
  }
}

TEST(Contrast, ButtonCaptionsReadAtFourAndAHalfToOne) {
  for (SkinStyle look : kLooks) {
    const SkinDescription& s = SkinFor(look);
    const std::pair<const char*, const ButtonFace*> faces[] = {{"normal", &s.button_normal},
                                                               {"hot", &s.button_hot},
                                                               {"default", &s.button_default},
                                                               {"pressed", &s.button_pressed}};
    for (const auto& [state, face] : faces) {
      // The caption crosses the face's gradient and, in its upper half, the gloss over it.
      std::vector<Color> under = StopColours(face->fill);
      if (face->gloss.a > 0) {
        for (const GradientStop& stop : face->fill.stops)
          under.push_back(Over(face->gloss, stop.color));
      }
      for (const Color& b : under) {
        EXPECT_GE(Ratio(face->text, b), 4.5) << s.name << " " << state;
      }
    }
  }
}

}  // namespace
}  // namespace enk::dialog
