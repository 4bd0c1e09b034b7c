// SPDX-License-Identifier: BSD-2-Clause
// The dialog model without a display: layout, hit testing, keyboard, pointer and the result.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialog/model/canvas.h"
#include "dialog/model/dialog_model.h"
#include "dialog/model/icons.h"
#include "dialog/msg_all_settings.h"
#include "dialog/skins/skin.h"
#include "tests/dialog/fake_metrics.h"

namespace enk::dialog {
namespace {

using test::FixedMetrics;

// The default screen of the tests. At the 7 pixels a character of the fixed metrics, a line as
// wide as this screen holds at most 146 characters, which is what makes the long texts below wrap
// or be cut.
constexpr Size kScreen{1024, 768};
constexpr std::string_view kMark = "\xE2\x80\xA6";  // the ellipsis, in UTF-8
// The looks that the layout and paint tests loop over. SkinStyle::FromThemeFile is left out
// because it resolves to the DeepBlue description, as the Skins tests check.
const SkinStyle kLooks[] = {SkinStyle::WinXP, SkinStyle::MacOS, SkinStyle::DeepBlue,
                            SkinStyle::Protein, SkinStyle::BlueGlass};

// Builds the dialog through ApplyMsgAllArguments, so captions, results and icons follow from
// msgAll's numbers and not from setters. Many tests write Fixture f(*MsgAllDialog(n)): the dialog
// is destroyed at the end of that declaration, so they need a model that no longer refers to it
// once constructed.
std::unique_ptr<SkinMessageDialog> MsgAllDialog(std::int32_t buttons, std::int32_t style = 2,
                                                std::int32_t icon = 1,
                                                std::string text = "Simpan perubahan?",
                                                std::string caption = "Konfirmasi") {
  auto d = std::make_unique<SkinMessageDialog>();
  ApplyMsgAllArguments(*d, text, caption, icon, style, buttons);
  return d;
}

// A model with the fixed metrics and the look the dialog names. Members are built in the order
// they are declared, so metrics must stay above model: the model's constructor already receives
// the metrics and would otherwise get an object that is not constructed yet.
struct Fixture {
  explicit Fixture(const SkinMessageDialog& d, Size screen = kScreen)
      : model(d, SkinFor(d.UIStyle()), metrics, screen) {}
  FixedMetrics metrics;
  DialogModel model;

