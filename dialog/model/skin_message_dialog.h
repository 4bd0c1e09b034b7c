// SPDX-License-Identifier: BSD-2-Clause
// The skinned message dialog component: its properties with their defaults, and a modal show
// that a platform shell carries out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"

namespace enk::dialog {

// The looks. FromThemeFile names a look read from a theme file; no theme file is ever read, so
// it shows as DeepBlue.
enum class SkinStyle { FromThemeFile, MacOS, WinXP, DeepBlue, Protein, BlueGlass };

enum class SkinIconType { iconNone, iconWarning, iconStop, iconInformation, iconHelp };

// Where the dialog opens: centred on the screen, or at the screen's top-left corner.
enum class DialogPosition { Designed, ScreenCenter };

class SkinMessageDialog;
class DialogModel;

// A platform shell that can show a dialog: builds its window, runs the modal loop on the calling
// thread and returns the modal result once the dialog has closed.
class ModalHost {
 public:
  virtual ~ModalHost();
  virtual std::int32_t RunModal(const SkinMessageDialog& dialog) = 0;
  // The dialog's model as RunModal would lay it out (the shell's fonts, screen and DPI), without
  // showing it; null when the shell cannot measure.
  virtual std::unique_ptr<DialogModel> Measure(const SkinMessageDialog& dialog);
  // Why the last RunModal returned 0 without showing the dialog; empty when it did show it.
  virtual std::string FailureReason() const { return {}; }
};

class SkinMessageDialog final : public platform::Component {
 public:
  // Buttons past the third have no caption and this result, which leaves the dialog open.
  static constexpr std::int32_t kNoResult = 0;

  explicit SkinMessageDialog(platform::Component* owner = nullptr) : platform::Component(owner) {}

  const std::string& Text() const noexcept { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  const std::string& Caption() const noexcept { return caption_; }
  void SetCaption(std::string caption) { caption_ = std::move(caption); }
  SkinStyle UIStyle() const noexcept { return ui_style_; }
  void SetUIStyle(SkinStyle style) noexcept { ui_style_ = style; }
  // Any count is accepted; the usual range is 1..3.
  std::int32_t ButtonCount() const noexcept { return button_count_; }
  void SetButtonCount(std::int32_t count) noexcept { button_count_ = count; }
  const std::string& Button1Caption() const noexcept { return button_captions_[0]; }
  void SetButton1Caption(std::string c) { button_captions_[0] = std::move(c); }
  const std::string& Button2Caption() const noexcept { return button_captions_[1]; }
  void SetButton2Caption(std::string c) { button_captions_[1] = std::move(c); }
  const std::string& Button3Caption() const noexcept { return button_captions_[2]; }
  void SetButton3Caption(std::string c) { button_captions_[2] = std::move(c); }
  std::int32_t Button1ModalResult() const noexcept { return button_results_[0]; }
  void SetButton1ModalResult(std::int32_t r) noexcept { button_results_[0] = r; }
  std::int32_t Button2ModalResult() const noexcept { return button_results_[1]; }
  void SetButton2ModalResult(std::int32_t r) noexcept { button_results_[1] = r; }
  std::int32_t Button3ModalResult() const noexcept { return button_results_[2]; }
  void SetButton3ModalResult(std::int32_t r) noexcept { button_results_[2] = r; }
  SkinIconType IconType() const noexcept { return icon_type_; }
  void SetIconType(SkinIconType icon) noexcept { icon_type_ = icon; }
  DialogPosition Position() const noexcept { return position_; }
  void SetPosition(DialogPosition p) noexcept { position_ = p; }

  // The k-th button from the left, counted from 1: buttons 1..3 have the numbered properties,
  // later ones an empty caption and kNoResult.
  std::string ButtonCaption(std::int32_t k) const;
  std::int32_t ButtonModalResult(std::int32_t k) const noexcept;

  // Shows the dialog through the host and returns its modal result.
  std::int32_t ShowModal(ModalHost& host) const { return host.RunModal(*this); }

 private:
  std::string text_;
  std::string caption_;
  SkinStyle ui_style_ = SkinStyle::DeepBlue;
  std::int32_t button_count_ = 2;
  std::string button_captions_[3] = {"OK", "Cancel", "Cancel"};
  std::int32_t button_results_[3] = {1, 2, 2};
  SkinIconType icon_type_ = SkinIconType::iconNone;
  DialogPosition position_ = DialogPosition::ScreenCenter;
};

}  // namespace enk::dialog
