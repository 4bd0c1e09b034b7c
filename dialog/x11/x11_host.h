// The X11 shell: an undecorated top-level window that draws its own title bar, a modal event
// loop on the calling thread, Xft text in a freely licensed font (DejaVu Sans), and the
// CLIPBOARD selection served while the dialog is open.
//
// Supports: keyboard (Enter, Escape, Tab/Shift+Tab, arrows, Space, Ctrl+C, Alt+F4), pointer
// (hover, press/release on buttons and the close button, title-bar drag), WM_DELETE_WINDOW,
// centring on the screen, a window shaped to the look's rounded corners, Windows-1252 texts.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <array>
#include <memory>
#include <string>

#include "dialog/model/skin_message_dialog.h"
#include "dialog/model/text.h"
#include "dialog/skins/skin.h"

namespace enkripsi::dialog {

// The fonts a look asks for, opened through Xft; also the model's font metrics.
class X11Fonts final : public FontMetrics {
 public:
  X11Fonts(Display* display, int screen, const SkinDescription& skin);
  ~X11Fonts() override;
  X11Fonts(const X11Fonts&) = delete;
  X11Fonts& operator=(const X11Fonts&) = delete;

  bool Ok() const noexcept;
  XftFont* Font(FontRole role) const noexcept { return fonts_[static_cast<int>(role)]; }

  int TextWidth(FontRole role, std::string_view utf8) const override;
  int Ascent(FontRole role) const override;
  int Descent(FontRole role) const override;

 private:
  Display* display_;
  std::array<XftFont*, 3> fonts_{};
};

// The size of the display's default screen.
Size X11ScreenSize(Display* display);

class X11Host final : public ModalHost {
 public:
  // Connects to $DISPLAY; null with the reason in *why when that fails.
  static std::unique_ptr<X11Host> Open(std::string* why);
  ~X11Host() override;
  X11Host(const X11Host&) = delete;
  X11Host& operator=(const X11Host&) = delete;

  std::int32_t RunModal(const SkinMessageDialog& dialog) override;
  std::string FailureReason() const override { return failure_; }

 private:
  explicit X11Host(Display* display) : display_(display) {}

  Display* display_;
  std::string failure_;
};

}  // namespace enkripsi::dialog