  // The halves are rounded down, so the point lies inside any rectangle at least one pixel wide
  // and high: x 10 and width 75 give 47.
  Point Centre(const Rect& r) const { return {r.x + r.w / 2, r.y + r.h / 2}; }
  Point ButtonCentre(int i) const { return Centre(model.GetLayout().buttons[i].rect); }
  // Moves before pressing, as a real pointer does. The reactions are dropped, so a test that needs
  // them calls the three methods itself.
  void Click(Point p) {
    model.PointerMove(p);
    model.PointerDown(p);
    model.PointerUp(p);
  }
};

// Anchors the row by its last button, which ends exactly one margin from the client's right and
// bottom edges; the first button only has to stay clear of the left margin, the message and the
// icon.
TEST(DialogLayout, ButtonsStandInOneRowAtTheBottomRightNumberedFromTheLeft) {
  for (SkinStyle look : kLooks) {
    // 4 and 7 go past the three captions msgAll has, to cover the buttons without a caption.
    for (int count : {1, 2, 3, 4, 7}) {
      auto d = MsgAllDialog(count);
      d->SetUIStyle(look);
      const Fixture f(*d);
      const Layout& l = f.model.GetLayout();
      const SkinDescription& s = f.model.Skin();
      ASSERT_EQ(l.buttons.size(), static_cast<std::size_t>(count));
      const std::vector<std::string> captions = {"Ya", "Tidak", "Cancel"};
      for (int i = 0; i < count; ++i) {
        const ButtonLayout& b = l.buttons[i];
        EXPECT_EQ(b.caption, i < 3 ? captions[i] : "") << s.name << " button " << i;
        // The first button gives 1, the second and third both give 2, and the rest have 0, which
        // means no result: clicking such a button leaves the dialog open.
        EXPECT_EQ(b.result, i == 0 ? 1 : i < 3 ? 2 : 0);
        EXPECT_EQ(b.rect.y, l.buttons[0].rect.y);
        EXPECT_EQ(b.rect.w, l.buttons[0].rect.w);
        EXPECT_EQ(b.rect.h, s.button_height);
        if (i > 0) {
          EXPECT_GT(b.rect.x, l.buttons[i - 1].rect.Right()) << s.name;
        }
      }
      EXPECT_EQ(l.buttons.back().rect.Right(), l.client.Right() - s.margin) << s.name;
      EXPECT_EQ(l.buttons.back().rect.Bottom(), l.client.Bottom() - s.margin) << s.name;
      EXPECT_GE(l.buttons.front().rect.x, l.client.x + s.margin) << s.name;
      EXPECT_GE(l.buttons.front().rect.y, l.message.Bottom()) << s.name;
      EXPECT_GE(l.buttons.front().rect.y, l.icon.Bottom()) << s.name;
    }
  }
}

TEST(DialogLayout, ButtonCountsWithoutButtons) {
  // 256 and 512 are 0x100 and 0x200, whose low byte is zero, and they must behave as 0 does; 255,
  // the largest value of one byte, gives 255 buttons in the next test.
  for (std::int32_t given : {0, 256, 512}) {
    const Fixture f(*MsgAllDialog(given));
    EXPECT_TRUE(f.model.GetLayout().buttons.empty()) << given;
    EXPECT_TRUE(f.model.GetLayout().button_bar.Empty());
    // -1 stands for no button, so code that indexes the buttons with it must check first.
    EXPECT_EQ(f.model.DefaultButton(), -1);
    EXPECT_EQ(f.model.FocusedButton(), -1);
  }
}

// 1024 pixels shared by 255 buttons leave about 4 pixels each, gaps included, so the usual minimum
// width cannot hold. What must survive is the order from the left, a width of at least 1 and a
// window no wider than the screen.
TEST(DialogLayout, ManyButtonsNarrowToFitTheScreen) {
  const Fixture f(*MsgAllDialog(255));
  const Layout& l = f.model.GetLayout();
  ASSERT_EQ(l.buttons.size(), 255u);
  EXPECT_LE(l.window.w, kScreen.w);
  EXPECT_GE(l.buttons.front().rect.x, l.client.x);
  for (std::size_t i = 1; i < l.buttons.size(); ++i) {
    EXPECT_GT(l.buttons[i].rect.x, l.buttons[i - 1].rect.x);
    EXPECT_GE(l.buttons[i].rect.w, 1);
  }
}

TEST(DialogLayout, IconTakesTheLeftAndTheMessageTakesItsPlaceWithoutOne) {
  for (SkinStyle look : kLooks) {
    for (int icon : {0, 1, 2, 3, 4, 5, -1}) {
      auto d = MsgAllDialog(2, 0, icon);
      d->SetUIStyle(look);
      const Fixture f(*d);
      const Layout& l = f.model.GetLayout();
      const SkinDescription& s = f.model.Skin();
      // Of msgAll's icon numbers, 1, 3 and 4 show an icon; 0, 2 and values out of range such as 5
      // and -1 show none.
      const bool shown = icon == 1 || icon == 3 || icon == 4;
      EXPECT_EQ(!l.icon.Empty(), shown) << s.name << " icon " << icon;
      if (shown) {
        EXPECT_EQ(l.icon,
                  (Rect{l.client.x + s.margin, l.client.y + s.margin, s.icon_size, s.icon_size}));
        EXPECT_EQ(l.message.x, l.icon.Right() + s.icon_gap);
      } else {
        // Without an icon neither its width nor its gap is reserved: the message starts at the
        // margin, where the icon would have stood.
        EXPECT_EQ(l.message.x, l.client.x + s.margin);
      }
    }
  }
}

// Compares three lengths. The 300 characters of medium measure 2100 pixels, wider than the screen,
// so they must wrap. The 100,000 of huge need more than 600 lines even at full screen width, while
// 768 pixels hold about 59 lines of 13 pixels, so that text must be cut.
TEST(DialogLayout, ALongMessageWrapsAndTheDialogGrowsUpToTheScreen) {
  const std::string word = "kata ";
  std::string medium;
  for (int i = 0; i < 60; ++i) medium += word;  // 300 characters
  std::string huge;
  for (int i = 0; i < 20000; ++i) huge += word;
  const Fixture one_line(*MsgAllDialog(2, 2, 1, "pendek"));
  const Fixture wrapped(*MsgAllDialog(2, 2, 1, medium));
  const Fixture flooded(*MsgAllDialog(2, 2, 1, huge));
  // One description serves for all three fixtures, since they are built with the same style
  // number.
  const SkinDescription& s = wrapped.model.Skin();

  EXPECT_EQ(one_line.model.GetLayout().lines.size(), 1u);
  const Layout& w = wrapped.model.GetLayout();
  EXPECT_GT(w.lines.size(), 1u);
  EXPECT_LE(w.message.w, s.max_text_width);
  EXPECT_GT(w.window.w, one_line.model.GetLayout().window.w);
  EXPECT_GT(w.window.h, one_line.model.GetLayout().window.h);
  // The height is exactly the lines times the line height, with no padding inside the message
  // rectangle; spacing around it belongs to the layout's margins.
  EXPECT_EQ(w.message.h, static_cast<int>(w.lines.size()) * w.line_height);

  // Too long for the screen at the usual width: it widens to the screen, then is cut.
  const Layout& fl = flooded.model.GetLayout();
  // The usual maximum width is given up only for a text that would not fit the screen's height,
  // which is why wrapped above stays within it and this one does not.
  EXPECT_GT(fl.message.w, s.max_text_width);
  EXPECT_LE(fl.window.w, kScreen.w);
  EXPECT_LE(fl.window.h, kScreen.h);
  // The cut must leave room for the button row: a message running under the buttons would still
  // pass the window size checks above.
  EXPECT_LE(fl.message.Bottom(), fl.buttons.front().rect.y);
  EXPECT_NE(fl.lines.back().find("\xE2\x80\xA6"), std::string::npos);
  // The line that carries the mark is measured too, so text has to be dropped to make room for the
  // mark.
  for (const std::string& line : fl.lines) {
    EXPECT_LE(flooded.metrics.TextWidth(FontRole::Body, line), fl.message.w);
  }
}

// How often the ellipsis mark stands in a text.
int Marks(std::string_view s) {
  // Searching on from at + 1 finds adjacent marks as well. Two marks cannot overlap, because the
  // first byte, 0xE2, does not occur again within the three bytes.
  int n = 0;
  for (std::size_t at = s.find(kMark); at != std::string_view::npos; at = s.find(kMark, at + 1)) {
    ++n;
  }
  return n;
}

TEST(DialogLayout, AMessageCutAtTheScreenEndsInOneMarkAtTheCut) {
  // Numbered words, so that what is shown must be the message's beginning.
  std::string message;
  // Gives "xxx 1 xxx 2 ..." with about 25,900 characters, or some 178 lines at full screen width,
  // so it is cut at every height tried below. The numbers make a skipped or repeated stretch
  // visible, which equal words would hide.
  for (int i = 1; i <= 3000; ++i) message += "xxx " + std::to_string(i) + " ";
  for (SkinStyle look : kLooks) {
    // Steps of 37 pixels, from 240 to 758, change how much of a line is left over at the bottom,
    // so the cut is tried with different remainders.
    for (int height = 240; height <= 768; height += 37) {
      auto d = MsgAllDialog(2, 2, 1, message);
      d->SetUIStyle(look);
      const Fixture f(*d, Size{kScreen.w, height});
      const Layout& l = f.model.GetLayout();
      const SkinDescription& s = f.model.Skin();
      ASSERT_FALSE(l.lines.empty());
      std::string shown;
      int marks = 0;
      for (const std::string& line : l.lines) {
        marks += Marks(line);
        // Wrapping drops the space at which it breaks a line, so one space between the lines
        // restores the message's own text for the comparison below.
        if (!shown.empty()) shown += ' ';
        shown += line;
        EXPECT_LE(l.message.x + f.metrics.TextWidth(FontRole::Body, line),
                  l.client.Right() - s.margin)
            << s.name << " " << height;
      }
      // Exactly one mark over all lines: wrapping alone must not add any, and the cut must not add
      // a second.
      EXPECT_EQ(marks, 1) << s.name << " " << height << ": " << l.lines.back();
      // Has to be an ASSERT: without the mark at the end, the resize below would take away real
      // text, or wrap around to a huge size if fewer than three bytes were shown.
      ASSERT_TRUE(shown.ends_with(kMark)) << s.name << " " << height;
      shown.resize(shown.size() - kMark.size());
      // What is left after removing the mark must be the message's beginning, byte for byte, so
      // nothing is lost before the cut.
      EXPECT_TRUE(message.starts_with(shown)) << s.name << " " << height;
      EXPECT_LE(l.window.h, height);
    }
  }
}

// Checks two things for each look: the geometry of every button, then how much of the three
// captions is still shown.
TEST(DialogLayout, CaptionsAreCutToTheirButtonsAndTheRowStaysReadable) {
  struct Case {
    const char* what;
    int count;
    Size screen;
    std::string first_caption;  // empty: "Ya"
    bool whole;                 // the three captions shown whole
  };
  // At 7 pixels a character the captions Ya, Tidak and Cancel need 14, 35 and 42 pixels. The long
  // caption has 36 characters, 252 pixels: with Tidak and Cancel that is 329, more than the
  // 320-pixel screen, and alone it leaves 8 of the 260 pixels for frame and margins. With whole
  // set to false a complete caption is still accepted.
  const Case cases[] = {
      {"255 buttons", 255, kScreen, "", true},
      {"255 buttons on a small screen", 255, {640, 480}, "", false},
      {"40 buttons", 40, {800, 600}, "", true},
      {"a long caption on a narrow screen",
       3,
       {320, 400},
       "Ya, simpan semua perubahan dan tutup",
       false},
      {"one long caption", 1, {260, 400}, "Ya, simpan semua perubahan dan tutup", false},
  };
  for (SkinStyle look : kLooks) {
    for (const Case& c : cases) {
      auto d = MsgAllDialog(c.count);
      d->SetUIStyle(look);
      // Set after msgAll's arguments are applied, so it replaces the caption they gave the first
      // button.
      if (!c.first_caption.empty()) d->SetButton1Caption(c.first_caption);
      const Fixture f(*d, c.screen);
      const Layout& l = f.model.GetLayout();
      const std::string where = std::string(f.model.Skin().name) + ", " + c.what;
      ASSERT_EQ(l.buttons.size(), static_cast<std::size_t>(c.count)) << where;
      EXPECT_LE(l.window.w, c.screen.w) << where;
      EXPECT_GE(l.buttons.front().rect.x, l.client.x) << where;
      for (std::size_t i = 0; i < l.buttons.size(); ++i) {
        const ButtonLayout& b = l.buttons[i];
        // Measured with the metrics the model was laid out with; the caption's start and this
        // width must both stay inside the button, which also holds for an empty caption of width
        // 0.
        const int w = f.metrics.TextWidth(FontRole::Button, b.caption);
        EXPECT_GE(b.caption_at.x, b.rect.x) << where << " button " << i;
        EXPECT_LE(b.caption_at.x + w, b.rect.Right()) << where << " button " << i;
        if (i + 1 < l.buttons.size()) {
          // Strictly less, so at least one free pixel separates neighbours even in the row of 255.
          EXPECT_LT(b.rect.Right(), l.buttons[i + 1].rect.x) << where << " button " << i;
        }
      }
      // The captioned buttons stay readable: whole where the row has room for them, else cut
      // with the mark, never to nothing.
      const std::string full[] = {c.first_caption.empty() ? "Ya" : c.first_caption, "Tidak",
                                  "Cancel"};
      // The bound of 3 leaves out the buttons without captions, and the minimum covers the case
      // with a single button.
      for (std::size_t i = 0; i < std::min<std::size_t>(3, l.buttons.size()); ++i) {
        const std::string& shown = l.buttons[i].caption;
        if (c.whole) {
          EXPECT_EQ(shown, full[i]) << where;
        } else {
          EXPECT_FALSE(shown.empty()) << where << " button " << i;
          // Either the whole caption or a beginning of it followed by the mark. The test with
          // ends_with comes first so that the subtraction cannot go below zero. The mark alone
          // also passes, since the empty text begins every caption.
          EXPECT_TRUE(shown == full[i] ||
                      (shown.ends_with(kMark) &&
                       full[i].starts_with(shown.substr(0, shown.size() - kMark.size()))))
              << where << ": " << shown;
        }
      }
    }
  }
}

// 60 characters measure 420 pixels, which the window can widen to hold; 400 measure 2800, which no
// window on a 1024-pixel screen can.
TEST(DialogLayout, LongCaptionWidensTheDialogAndIsShortenedOnlyAtTheScreen) {
  const Fixture fits(*MsgAllDialog(1, 2, 0, "x", std::string(60, 'C')));
  EXPECT_EQ(fits.model.GetLayout().title, std::string(60, 'C'));
  const Fixture cut(*MsgAllDialog(1, 2, 0, "x", std::string(400, 'C')));
  const Layout& l = cut.model.GetLayout();
  EXPECT_LE(l.window.w, kScreen.w);
  EXPECT_NE(l.title.find("\xE2\x80\xA6"), std::string::npos);
  // The shortened title, mark included, must end before the close button begins. This form of the
  // check is for a close button to the right of the title.
  EXPECT_LE(cut.metrics.TextWidth(FontRole::Title, l.title) + l.title_x, l.close_button.x);
}

TEST(DialogLayout, OpensCentredOnTheScreen) {
  // The odd size 801 x 601 covers the rounding: the remaining space is halved with integer
  // division, so a window 300 wide would open at x 250, not 250.5.
  for (const Size screen : {Size{1024, 768}, Size{1920, 1080}, Size{801, 601}}) {
    const Fixture f(*MsgAllDialog(2), screen);
    const Rect r = f.model.WindowRect();
    EXPECT_EQ(r.w, f.model.GetLayout().window.w);
    EXPECT_EQ(r.x, (screen.w - r.w) / 2);
    EXPECT_EQ(r.y, (screen.h - r.h) / 2);
  }
  auto d = MsgAllDialog(2);
  d->SetPosition(DialogPosition::Designed);
  // With the Designed position the window is not centred but starts at the screen's left edge.
  EXPECT_EQ(Fixture(*d).model.WindowRect().x, 0);
}

TEST(DialogLayout, CloseButtonSitsInTheTitleBarOnTheLooksSide) {
  for (SkinStyle look : kLooks) {
    auto d = MsgAllDialog(2);
    d->SetUIStyle(look);
    const Fixture f(*d);
    const Layout& l = f.model.GetLayout();
    EXPECT_GE(l.close_button.y, l.title_bar.y);
    EXPECT_LE(l.close_button.Bottom(), l.title_bar.Bottom());
    // The side comes from the look's description, and comparing it with which half of the window
    // the button is in checks both sides with one line.
    const bool right = f.model.Skin().close_side == CloseSide::Right;
    EXPECT_EQ(l.close_button.x > l.window.w / 2, right) << f.model.Skin().name;
  }
}

// Points are relative to the window. Rectangles are half open: x 10 and width 75 cover the pixels
// 10 to 84, and Right(), 85, is the first pixel outside. The corner checks below fail if either
// edge is off by one.
TEST(DialogHitTest, PartsOfTheWindow) {
  const Fixture f(*MsgAllDialog(3));
  const Layout& l = f.model.GetLayout();
  const DialogModel& m = f.model;
  EXPECT_EQ(m.HitTest(f.Centre(l.close_button)), (Hit{HitPart::CloseButton}));
  EXPECT_EQ(m.HitTest({l.title_bar.x + 2, l.title_bar.y + 2}), (Hit{HitPart::TitleBar}));
  EXPECT_EQ(m.HitTest({l.window.w / 2, 0}), (Hit{HitPart::TitleBar}));  // the frame above it
  for (int i = 0; i < 3; ++i) {
    const Rect& r = l.buttons[i].rect;
    EXPECT_EQ(m.HitTest(f.ButtonCentre(i)), (Hit{HitPart::Button, i}));
    EXPECT_EQ(m.HitTest({r.x, r.y}), (Hit{HitPart::Button, i}));
    EXPECT_EQ(m.HitTest({r.Right() - 1, r.Bottom() - 1}), (Hit{HitPart::Button, i}));
    EXPECT_EQ(m.HitTest({r.Right(), r.y}).part, HitPart::Client);  // the gap or the margin
  }
  EXPECT_EQ(m.HitTest(f.Centre(l.message)), (Hit{HitPart::Client}));
  // The window's width and height are themselves outside, like negative coordinates; all of them
  // must give the default Hit.
  EXPECT_EQ(m.HitTest({-1, 5}), (Hit{}));
  EXPECT_EQ(m.HitTest({l.window.w, 5}), (Hit{}));
  EXPECT_EQ(m.HitTest({5, l.window.h}), (Hit{}));
}

TEST(DialogKeyboard, YaIsTheDefaultAndHasTheFocus) {
  for (int count : {1, 2, 3, 4}) {
    const Fixture f(*MsgAllDialog(count));
    EXPECT_EQ(f.model.DefaultButton(), 0);
    EXPECT_EQ(f.model.FocusedButton(), 0);
  }
}

// The focus moves in a ring: from button 2 of three, Tab goes to 0, and from 0, Shift+Tab goes to
// 2. Left and Right move it as Shift+Tab and Tab do. The fourth button takes the focus although it
// has no result, and without buttons the focus stays at -1.
TEST(DialogKeyboard, TabAndShiftTabCycleTheFocus) {
  struct Case {
    int count;
    std::vector<std::pair<Key, bool>> keys;  // key, shift
    int focus;
  };
  const Case cases[] = {
      {3, {{Key::Tab, false}}, 1},
      {3, {{Key::Tab, false}, {Key::Tab, false}}, 2},
      {3, {{Key::Tab, false}, {Key::Tab, false}, {Key::Tab, false}}, 0},
      {3, {{Key::Tab, true}}, 2},
      {3, {{Key::Tab, true}, {Key::Tab, true}}, 1},
      {2, {{Key::Tab, false}, {Key::Tab, true}}, 0},
      {1, {{Key::Tab, false}}, 0},
      {4, {{Key::Tab, true}}, 3},
      {3, {{Key::Right, false}}, 1},
      {3, {{Key::Left, false}}, 2},
      {0, {{Key::Tab, false}}, -1},
  };
  for (const Case& c : cases) {
    Fixture f(*MsgAllDialog(c.count));
    // The fields of Modifiers are shift, ctrl, alt and, left out here, the logo key.
    for (const auto& [key, shift] : c.keys) f.model.KeyDown(key, Modifiers{shift, false, false});
    EXPECT_EQ(f.model.FocusedButton(), c.focus) << "count " << c.count;
    EXPECT_FALSE(f.model.Closed());
  }
}

struct KeyCase {
  int count;
  int tabs;  // Tab presses before the key
  Key key;
  Modifiers mods;
  std::optional<std::int32_t> result;  // nullopt: stays open
};

// Enter goes to the default button wherever the focus is. Escape needs a cancel button, so it does
// nothing with one button or none, while Alt+F4 gives 2 whatever the count. F4 without Alt, Ctrl+C
// and other keys leave the dialog open.
TEST(DialogKeyboard, KeysThatCloseAndKeysThatDoNot) {
  const Modifiers none{};
  const Modifiers ctrl{false, true, false};
  const Modifiers alt{false, false, true};
  const KeyCase cases[] = {
      {1, 0, Key::Enter, none, 1},
      {2, 0, Key::Enter, none, 1},
      {2, 1, Key::Enter, none, 1},  // focus on "Tidak": Enter is still the default's
      {3, 2, Key::Enter, none, 1},
      {4, 3, Key::Enter, none, 1},
      {0, 0, Key::Enter, none, std::nullopt},
      {1, 0, Key::Escape, none, std::nullopt},  // no cancel button
      {2, 0, Key::Escape, none, 2},
      {3, 0, Key::Escape, none, 2},
      {4, 0, Key::Escape, none, 2},
      {0, 0, Key::Escape, none, std::nullopt},
      {1, 0, Key::F4, alt, 2},
      {0, 0, Key::F4, alt, 2},
      {2, 0, Key::F4, none, std::nullopt},
      {2, 0, Key::C, ctrl, std::nullopt},
      {2, 0, Key::Other, none, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    Fixture f(*MsgAllDialog(c.count));
    for (int i = 0; i < c.tabs; ++i) f.model.KeyDown(Key::Tab, none);
    const unsigned reaction = f.model.KeyDown(c.key, c.mods);
    EXPECT_EQ(f.model.Closed(), c.result.has_value()) << "count " << c.count << " tabs " << c.tabs;
    // The reaction is a set of bits, so kClose is masked out; it must be reported exactly when the
    // model has closed, as the caller learns of the closing from it.
    EXPECT_EQ((reaction & kClose) != 0, c.result.has_value());
    if (c.result) {
      EXPECT_EQ(f.model.ModalResult(), *c.result);
    }
  }
}

TEST(DialogKeyboard, SpacePressesTheFocusedButtonOnRelease) {
  // Unlike Enter, Space goes to the focused button. Three tabs reach the fourth button, which has
  // no result, so its release leaves the dialog open.
  const std::pair<int, std::optional<std::int32_t>> cases[] = {
      {0, 1}, {1, 2}, {2, 2}, {3, std::nullopt}};  // tabs from "Ya" in a 4-button dialog
  for (const auto& [tabs, result] : cases) {
    Fixture f(*MsgAllDialog(4));
    for (int i = 0; i < tabs; ++i) f.model.KeyDown(Key::Tab, {});
    // Pressing only asks for a repaint, to draw the button pushed in; the choice is made at the
    // release, which can still be prevented.
    EXPECT_EQ(f.model.KeyDown(Key::Space, {}), kRepaint);
    EXPECT_FALSE(f.model.Closed());
    f.model.KeyUp(Key::Space, {});
    EXPECT_EQ(f.model.Closed(), result.has_value()) << tabs;
    if (result) {
      EXPECT_EQ(f.model.ModalResult(), *result);
    }
  }
  // Moving the focus while Space is held lets go of the press.
  Fixture f(*MsgAllDialog(2));
  f.model.KeyDown(Key::Space, {});
  f.model.KeyDown(Key::Tab, {});
  f.model.KeyUp(Key::Space, {});
  // The release finds no press to finish: neither Ya, where Space went down, nor Tidak, which now
  // has the focus, is chosen.
  EXPECT_FALSE(f.model.Closed());
}

TEST(DialogKeyboard, SpaceWithAltOrTheLogoKeyPressesNothing) {
  const Modifiers alt{false, false, true};
  // The fourth field is the logo key.
  const Modifiers super{false, false, false, true};
  for (const Modifiers& held : {alt, super}) {
    // The chord from the start (Alt+Space, the window menu's), and the modifier pressed while
    // Space is down.
    Fixture chord(*MsgAllDialog(2));
    // kNothing and not kRepaint: the press must not even begin, so the button is never drawn
    // pushed in.
    EXPECT_EQ(chord.model.KeyDown(Key::Space, held), kNothing);
    chord.model.KeyUp(Key::Space, held);
    EXPECT_FALSE(chord.model.Closed()) << held.alt;

    Fixture late(*MsgAllDialog(2));
    late.model.KeyDown(Key::Space, {});
    // Space went down alone here, so there is a press to drop: the modifiers at the release decide
    // as well as those at the press.
    late.model.KeyUp(Key::Space, held);
    EXPECT_FALSE(late.model.Closed()) << held.alt;
    // Space alone still presses afterwards.
    late.model.KeyDown(Key::Space, {});
    late.model.KeyUp(Key::Space, {});
    EXPECT_EQ(late.model.ModalResult(), 1);
  }
}

// A letter works in either case, and only for a button that is there: c needs the third button, t
// the second. The letter a does nothing although Ya contains it, because each caption has one
// access letter. Ctrl+Alt is refused as well; many keyboard layouts send it for AltGr, which types
// characters.
TEST(DialogKeyboard, AltAndAnAccessLetterChooseItsButton) {
  const Modifiers alt{false, false, true};
  const Modifiers ctrl_alt{false, true, true};
  struct Case {
    int count;
    char32_t letter;
    Modifiers mods;
    std::optional<std::int32_t> result;
  };
  const Case cases[] = {
      {3, 'y', alt, 1},
      {3, 'Y', alt, 1},
      {3, 't', alt, 2},
      {3, 'T', alt, 2},
      {3, 'c', alt, 2},
      {2, 'c', alt, std::nullopt},
      {1, 't', alt, std::nullopt},
      {3, 'x', alt, std::nullopt},
      {3, 'a', alt, std::nullopt},
      {3, 'y', {}, std::nullopt},
      {3, 'y', ctrl_alt, std::nullopt},
      {0, 'y', alt, std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f(*MsgAllDialog(c.count));
    const unsigned reaction = f.model.AccessKey(c.letter, c.mods);
    EXPECT_EQ(f.model.Closed(), c.result.has_value())
        << "count " << c.count << " letter " << static_cast<char>(c.letter);
    EXPECT_EQ((reaction & kClose) != 0, c.result.has_value());
    if (c.result) {
      EXPECT_EQ(f.model.ModalResult(), *c.result);
    }
  }
  // Each caption's first letter that an earlier button has not taken.
  auto d = MsgAllDialog(4);
  // Tutup takes T, so Tidak has to move on to its second letter, I. The letter is reported in
  // upper case even for the lower-case caption ok.
  d->SetButton1Caption("Tutup");
  d->SetButton2Caption("Tidak");
  d->SetButton3Caption("ok");
  const Fixture f(*d);
  EXPECT_EQ(f.model.AccessKeyOf(0), 'T');
  EXPECT_EQ(f.model.AccessKeyOf(1), 'I');
  EXPECT_EQ(f.model.AccessKeyOf(2), 'O');
  EXPECT_EQ(f.model.AccessKeyOf(3), 0);  // no caption
}

TEST(DialogKeyboard, CtrlCAsksForTheClipboard) {
  Fixture f(*MsgAllDialog(2));
  // Masked with &, so other bits in the reaction do not matter. Only Ctrl alone asks for the copy;
  // C by itself and Ctrl+Alt+C do not.
  EXPECT_NE(f.model.KeyDown(Key::C, {false, true, false}) & kCopyToClipboard, 0u);
  EXPECT_EQ(f.model.KeyDown(Key::C, {}) & kCopyToClipboard, 0u);
  EXPECT_EQ(f.model.KeyDown(Key::C, {false, true, true}) & kCopyToClipboard, 0u);
}

// The argument is the line ending placed between the parts. The message stays in its own
// single-byte encoding here, so \xE9 comes out as the same byte, whereas Paint turns it into
// UTF-8.
TEST(DialogClipboard, CaptionMessageAndButtonCaptionsAsText) {
  const Fixture three(*MsgAllDialog(3, 0, 1, "Baris satu\r\nbaris dua \xE9", "Judul"));
  EXPECT_EQ(three.model.ClipboardText("\r\n"),
            "---------------------------\r\nJudul\r\n---------------------------\r\n"
            "Baris satu\r\nbaris dua \xE9\r\n---------------------------\r\n"
            "Ya   Tidak   Cancel\r\n---------------------------\r\n");
  // The fourth and fifth buttons have no captions and add nothing, not even the three spaces that
  // separate captions.
  const Fixture five(*MsgAllDialog(5, 0, 1, "m\nn", "c"));
  EXPECT_EQ(five.model.ClipboardText("\n"),
            "---------------------------\nc\n---------------------------\nm\nn\n"
            "---------------------------\nYa   Tidak   Cancel\n---------------------------\n");
  // Empty parts keep their lines, so the four rules are there for every dialog.
  const Fixture none(*MsgAllDialog(0, 0, 0, "", ""));
  EXPECT_EQ(none.model.ClipboardText("\n"),
            "---------------------------\n\n---------------------------\n\n"
            "---------------------------\n\n---------------------------\n");
}

// One press and release. The button numbers count only where the part is HitPart::Button and are
// -1 otherwise.
struct PointerCase {
  const char* what;
  int count;
  HitPart down_part;
  int down_button;
  HitPart up_part;
  int up_button;
  std::optional<std::int32_t> result;
};

// A press counts only if it is released on the very same part, and for buttons on the same button:
// Ya to Tidak chooses neither. The fourth button is released on itself but has no result. The
// close button gives 2 even in a dialog without buttons.
TEST(DialogPointer, APressCountsWhereItIsReleasedOnTheSamePart) {
  const PointerCase cases[] = {
      {"Ya", 3, HitPart::Button, 0, HitPart::Button, 0, 1},
      {"Tidak", 3, HitPart::Button, 1, HitPart::Button, 1, 2},
      {"Cancel", 3, HitPart::Button, 2, HitPart::Button, 2, 2},
      {"fourth", 4, HitPart::Button, 3, HitPart::Button, 3, std::nullopt},
      {"Ya to Tidak", 2, HitPart::Button, 0, HitPart::Button, 1, std::nullopt},
      {"Ya to client", 2, HitPart::Button, 0, HitPart::Client, -1, std::nullopt},
      {"client to Ya", 2, HitPart::Client, -1, HitPart::Button, 0, std::nullopt},
      {"close", 1, HitPart::CloseButton, -1, HitPart::CloseButton, -1, 2},
      {"close, no buttons", 0, HitPart::CloseButton, -1, HitPart::CloseButton, -1, 2},
      {"close to client", 0, HitPart::CloseButton, -1, HitPart::Client, -1, std::nullopt},
      {"Ya to close", 2, HitPart::Button, 0, HitPart::CloseButton, -1, std::nullopt},
      {"Ya to outside", 2, HitPart::Button, 0, HitPart::Nowhere, -1, std::nullopt},
  };
  for (const PointerCase& c : cases) {
    Fixture f(*MsgAllDialog(c.count));
    const Layout& l = f.model.GetLayout();
    // Turns a part into a point of this dialog's layout. Nowhere falls to the default, a point
    // left of and above the window, as if the pointer had been dragged out of it.
    auto where = [&](HitPart part, int button) -> Point {
      switch (part) {
        case HitPart::Button:
          return f.ButtonCentre(button);
        case HitPart::CloseButton:
          return f.Centre(l.close_button);
        case HitPart::Client:
          return f.Centre(l.message);
        default:
          return {-10, -10};
      }
    };
    const Point down = where(c.down_part, c.down_button);
    const Point up = where(c.up_part, c.up_button);
    f.model.PointerMove(down);
    f.model.PointerDown(down);
    // Nothing may close at the press, not even the close button.
    EXPECT_FALSE(f.model.Closed()) << c.what;
    f.model.PointerMove(up);
    f.model.PointerUp(up);
    EXPECT_EQ(f.model.Closed(), c.result.has_value()) << c.what;
    if (c.result) {
      EXPECT_EQ(f.model.ModalResult(), *c.result) << c.what;
    }
  }
}

// The pressed button is remembered while the pointer is away: neither moving out nor PointerLeave
// drops it.
TEST(DialogPointer, LeavingAndComingBackBeforeTheReleaseStillCounts) {
  Fixture f(*MsgAllDialog(2));
  // Sent without a PointerMove first, so PointerDown has to find the button from its own point.
  f.model.PointerDown(f.ButtonCentre(1));
  EXPECT_EQ(f.model.FocusedButton(), 1);  // a press moves the focus
  f.model.PointerMove({-5, -5});
  f.model.PointerLeave();
  f.model.PointerMove(f.ButtonCentre(1));
  f.model.PointerUp(f.ButtonCentre(1));
  EXPECT_EQ(f.model.ModalResult(), 2);
}

TEST(DialogPointer, TheTitleBarDragsTheWindow) {
  Fixture f(*MsgAllDialog(2));
  const Rect& title = f.model.GetLayout().title_bar;
  // The model does not move the window itself: kStartDrag hands that to the caller, and the model
  // only remembers that a drag is going on.
  EXPECT_EQ(f.model.PointerDown({title.x + 30, title.y + 3}), kStartDrag);
  EXPECT_TRUE(f.model.Dragging());
  // Moving during a drag asks for nothing, not even a repaint.
  EXPECT_EQ(f.model.PointerMove({title.x + 300, title.y + 200}), kNothing);
  f.model.PointerUp({title.x + 300, title.y + 200});
  EXPECT_FALSE(f.model.Dragging());
  EXPECT_FALSE(f.model.Closed());
  // Losing the keyboard or pointer ends a drag too.
  f.model.PointerDown({title.x + 30, title.y + 3});
  f.model.FocusLost();
  EXPECT_FALSE(f.model.Dragging());
}

// Escape sets 2. Enter and the click on Ya would each give 1, so a 2 at the end shows that neither
// replaced it.
TEST(DialogModel, TheFirstResultStandsAndLaterInputIsIgnored) {
  Fixture f(*MsgAllDialog(3));
  f.model.KeyDown(Key::Escape, {});
  EXPECT_EQ(f.model.KeyDown(Key::Enter, {}), kNothing);
  f.Click(f.ButtonCentre(0));
  f.model.CloseRequest();
  EXPECT_EQ(f.model.ModalResult(), 2);
}

// Includes one button and none, where Escape does nothing: a request to close the window is never
// refused.
TEST(DialogModel, CloseRequestGivesTwoForEveryCount) {
  for (int count : {0, 1, 2, 3, 4}) {
    Fixture f(*MsgAllDialog(count));
    EXPECT_NE(f.model.CloseRequest() & kClose, 0u);
    EXPECT_EQ(f.model.ModalResult(), 2) << count;
  }
}

// Text runs of a display list by font role.
std::vector<std::string> Texts(const DisplayList& list, FontRole role) {
  // Keeps the order in which the runs are listed; a text wrapped over several lines gives one
  // entry for each run.
  std::vector<std::string> out;
  for (const TextRun& t : list.texts) {
    if (t.role == role) out.push_back(t.utf8);
  }
  return out;
}

TEST(DialogPaint, ShowsCaptionMessageAndButtonsInUtf8) {
  for (SkinStyle look : kLooks) {
    // The text is code page 1252: \xE9 becomes the UTF-8 bytes C3 A9, and \x80 becomes the euro
    // sign, E2 82 AC, which a Latin-1 conversion would get wrong. The caption is written as two
    // literals because b and e are hex digits and would otherwise be read as part of the \xDC
    // escape.
    auto d = MsgAllDialog(3, 0, 1, "Caf\xE9 \x80 ok",
                          "\xDC"
                          "ber");
    d->SetUIStyle(look);
    const Fixture f(*d);
    const DisplayList list = f.model.Paint();
    EXPECT_EQ(list.size, f.model.GetLayout().window);
    EXPECT_EQ(Texts(list, FontRole::Body), std::vector<std::string>{"Caf\xC3\xA9 \xE2\x82\xAC ok"});
    const std::vector<std::string> title = Texts(list, FontRole::Title);
    // Stops the test here if there is no run, since back() on an empty vector is undefined. Only
    // the last Title run is compared, so a look may list others before it.
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.back(),
              "\xC3\x9C"
              "ber");
    EXPECT_EQ(Texts(list, FontRole::Button), (std::vector<std::string>{"Ya", "Tidak", "Cancel"}));
    EXPECT_FALSE(list.shapes.empty());
  }
}

TEST(DialogPaint, EmptyTextAndCaptionShowNothingButTheButtons) {
  const Fixture f(*MsgAllDialog(1, 0, 0, "", ""));
  const DisplayList list = f.model.Paint();
  EXPECT_TRUE(Texts(list, FontRole::Body).empty());
  EXPECT_TRUE(Texts(list, FontRole::Title).empty());
  EXPECT_EQ(Texts(list, FontRole::Button), std::vector<std::string>{"Ya"});
  // Even with nothing to show in the message, the client area below the title bar must not
  // collapse.
  EXPECT_GT(f.model.GetLayout().window.h, f.model.GetLayout().title_bar.Bottom());
}

// Whether any pixel inside r differs between two renderings.
bool Differs(const Canvas& a, const Canvas& b, const Rect& r) {
  // Looks 3 pixels beyond r on each side, to catch marks drawn around a button. Where a test
  // expects no difference, the gap to a changing neighbour must therefore be wide enough to keep
  // its marks out.
  for (int y = r.y - 3; y < r.Bottom() + 3; ++y) {
    for (int x = r.x - 3; x < r.Right() + 3; ++x) {
      if (!(a.At(x, y) == b.At(x, y))) return true;
    }
  }
  return false;
}

// Draws the shapes only, not the text runs, so a difference between two renderings must come from
// fills, borders or lines and never from a caption.
Canvas Render(const DialogModel& m) {
  const DisplayList list = m.Paint();
  Canvas c(list.size.w, list.size.h);
  c.FillShapes(list.shapes);
  return c;
}

// Each state is compared with the same idle picture, and is undone before the next one, so the
// states do not mix. Every time a button that should not change is checked too, or the changed one
// is known not to be the only one painted anew.
TEST(DialogPaint, PressedHotAndFocusedButtonsLookDifferent) {
  for (SkinStyle look : kLooks) {
    auto d = MsgAllDialog(3);
    d->SetUIStyle(look);
    Fixture f(*d);
    const Layout& l = f.model.GetLayout();
    const Canvas idle = Render(f.model);

    // Space goes down on Ya, which has the focus from the start, so button 0 changes and button 2
    // must not.
    f.model.KeyDown(Key::Space, {});
    const Canvas pressed = Render(f.model);
    EXPECT_TRUE(Differs(idle, pressed, l.buttons[0].rect)) << f.model.Skin().name;
    EXPECT_FALSE(Differs(idle, pressed, l.buttons[2].rect));
    // Lets go of the press that Space began; no KeyUp follows, which would choose Ya and close the
    // dialog.
    f.model.FocusLost();

    f.model.PointerMove(f.ButtonCentre(2));
    const Canvas hot = Render(f.model);
    EXPECT_TRUE(Differs(idle, hot, l.buttons[2].rect)) << f.model.Skin().name;
    // Takes the hot look off button 2 again; the last check below needs that button to look idle.
    f.model.PointerLeave();

    f.model.KeyDown(Key::Tab, {});
    const Canvas tabbed = Render(f.model);
    EXPECT_TRUE(Differs(idle, tabbed, l.buttons[1].rect)) << f.model.Skin().name;
    EXPECT_FALSE(Differs(idle, tabbed, l.buttons[2].rect));
  }
}

// The rows and columns of r where colour c is painted.
Rect Extent(const Canvas& canvas, const Rect& r, Color c) {
  // The bounds start inside out, so the first match sets all four and no match leaves x1 below x0,
  // which gives the empty rectangle. Matches at x 12 to 18 give x 12 and width 7.
  int x0 = r.Right(), y0 = r.Bottom(), x1 = r.x - 1, y1 = r.y - 1;
  for (int y = r.y; y < r.Bottom(); ++y) {
    for (int x = r.x; x < r.Right(); ++x) {
      // Colours must be equal exactly: pixels blended at an edge do not count.
      if (canvas.At(x, y) == c) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  }
  return x1 < x0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(DialogPaint, AccessKeysAreUnderlinedWhileAltIsHeld) {
  for (SkinStyle look : kLooks) {
    auto d = MsgAllDialog(3);
    d->SetUIStyle(look);
    Fixture f(*d);
    const Layout& l = f.model.GetLayout();
    const SkinDescription& s = f.model.Skin();
    const Canvas plain = Render(f.model);
    EXPECT_EQ(f.model.ShowAccessKeys(true), kRepaint);
    const Canvas shown = Render(f.model);
    for (int i = 0; i < 3; ++i) {
      const ButtonLayout& b = l.buttons[i];
      // Under the caption's first letter (7 pixels of the fixed metrics), below the baseline.
      const Rect below{b.caption_at.x - 2, b.caption_at.y + 1, test::FixedMetrics::kCharWidth + 4,
                       3};
      // The underline has the colour of the caption, and the default button has a text colour of
      // its own.
      const Color ink = i == f.model.DefaultButton() ? s.button_default.text : s.button_normal.text;
      // The strip searched starts 2 pixels before the letter and ends 2 after it, so a line that
      // is too long or shifted shows: for a caption at x 100 it covers 98 to 108, and the line
      // must cover 100 to 106.
      const Rect line = Extent(shown, below, ink);
      EXPECT_EQ(line.x, b.caption_at.x) << s.name << " button " << i;
      EXPECT_EQ(line.w, test::FixedMetrics::kCharWidth) << s.name << " button " << i;
      // Without Alt the strip must be free of this colour, which also shows that the line found
      // above is not part of the button's own drawing.
      EXPECT_TRUE(Extent(plain, below, ink).Empty()) << s.name << " button " << i;
    }
    EXPECT_EQ(f.model.ShowAccessKeys(false), kRepaint);
    // After Alt is released the whole button bar must match the first picture, with no trace of
    // the lines.
    EXPECT_FALSE(Differs(plain, Render(f.model), l.button_bar));
    // Losing the keyboard focus forgets Alt.
    f.model.ShowAccessKeys(true);
    f.model.FocusLost();
    EXPECT_FALSE(f.model.AccessKeysShown());
  }
}

TEST(DialogPaint, TheDottedFocusRectangleIsInsetInProportionToTheDpi) {
  // Fixed metrics scaled with the display, as real fonts are.
  class ScaledMetrics final : public FontMetrics {
   public:
    explicit ScaledMetrics(double k) : k_(k) {}
    int TextWidth(FontRole role, std::string_view utf8) const override {
      // Scales the width of the whole text and rounds once: five characters at 1.5 give 52.5,
      // rounded to 53, where rounding each character to 11 would give 55.
      return static_cast<int>(std::lround(base_.TextWidth(role, utf8) * k_));
    }
    int Ascent(FontRole) const override { return static_cast<int>(std::lround(10 * k_)); }
    int Descent(FontRole) const override { return static_cast<int>(std::lround(3 * k_)); }

   private:
    double k_;
    FixedMetrics base_;
  };
  const SkinDescription& xp = SkinFor(SkinStyle::WinXP);
  // The measurements below look for the dots, so they mean something only while this look marks
  // the focus with them.
  ASSERT_EQ(xp.focus_mark, FocusMark::DottedRect);
  int gap_at_96 = 0;
  for (const int dpi : {96, 144, 192}) {
    const double k = dpi / 96.0;
    // Kept in a variable of its own, declared before the model that is built with it, as are the
    // metrics.
    const SkinDescription s = ScaledSkin(xp, dpi);
    const ScaledMetrics metrics(k);
    auto d = MsgAllDialog(2, 0);
    // A screen large enough that its limits do not squeeze the buttons at 192 dpi, which would
    // change the insets for another reason.
    const DialogModel m(*d, s, metrics, Size{4000, 3000});
    const ButtonLayout& b = m.GetLayout().buttons[0];
    const Rect dots = Extent(Render(m), b.rect, s.focus_color);
    // 4 pixels at 96 dpi, 6 at 144 and 8 at 192, the same on all four sides.
    const int inset = static_cast<int>(std::lround(4 * k));
    EXPECT_EQ(dots.x - b.rect.x, inset) << dpi;
    EXPECT_EQ(dots.y - b.rect.y, inset) << dpi;
    EXPECT_EQ(b.rect.Right() - dots.Right(), inset) << dpi;
    EXPECT_EQ(b.rect.Bottom() - dots.Bottom(), inset) << dpi;
    // The space between the dots and the caption's top grows with the display too.
    const int gap = b.caption_at.y - metrics.Ascent(FontRole::Button) - dots.y;
    // 96 must stay first in the list: the later rounds compare with the gap stored here. One pixel
    // of tolerance allows for sizes that are rounded separately.
    if (dpi == 96) gap_at_96 = gap;
    EXPECT_NEAR(gap, gap_at_96 * k, 1.0) << dpi;
  }
}

TEST(DialogModel, AButtonPressedOrFocusedByTheSystemActsAsAClick) {
  Fixture f(*MsgAllDialog(4));
  EXPECT_EQ(f.model.FocusButton(2), kRepaint);
  EXPECT_EQ(f.model.FocusedButton(), 2);
  // A number with no button behind it is ignored and leaves the focus where it was.
  EXPECT_EQ(f.model.FocusButton(9), kNothing);
  EXPECT_EQ(f.model.FocusedButton(), 2);
  // The focus moves to the pressed button even though nothing is chosen, as with a pointer press.
  f.model.PressButton(3);  // the fourth has no result: the dialog stays open
  EXPECT_FALSE(f.model.Closed());
  EXPECT_EQ(f.model.FocusedButton(), 3);
  EXPECT_NE(f.model.PressButton(1) & kClose, 0u);
  EXPECT_EQ(f.model.ModalResult(), 2);
  EXPECT_EQ(f.model.PressButton(0), kNothing);  // the first result stands
  EXPECT_EQ(f.model.ModalResult(), 2);
}

TEST(DialogModel, TheSoundIsTheIconsKind) {
  // As the system's message box plays them: no icon, no sound.
  const std::pair<SkinIconType, AlertSound> cases[] = {
      {SkinIconType::iconNone, AlertSound::Silent},
      {SkinIconType::iconInformation, AlertSound::Information},
      {SkinIconType::iconHelp, AlertSound::Question},
      {SkinIconType::iconWarning, AlertSound::Warning},
      {SkinIconType::iconStop, AlertSound::Error}};
  for (const auto& [icon, sound] : cases) {
    auto d = MsgAllDialog(2);
    // Set directly, over the icon chosen by msgAll's number, so that every kind is covered, the
    // help icon included.
    d->SetIconType(icon);
    const Fixture f(*d);
    EXPECT_EQ(f.model.Sound(), sound) << static_cast<int>(icon);
  }
}

// The sets drop duplicates, so a size of five means that no two looks share a name, a title colour
// or a client colour.
TEST(Skins, FiveDistinctLooksAndDeepBlueForTheRest) {
  std::set<std::string_view> names;
  std::set<std::uint32_t> title_colours;
  std::set<std::uint32_t> client_colours;
  for (SkinStyle look : kLooks) {
    const SkinDescription& s = SkinFor(look);
    names.insert(s.name);
    // Samples each fill at 0.5 and packs the colour into one number so that a set can hold it: red
    // 1, green 2, blue 3 become 0x010203.
    const Color t = s.title_fill.At(0.5);
    const Color c = s.client_fill.At(0.5);
    title_colours.insert((t.r << 16) | (t.g << 8) | t.b);
    client_colours.insert((c.r << 16) | (c.g << 8) | c.b);
  }
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(title_colours.size(), 5u);
  EXPECT_EQ(client_colours.size(), 5u);
  // Compares addresses: both styles must give the very same description, not an equal copy. The
  // line after it does the same by name for a number that is no style at all.
  EXPECT_EQ(&SkinFor(SkinStyle::FromThemeFile), &SkinFor(SkinStyle::DeepBlue));
  EXPECT_EQ(SkinFor(static_cast<SkinStyle>(42)).name, "DeepBlue");
}

TEST(Skins, ScaleWithTheDisplaysDpi) {
  struct Case {
    int dpi;
    double k;
    int line;
  };
  // A line of 1 pixel becomes 1.5 at 144 dpi, which is rounded to 2, the same as at 192.
  for (const Case& c : {Case{96, 1.0, 1}, Case{144, 1.5, 2}, Case{192, 2.0, 2}}) {
    for (SkinStyle look : kLooks) {
      const SkinDescription& s = SkinFor(look);
      const SkinDescription scaled = ScaledSkin(s, c.dpi);
      // Rounds to the nearest pixel, halves upwards: 21 at 1.5 is 31.5 and becomes 32.
      auto px = [&](int v) { return static_cast<int>(std::lround(v * c.k)); };
      EXPECT_EQ(scaled.line, c.line) << s.name << " " << c.dpi;
      EXPECT_EQ(scaled.title_font.pixel_size, px(s.title_font.pixel_size));
      EXPECT_EQ(scaled.body_font.pixel_size, px(s.body_font.pixel_size));
      EXPECT_EQ(scaled.button_font.pixel_size, px(s.button_font.pixel_size));
      EXPECT_EQ(scaled.frame_width, px(s.frame_width));
      EXPECT_EQ(scaled.title_height, px(s.title_height));
      EXPECT_EQ(scaled.margin, px(s.margin));
      EXPECT_EQ(scaled.icon_size, px(s.icon_size));
      EXPECT_EQ(scaled.button_height, px(s.button_height));
      EXPECT_EQ(scaled.button_min_width, px(s.button_min_width));
      // The radii stay fractions, unlike the sizes above, and colours are not touched by scaling.
      EXPECT_DOUBLE_EQ(scaled.corner_radius, s.corner_radius * c.k);
      EXPECT_DOUBLE_EQ(scaled.button_radius, s.button_radius * c.k);
      EXPECT_EQ(scaled.focus_color, s.focus_color);

      // The dialog laid out with the scaled look: its parts scale with it.
      auto d = MsgAllDialog(2);
      d->SetUIStyle(look);
      const FixedMetrics metrics;
      // Built with the scaled description instead of the one the dialog's style names. The metrics
      // are not scaled here, so only parts whose size comes from the look can be compared.
      const DialogModel m(*d, scaled, metrics, Size{4000, 3000});
      const Layout& l = m.GetLayout();
      EXPECT_EQ(l.title_bar.h, px(s.title_height));
      EXPECT_EQ(l.buttons[0].rect.h, px(s.button_height));
      EXPECT_EQ(l.icon.w, px(s.icon_size));
      // At least, not exactly: a caption may need a wider button than the minimum.
      EXPECT_GE(l.buttons[0].rect.w, px(s.button_min_width));
    }
  }
}

TEST(Icons, EachKindIsDrawnAndNoneIsEmpty) {
  EXPECT_TRUE(IconShapes(SkinIconType::iconNone, 0, 0, 32, true).empty());
  for (SkinIconType icon : {SkinIconType::iconInformation, SkinIconType::iconWarning,
                            SkinIconType::iconStop, SkinIconType::iconHelp}) {
    // Drawn away from the origin, at 10, 20, so that shapes ignoring the position they are given
    // fall outside the bounds below.
    const auto shapes = IconShapes(icon, 10, 20, 32, true);
    ASSERT_FALSE(shapes.empty());
    for (const Shape& s : shapes) {
      for (const Contour& c : s.contours) {
        for (const PointF& p : c) {
          // The icon's square runs from 10 to 42 across and from 20 to 52 down. The bounds allow
          // one more pixel at the right and bottom, and 0.01 at the left and top for
          // floating-point rounding.
          EXPECT_GE(p.x, 10 - 0.01);
          EXPECT_LE(p.x, 10 + 33);
          EXPECT_GE(p.y, 20 - 0.01);
          EXPECT_LE(p.y, 20 + 33);
        }
      }
    }
  }
}

}  // namespace
}  // namespace enk::dialog
