// SPDX-License-Identifier: BSD-2-Clause
// The dialog itself without a platform: it takes input events in window coordinates, keeps
// focus, pressed and hover state and decides the modal result; its layout (layout.h), its
// picture in the present state (paint.h) and its clipboard text (clipboard.h) come from their
// own units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialog/model/display_list.h"
#include "dialog/model/layout.h"
#include "dialog/model/skin_description.h"
#include "dialog/model/skin_message_dialog.h"
#include "dialog/model/text.h"

namespace enk::dialog {

// The result a dialog closed by its close button, Alt+F4 or the window manager gives.
inline constexpr std::int32_t kCloseResult = 2;
// The modal result of the default button; buttons with kCloseResult are cancel buttons.
inline constexpr std::int32_t kDefaultResult = 1;

enum class Key { Enter, Escape, Tab, Space, Left, Right, Up, Down, C, F4, Other };

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool super = false;  // the logo key
};

// What the platform plays as the dialog opens: the sound of its icon's kind.
enum class AlertSound { Silent, Information, Warning, Error, Question };
AlertSound AlertSoundFor(SkinIconType icon) noexcept;

// What the shell has to do after an event; combine with &.
enum Reaction : unsigned {
  kNothing = 0,
  kRepaint = 1u << 0,
  kCopyToClipboard = 1u << 1,  // put ClipboardText() on the clipboard
  kClose = 1u << 2,            // the dialog has its modal result
  kStartDrag = 1u << 3,        // the title bar was pressed: move the window with the pointer
};

enum class HitPart { Nowhere, Client, TitleBar, CloseButton, Button };

struct Hit {
  HitPart part = HitPart::Nowhere;
  int button = -1;  // index into Layout::buttons for HitPart::Button
  friend bool operator==(const Hit&, const Hit&) = default;
};

class DialogModel {
 public:
  // skin: the look to lay out and paint with; the dialog's UIStyle is not consulted here, so
  // the shell chooses the look (SkinFor) and scales it to its display (ScaledSkin). screen: the
  // size of the screen the dialog opens on; the dialog never grows past it.
  DialogModel(const SkinMessageDialog& dialog, const SkinDescription& skin,
              const FontMetrics& metrics, Size screen);

  const SkinDescription& Skin() const noexcept { return skin_; }
  const Layout& GetLayout() const noexcept { return layout_; }
  // The window's place on the screen by the dialog's Position.
  Rect WindowRect() const noexcept;

  Hit HitTest(Point p) const noexcept;

  unsigned KeyDown(Key key, Modifiers mods);
  unsigned KeyUp(Key key, Modifiers mods);
  // A letter typed with Alt held: the button whose access key it is (case aside) is chosen, as
  // by a click. Letters without Alt, or with Ctrl, choose nothing.
  unsigned AccessKey(char32_t letter, Modifiers mods);
  // Alt pressed or released on its own: the access keys are underlined while it is held.
  unsigned ShowAccessKeys(bool shown);
  unsigned PointerMove(Point p);
  unsigned PointerDown(Point p);  // the primary button
  unsigned PointerUp(Point p);
  unsigned PointerLeave();
  unsigned FocusLost();
  // The window manager's close, or Alt+F4 where the shell sees it as a close request.
  unsigned CloseRequest();
  // A button pressed by other means than keys or the pointer (an assistive client's default
  // action): as a click on it.
  unsigned PressButton(int button);
  // The platform's keyboard focus went to a button (the assistive client moved it).
  unsigned FocusButton(int button);

  bool Closed() const noexcept { return result_.has_value(); }
  std::int32_t ModalResult() const noexcept { return result_.value_or(0); }
  bool Dragging() const noexcept { return dragging_; }

  int DefaultButton() const noexcept { return default_button_; }  // -1 for none
  int FocusedButton() const noexcept { return focus_; }           // -1 for none
  bool HasCancelButton() const noexcept;
  // The letter (upper case) that chooses a button with Alt, 0 for none: the first letter of its
  // caption that no button before it has taken.
  char AccessKeyOf(int button) const noexcept;
  bool AccessKeysShown() const noexcept { return access_keys_shown_; }
  AlertSound Sound() const noexcept { return AlertSoundFor(icon_); }

  // The message and a button's whole caption (not cut to fit) as display text in UTF-8, for
  // assistive clients.
  std::string MessageText() const;
  std::string ButtonName(int button) const;

  // Caption, message and button captions as text, in the host's code page 1252.
  std::string ClipboardText(std::string_view newline) const;

  DisplayList Paint() const;

 private:
  unsigned Activate(int button);
  unsigned MoveFocus(int step);
  unsigned Close(std::int32_t result);
  // Whether the part the pointer went down on shows as pressed, or as hot under the pointer.
  bool LooksPressed(const Hit& part) const noexcept;
  bool LooksHot(const Hit& part) const noexcept;

  SkinDescription skin_;
  std::string caption_;  // code page 1252, as given
  std::string text_;
  std::vector<std::string> button_captions_;  // code page 1252, as given
  SkinIconType icon_;
  DialogPosition position_;
  Size screen_;
  Layout layout_;

  int default_button_ = -1;
  int focus_ = -1;
  Hit hover_;
  Hit pressed_;              // the part the primary pointer button went down on
  bool space_down_ = false;  // Space held on the focused button
  bool dragging_ = false;
  bool access_keys_shown_ = false;
  std::optional<std::int32_t> result_;
};

}  // namespace enk::dialog
