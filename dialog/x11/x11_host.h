// SPDX-License-Identifier: BSD-2-Clause
// The X11 shell: an undecorated top-level window that draws its own title bar, a modal event
// loop on the calling thread, Xft text in a freely licensed font (DejaVu Sans), and the
// CLIPBOARD selection served while the dialog is open.
//
// Supports: keyboard (Enter, Escape, Tab/Shift+Tab, arrows, Space, Ctrl+C, Alt+F4, Alt with a
// button's access key, underlined while Alt is held), pointer
// (hover, press/release on buttons and the close button, title-bar drag), WM_DELETE_WINDOW,
// centring on the screen, a window shaped to the look's rounded corners, Windows-1252 texts,
// the Xft.dpi resolution, transient for and modal to a window of this process (whose input it
// holds off while open), a named XKB bell for the icon, the copied text handed to a clipboard
// manager as it closes, assistive technologies through accessible.h where the module has them,
// a connection that breaks while the dialog is open.
// Xlib stays in x11_host.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialog/model/skin_message_dialog.h"

namespace enk::dialog {

class X11Host final : public ModalHost {
 public:
  // Connects to $DISPLAY; null with the reason in *why when that fails.
  static std::unique_ptr<X11Host> Open(std::string* why);
  ~X11Host() override;
  X11Host(const X11Host&) = delete;
  X11Host& operator=(const X11Host&) = delete;

  std::int32_t RunModal(const SkinMessageDialog& dialog) override;
  std::unique_ptr<DialogModel> Measure(const SkinMessageDialog& dialog) override;
  std::string FailureReason() const override { return failure_; }

 private:
  struct Connection;  // the display and what the shell keeps with it
  explicit X11Host(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
  std::string failure_;
};

}  // namespace enk::dialog
