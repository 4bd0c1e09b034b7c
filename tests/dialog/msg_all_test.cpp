// SPDX-License-Identifier: BSD-2-Clause
// How ShowMsgAll sets up its dialog from the host's arguments, and what it answers.
#include "dialog/msg_all.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "dialog/model/skin_message_dialog.h"
#include "dialog/msg_all_settings.h"

namespace enk::dialog {
namespace {

// Runs ApplyMsgAllArguments on a new dialog with fixed texts, so that a test can vary one number
// and read back one property. Called inside an expectation, the returned dialog lives only through
// that comparison.
std::unique_ptr<SkinMessageDialog> Configured(std::int32_t icon, std::int32_t style,
                                              std::int32_t buttons) {
  auto d = std::make_unique<SkinMessageDialog>();
  ApplyMsgAllArguments(*d, "message", "caption", icon, style, buttons);
  return d;
}

// Button 3 starts with the same result as button 2, so the result alone cannot tell those two
// apart.
TEST(SkinMessageDialog, DefaultsAreThoseTheEntryPointReliesOn) {
  const SkinMessageDialog d;
  EXPECT_EQ(d.Owner(), nullptr);
  EXPECT_EQ(d.UIStyle(), SkinStyle::DeepBlue);
  EXPECT_EQ(d.IconType(), SkinIconType::iconNone);
  EXPECT_EQ(d.Button3Caption(), "Cancel");
  EXPECT_EQ(d.Button1ModalResult(), 1);
  EXPECT_EQ(d.Button2ModalResult(), 2);
  EXPECT_EQ(d.Button3ModalResult(), 2);
  EXPECT_EQ(d.Position(), DialogPosition::ScreenCenter);
  // Buttons are numbered from 1 to 3. An index on either side, 4 or 0, is answered with an empty
  // caption or kNoResult.
  EXPECT_EQ(d.ButtonCaption(4), "");
  EXPECT_EQ(d.ButtonModalResult(4), SkinMessageDialog::kNoResult);
  EXPECT_EQ(d.ButtonModalResult(0), SkinMessageDialog::kNoResult);
}

TEST(MsgAllSettings, IconKinds) {
  // Kind 2 lies inside the range and still gives no icon. The whole 32-bit value counts here,
  // unlike the button count: 257 has a low byte of 1, so cutting it to eight bits would wrongly
  // show the information icon.
  const std::pair<std::int32_t, SkinIconType> cases[] = {
      {0, SkinIconType::iconNone},       {1, SkinIconType::iconInformation},
      {2, SkinIconType::iconNone},       {3, SkinIconType::iconWarning},
      {4, SkinIconType::iconStop},       {5, SkinIconType::iconNone},
      {-1, SkinIconType::iconNone},      {INT_MAX, SkinIconType::iconNone},
      {INT_MIN, SkinIconType::iconNone}, {257, SkinIconType::iconNone},
  };
  for (const auto& [kind, icon] : cases) {
    EXPECT_EQ(Configured(kind, 0, 2)->IconType(), icon) << "icon kind " << kind;
  }
}

TEST(MsgAllSettings, Styles) {
  // Values outside 0 to 4 end at DeepBlue, which a new dialog has as well. 256 guards against
  // cutting the style to a byte, which would make it 0 and so WinXP.
  const std::pair<std::int32_t, SkinStyle> cases[] = {
      {0, SkinStyle::WinXP},     {1, SkinStyle::MacOS},          {2, SkinStyle::DeepBlue},
      {3, SkinStyle::Protein},   {4, SkinStyle::BlueGlass},      {5, SkinStyle::DeepBlue},
      {-1, SkinStyle::DeepBlue}, {INT_MIN, SkinStyle::DeepBlue}, {256, SkinStyle::DeepBlue},
  };
  for (const auto& [style, look] : cases) {
    EXPECT_EQ(Configured(0, style, 2)->UIStyle(), look) << "style " << style;
  }
}

TEST(MsgAllSettings, OnlyTheLowEightBitsOfTheButtonCountCount) {
  // The count is the argument modulo 256, read as unsigned: 0x12345603 keeps 0x03, -1 is
  // 0xFFFFFFFF and keeps 255, and -256 is 0xFFFFFF00 and keeps 0. Counts above the three buttons
  // are stored as they come, not clamped.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 0},   {1, 1},   {2, 2},    {3, 3},    {4, 4},          {255, 255},
      {256, 0}, {257, 1}, {-1, 255}, {-256, 0}, {0x12345603, 3}, {INT_MIN, 0},
  };
  for (const auto& [given, count] : cases) {
    EXPECT_EQ(Configured(0, 0, given)->ButtonCount(), count) << "buttons " << given;
  }
}

TEST(MsgAllSettings, TextsCaptionsAndResults) {
  SkinMessageDialog d;
  // The length must be given: built from the bare literal, the string would end before the zero
  // byte, with four bytes instead of six.
  const std::string text("Caf\xE9\0x", 6);  // counted texts may hold any byte
  ApplyMsgAllArguments(d, text, "T\xEEtle", 1, 1, 3);
  EXPECT_EQ(d.Text(), text);
  EXPECT_EQ(d.Caption(), "T\xEEtle");
  EXPECT_EQ(d.Button1Caption(), "Ya");
  EXPECT_EQ(d.Button2Caption(), "Tidak");
  EXPECT_EQ(d.Button3Caption(), "Cancel");
  EXPECT_EQ(d.Button1ModalResult(), 1);
  EXPECT_EQ(d.Button2ModalResult(), 2);
  EXPECT_EQ(d.Button3ModalResult(), 2);

  // Empty texts are stored as they are, with no substitute put in their place.
  SkinMessageDialog empty;
  ApplyMsgAllArguments(empty, "", "", 0, 0, 1);
  EXPECT_EQ(empty.Text(), "");
  EXPECT_EQ(empty.Caption(), "");
}

// A host that records what it was asked to show.
class RecordingHost final : public ModalHost {
 public:
  // Returns 7 because no button has that result by default, so the test sees the host's own value
  // come through ShowModal.
  std::int32_t RunModal(const SkinMessageDialog& dialog) override {
    shown_caption = dialog.Caption();
    return 7;
  }
  // Stays without a value until RunModal is called, which keeps "never shown" apart from "shown
  // with an empty caption".
  std::optional<std::string> shown_caption;
};

TEST(SkinMessageDialog, ShowModalReturnsTheHostsResult) {
  SkinMessageDialog d;
  d.SetCaption("c");
  RecordingHost host;
  EXPECT_EQ(d.ShowModal(host), 7);
  EXPECT_EQ(host.shown_caption, "c");
}

#if !defined(_WIN32)
// Restores DISPLAY when the test ends.
class DisplayEnv {
 public:
  DisplayEnv() {
    // The value is copied, since the pointer from getenv may no longer be valid once setenv or
    // unsetenv changes the variable.
    if (const char* d = std::getenv("DISPLAY")) saved_ = d;
  }
  ~DisplayEnv() {
    // An unset variable and an empty one are different states, so a DISPLAY that was not there is
    // removed again and not set to "".
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  DisplayEnv(const DisplayEnv&) = delete;
  DisplayEnv& operator=(const DisplayEnv&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(ShowMsgAll, WithoutADisplayAnswersNoDisplayAndSaysWhy) {
  // Must come before the first change to DISPLAY, because the constructor saves what it finds. It
  // needs a name too: an unnamed temporary would be destroyed at once.
  const DisplayEnv restore;
  // No DISPLAY at all, then a display that cannot be reached: a socket that does not exist.
  for (const char* display : {static_cast<const char*>(nullptr), ":65531"}) {
    if (display == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display, 1);
    }
    // Starts at a value that is neither a button's result nor 0, so the check below proves that
    // the call writes 0 on failure too.
    std::int32_t result = 99;
    const Status shown = ShowMsgAll("text", "caption", 1, 0, 2, result);
    EXPECT_EQ(shown.code(), StatusCode::kNoDisplay) << shown.message();
    EXPECT_EQ(result, 0);
    EXPECT_NE(shown.message().find(display != nullptr ? display : "DISPLAY"), std::string::npos)
        << shown.message();
  }
}
#endif

// A shell that plays one part: it answers, fails to show the box, or throws.
class ScriptedHost final : public ModalHost {
 public:
  enum class Act { kAnswer, kFail, kThrowNoMemory, kThrowOther };
  ScriptedHost(Act act, std::int32_t answer = 0, std::string reason = {})
      : act_(act), answer_(answer), reason_(std::move(reason)) {}

  std::int32_t RunModal(const SkinMessageDialog& dialog) override {
    // Recorded before the act is played, so the arguments are kept even when the act throws.
    Shown() = Seen{dialog.Text(),          dialog.Caption(),     dialog.UIStyle(),
                   dialog.IconType(),      dialog.ButtonCount(), dialog.Button1Caption(),
                   dialog.Button2Caption()};
    switch (act_) {
      case Act::kAnswer:
        return answer_;
      case Act::kFail:
        return 0;
      case Act::kThrowNoMemory:
        throw std::bad_alloc();
      case Act::kThrowOther:
        throw std::runtime_error("the shell broke");
    }
    return 0;
  }
  // Empty unless the constructor was given a reason; the caller then has to supply a message of
  // its own.
  std::string FailureReason() const override { return reason_; }

  // What the last RunModal was given.
  struct Seen {
    std::string text, caption;
    SkinStyle style;
    SkinIconType icon;
    std::int32_t buttons;
    std::string button1, button2;
  };
  // Static because the opener hands the host over to ShowMsgAllWith, leaving the test no object to
  // ask. The record is shared by all tests in the process and outlives each host.
  static std::optional<Seen>& Shown() {
    static std::optional<Seen> shown;
    return shown;
  }

 private:
  Act act_;
  std::int32_t answer_;
  std::string reason_;
};

using Act = ScriptedHost::Act;

// An opener receives nothing but the place for a reason, so the act and the answer are fixed as
// template arguments.
template <Act act, std::int32_t answer = 0>
std::unique_ptr<ModalHost> Opens(std::string*) {
  return std::make_unique<ScriptedHost>(act, answer);
}
// Here a host does exist and its RunModal returns 0, which has to be reported as kFailed, unlike
// an opener that returns null.
std::unique_ptr<ModalHost> OpensAShellThatCannotMakeItsWindow(std::string*) {
  return std::make_unique<ScriptedHost>(Act::kFail, 0, "cannot create the dialog window");
}
std::unique_ptr<ModalHost> FindsNoDisplay(std::string* why) {
  *why = "no display: DISPLAY is not set";
  return nullptr;
}
std::unique_ptr<ModalHost> FindsNoDisplayAndSaysNothing(std::string*) { return nullptr; }
// Throws before there is any host, so ShowMsgAllWith has to catch around the opener as well as
// around RunModal.
std::unique_ptr<ModalHost> RunsOutOfMemory(std::string*) { throw std::bad_alloc(); }

// A null host means kNoDisplay, a host that returns 0 means kFailed, and bad_alloc from either
// stage means kNoMemory. Another exception becomes kFailed with its what() text as the message.
TEST(ShowMsgAll, TellsTheAnswerTheMissingDisplayAndTheFailuresApart) {
  struct Case {
    const char* what;
    HostOpener open;
    StatusCode code;
    const char* message;  // null: any message that is not empty
    std::int32_t result;
  };
  const Case cases[] = {
      {"Ya", &Opens<Act::kAnswer, 1>, StatusCode::kOk, "", 1},
      {"Tidak", &Opens<Act::kAnswer, 2>, StatusCode::kOk, "", 2},
      {"no display", &FindsNoDisplay, StatusCode::kNoDisplay, "no display: DISPLAY is not set", 0},
      {"no display, no reason", &FindsNoDisplayAndSaysNothing, StatusCode::kNoDisplay, nullptr, 0},
      {"no window", &OpensAShellThatCannotMakeItsWindow, StatusCode::kFailed,
       "cannot create the dialog window", 0},
      {"no answer, no reason", &Opens<Act::kFail>, StatusCode::kFailed, nullptr, 0},
      {"memory short in the shell", &Opens<Act::kThrowNoMemory>, StatusCode::kNoMemory, nullptr, 0},
      {"memory short at the start", &RunsOutOfMemory, StatusCode::kNoMemory, nullptr, 0},
      {"another failure", &Opens<Act::kThrowOther>, StatusCode::kFailed, "the shell broke", 0},
  };
  for (const Case& c : cases) {
    std::int32_t result = 99;
    const Status shown = ShowMsgAllWith(c.open, "text", "caption", 1, 0, 2, result);
    EXPECT_EQ(shown.code(), c.code) << c.what << ": " << shown.message();
    EXPECT_EQ(result, c.result) << c.what;
    if (c.message != nullptr) {
      EXPECT_EQ(shown.message(), c.message) << c.what;
    } else {
      EXPECT_FALSE(shown.message().empty()) << c.what;
    }
  }
}

TEST(ShowMsgAll, ShowsTheBoxTheArgumentsDescribe) {
  // Drops what an earlier test in the same process may have recorded, so the check below can pass
  // only through this call.
  ScriptedHost::Shown().reset();
  std::int32_t result = 0;
  const std::string text("Simpan\0?", 8);  // counted texts may hold any byte
  // Icon 3 is the warning, style 4 is BlueGlass, and 0x103 keeps its low byte, giving three
  // buttons.
  ASSERT_TRUE(ShowMsgAllWith(&Opens<Act::kAnswer, 1>, text, "Konfirmasi", 3, 4, 0x103, result));
  // Has to be an ASSERT, as the next line dereferences the optional.
  ASSERT_TRUE(ScriptedHost::Shown().has_value());
  const ScriptedHost::Seen& seen = *ScriptedHost::Shown();
  EXPECT_EQ(seen.text, text);
  EXPECT_EQ(seen.caption, "Konfirmasi");
  EXPECT_EQ(seen.style, SkinStyle::BlueGlass);
  EXPECT_EQ(seen.icon, SkinIconType::iconWarning);
  EXPECT_EQ(seen.buttons, 3);
  EXPECT_EQ(seen.button1, "Ya");
  EXPECT_EQ(seen.button2, "Tidak");
}

TEST(Cp1252ByteOf, TheBytesOfTheCodePage) {
  // From Python's cp1252 codec (str.encode); the five bytes it leaves undefined stand for the
  // C1 controls of the same value in the code page's Windows table (bestfit1252.txt).
  const std::pair<char32_t, std::optional<char>> cases[] = {
      {U'A', 'A'},         {U'\0', '\0'},       {U'\u20AC', '\x80'}, {U'\u201A', '\x82'},
      {U'\u0152', '\x8C'}, {U'\u2122', '\x99'}, {U'\u0178', '\x9F'}, {U'\u00A0', '\xA0'},
      {U'\u00E9', '\xE9'}, {U'\u00FF', '\xFF'}, {U'\u0081', '\x81'}, {U'\u009D', '\x9D'},
      {U'\u0080', {}},     {U'\u009F', {}},     {U'\u0100', {}},     {U'\uFFFF', {}},
      {U'\U0001F600', {}},
  };
  // The optional keeps U+0000, whose byte is 0, apart from characters without a byte. U+0080 and
  // U+009F have none, because 0x80 and 0x9F belong to U+20AC and U+0178.
  for (const auto& [c, byte] : cases) {
    EXPECT_EQ(Cp1252ByteOf(c), byte) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace enk::dialog
