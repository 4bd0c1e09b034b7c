// SPDX-License-Identifier: BSD-2-Clause
// The Win32 shell: a popup window that draws its own title bar and frame, shaped to the look's
// rounded corners, with a modal message loop on the calling thread and GDI text in the system's
// Tahoma.
//
// Supports: keyboard (Enter, Escape, Tab/Shift+Tab, arrows, Space, Ctrl+C, Alt+F4), pointer
// (hover, press/release with capture on buttons and the close button, title-bar drag),
// WM_CLOSE, centring on the screen, the clipboard as CF_TEXT (code page 1252, with CF_LOCALE)
// and CF_UNICODETEXT, the thread's other windows disabled while the dialog is open and the
// dialog owned by the thread's active window, the DPI the window gets.
// <windows.h> stays in win32_host.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialog/model/skin_message_dialog.h"

namespace enk::dialog {

class Win32Host final : public ModalHost {
 public:
  // The desktop is always there: never null.
  static std::unique_ptr<Win32Host> Open(std::string* why);

  std::int32_t RunModal(const SkinMessageDialog& dialog) override;
  std::unique_ptr<DialogModel> Measure(const SkinMessageDialog& dialog) override;
  std::string FailureReason() const override { return failure_; }

 private:
  std::string failure_;
};

}  // namespace enk::dialog
