// The Win32 shell: a popup window that draws its own title bar and frame, shaped to the look's
// rounded corners, with a modal message loop on the calling thread and GDI text in the system's
// Tahoma.
//
// Supports: keyboard (Enter, Escape, Tab/Shift+Tab, arrows, Space, Ctrl+C, Alt+F4), pointer
// (hover, press/release with capture on buttons and the close button, title-bar drag),
// WM_CLOSE, centring on the screen, the clipboard as CF_TEXT (code page 1252, with CF_LOCALE)
// and CF_UNICODETEXT, the thread's other windows disabled while the dialog is open.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <string>

#include "dialog/model/skin_message_dialog.h"
#include "dialog/model/text.h"
#include "dialog/skins/skin.h"

namespace enkripsi::dialog {

// UTF-8 to UTF-16 for the wide API.
std::wstring Utf8ToWide(std::string_view utf8);

// The fonts a look asks for, as GDI fonts; also the model's font metrics.
class Win32Fonts final : public FontMetrics {
 public:
  explicit Win32Fonts(const SkinDescription& skin);
  ~Win32Fonts() override;
  Win32Fonts(const Win32Fonts&) = delete;
  Win32Fonts& operator=(const Win32Fonts&) = delete;

  bool Ok() const noexcept;
  HFONT Font(FontRole role) const noexcept { return fonts_[static_cast<int>(role)]; }

  int TextWidth(FontRole role, std::string_view utf8) const override;
  int Ascent(FontRole role) const override { return ascent_[static_cast<int>(role)]; }
  int Descent(FontRole role) const override { return descent_[static_cast<int>(role)]; }

 private:
  HDC measure_dc_ = nullptr;
  std::array<HFONT, 3> fonts_{};
  std::array<int, 3> ascent_{};
  std::array<int, 3> descent_{};
};

// The size of the primary screen.
Size Win32ScreenSize();

class Win32Host final : public ModalHost {
 public:
  std::int32_t RunModal(const SkinMessageDialog& dialog) override;
  std::string FailureReason() const override { return failure_; }

 private:
  std::string failure_;
};

}  // namespace enkripsi::dialog
