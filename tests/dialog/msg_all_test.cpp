// How MsgAll sets up its dialog from the host's arguments.
#include "dialog/msg_all.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "dialog/model/skin_message_dialog.h"
#include "dialog/msg_all_settings.h"

namespace enkripsi::dialog {
namespace {

std::unique_ptr<SkinMessageDialog> Configured(std::int32_t icon, std::int32_t style,
                                              std::int32_t buttons) {
  auto d = std::make_unique<SkinMessageDialog>();
  ApplyMsgAllArguments(*d, "message", "caption", icon, style, buttons);
  return d;
}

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
  EXPECT_EQ(d.ButtonCaption(4), "");
  EXPECT_EQ(d.ButtonModalResult(4), SkinMessageDialog::kNoResult);
  EXPECT_EQ(d.ButtonModalResult(0), SkinMessageDialog::kNoResult);
}

TEST(MsgAllSettings, IconKinds) {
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

  SkinMessageDialog empty;
  ApplyMsgAllArguments(empty, "", "", 0, 0, 1);
  EXPECT_EQ(empty.Text(), "");
  EXPECT_EQ(empty.Caption(), "");
}

// A host that records what it was asked to show.
class RecordingHost final : public ModalHost {
 public:
  std::int32_t RunModal(const SkinMessageDialog& dialog) override {
    shown_caption = dialog.Caption();
    return 7;
  }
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
    if (const char* d = std::getenv("DISPLAY")) saved_ = d;
  }
  ~DisplayEnv() {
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

TEST(MsgAll, WithoutADisplayReturnsZeroAndSaysWhy) {
  const DisplayEnv restore;
  unsetenv("DISPLAY");
  std::string why;
  EXPECT_EQ(MsgAll("text", "caption", 1, 0, 2, &why), 0);
  EXPECT_NE(why.find("DISPLAY"), std::string::npos) << why;
  EXPECT_EQ(MsgAll("text", "caption", 1, 0, 2), 0);  // no reason asked for

  // A display that cannot be reached: a socket that does not exist.
  setenv("DISPLAY", ":65531", 1);
  why.clear();
  EXPECT_EQ(MsgAll("text", "caption", 1, 0, 2, &why), 0);
  EXPECT_NE(why.find(":65531"), std::string::npos) << why;
}
#endif

}  // namespace
}  // namespace enkripsi::dialog
