// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/dialog_model.h"

#include <algorithm>

#include "dialog/model/clipboard.h"
#include "dialog/model/paint.h"

namespace enk::dialog {

DialogModel::DialogModel(const SkinMessageDialog& dialog, const SkinDescription& skin,
                         const FontMetrics& metrics, Size screen)
    : skin_(skin),
      caption_(dialog.Caption()),
      text_(dialog.Text()),
      icon_(dialog.IconType()),
      position_(dialog.Position()),
      screen_(screen) {
  DialogContent content{CleanForDisplay(Cp1252ToUtf8(caption_)),
                        CleanForDisplay(Cp1252ToUtf8(text_)),
                        icon_ != SkinIconType::iconNone,
                        {}};
  const int count = std::clamp(dialog.ButtonCount(), 0, kMaxButtons);
  for (int k = 1; k <= count; ++k) {
    button_captions_.push_back(dialog.ButtonCaption(k));
    ButtonLayout& b = content.buttons.emplace_back();
    b.caption = CleanForDisplay(Cp1252ToUtf8(button_captions_.back()));
    b.result = dialog.ButtonModalResult(k);
    if (default_button_ < 0 && b.result == kDefaultResult) {
      default_button_ = k - 1;
    }
  }
  focus_ = default_button_ >= 0 ? default_button_ : (count > 0 ? 0 : -1);
  layout_ = LayOut(std::move(content), skin_, metrics, screen);
}

Rect DialogModel::WindowRect() const noexcept {
  const Size w = layout_.window;
  if (position_ == DialogPosition::Designed) return Rect{0, 0, w.w, w.h};
  return Rect{(screen_.w - w.w) / 2, (screen_.h - w.h) / 2, w.w, w.h};
}

Hit DialogModel::HitTest(Point p) const noexcept {
  const Layout& l = layout_;
  if (!Rect{0, 0, l.window.w, l.window.h}.Contains(p)) return Hit{};
  if (l.close_button.Contains(p)) return Hit{HitPart::CloseButton};
  if (p.y < l.title_bar.Bottom()) return Hit{HitPart::TitleBar};
  for (std::size_t i = 0; i < l.buttons.size(); ++i) {
    if (l.buttons[i].rect.Contains(p)) return Hit{HitPart::Button, static_cast<int>(i)};
  }
  return Hit{HitPart::Client};
}

bool DialogModel::HasCancelButton() const noexcept {
  return std::any_of(layout_.buttons.begin(), layout_.buttons.end(),
                     [](const ButtonLayout& b) { return b.result == kCloseResult; });
}

unsigned DialogModel::Close(std::int32_t result) {
  if (!result_) result_ = result;
  return kClose | kRepaint;
}

unsigned DialogModel::Activate(int button) {
  const std::int32_t result = layout_.buttons[button].result;
  // A button without a result is inert: it has no answer to give, so the dialog stays open.
  if (result == SkinMessageDialog::kNoResult) return kRepaint;
  return Close(result);
}

unsigned DialogModel::MoveFocus(int step) {
  const int n = static_cast<int>(layout_.buttons.size());
  if (n == 0) return kNothing;
  focus_ = focus_ < 0 ? 0 : (focus_ + step + n) % n;
  space_down_ = false;
  return kRepaint;
}

unsigned DialogModel::KeyDown(Key key, Modifiers mods) {
  if (Closed()) return kNothing;
  switch (key) {
    case Key::Enter:
      // Enter belongs to the default button wherever the focus is.
      return default_button_ >= 0 ? Activate(default_button_) : kNothing;
    case Key::Escape:
      return HasCancelButton() ? Close(kCloseResult) : kNothing;
    case Key::Tab:
      return MoveFocus(mods.shift ? -1 : 1);
    case Key::Left:
    case Key::Up:
      return MoveFocus(-1);
    case Key::Right:
    case Key::Down:
      return MoveFocus(1);
    case Key::Space:
      if (focus_ < 0 || space_down_) return kNothing;
      space_down_ = true;
      return kRepaint;
    case Key::C:
      return mods.ctrl && !mods.alt ? kCopyToClipboard : kNothing;
    case Key::F4:
      return mods.alt ? CloseRequest() : kNothing;
    case Key::Other:
      break;
  }
  return kNothing;
}

unsigned DialogModel::KeyUp(Key key, Modifiers) {
  if (Closed() || key != Key::Space || !space_down_) return kNothing;
  space_down_ = false;
  return focus_ >= 0 ? Activate(focus_) : kRepaint;
}

unsigned DialogModel::PointerMove(Point p) {
  if (Closed() || dragging_) return kNothing;
  const Hit h = HitTest(p);
  if (h == hover_) return kNothing;
  hover_ = h;
  return kRepaint;
}

unsigned DialogModel::PointerDown(Point p) {
  if (Closed()) return kNothing;
  const Hit h = HitTest(p);
  hover_ = h;
  switch (h.part) {
    case HitPart::Button:
      pressed_ = h;
      focus_ = h.button;
      space_down_ = false;
      return kRepaint;
    case HitPart::CloseButton:
      pressed_ = h;
      return kRepaint;
    case HitPart::TitleBar:
      dragging_ = true;
      return kStartDrag;
    case HitPart::Client:
    case HitPart::Nowhere:
      break;
  }
  return kNothing;
}

unsigned DialogModel::PointerUp(Point p) {
  if (Closed()) return kNothing;
  const Hit h = HitTest(p);
  const Hit was = pressed_;
  pressed_ = Hit{};
  hover_ = h;
  dragging_ = false;
  // A press counts only where it is released on the part it went down on.
  if (was.part == HitPart::Button && h == was) return Activate(was.button) | kRepaint;
  if (was.part == HitPart::CloseButton && h == was) return Close(kCloseResult);
  return kRepaint;
}

unsigned DialogModel::PointerLeave() {
  if (Closed() || hover_.part == HitPart::Nowhere) return kNothing;
  hover_ = Hit{};
  return kRepaint;
}

unsigned DialogModel::FocusLost() {
  if (Closed()) return kNothing;
  space_down_ = false;
  pressed_ = Hit{};
  dragging_ = false;
  return kRepaint;
}

unsigned DialogModel::CloseRequest() { return Close(kCloseResult); }

std::string DialogModel::ClipboardText(std::string_view newline) const {
  return dialog::ClipboardText(caption_, text_, button_captions_, newline);
}

bool DialogModel::LooksPressed(const Hit& part) const noexcept {
  return pressed_.part != HitPart::Nowhere && pressed_ == part && hover_ == pressed_;
}

bool DialogModel::LooksHot(const Hit& part) const noexcept {
  return !LooksPressed(part) && hover_ == part &&
         (pressed_.part == HitPart::Nowhere || pressed_ == hover_);
}

DisplayList DialogModel::Paint() const {
  PaintState state;
  state.default_button = default_button_;
  state.focused_button = focus_;
  if (pressed_.part == HitPart::Button) {
    if (LooksPressed(pressed_)) state.pressed_button = pressed_.button;
  } else if (space_down_) {
    state.pressed_button = focus_;
  }
  if (hover_.part == HitPart::Button && LooksHot(hover_) && state.pressed_button != hover_.button) {
    state.hot_button = hover_.button;
  }
  const Hit close{HitPart::CloseButton};
  state.close_pressed = LooksPressed(close);
  state.close_hot = LooksHot(close);
  return PaintDialog(skin_, layout_, icon_, state);
}

}  // namespace enk::dialog
