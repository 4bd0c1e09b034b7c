// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/dialog_model.h"

#include <algorithm>

#include "dialog/model/clipboard.h"
#include "dialog/model/paint.h"

namespace enk::dialog {
namespace {

// Keeps the state of a message box and turns input into its answer. The constructor converts the
// texts, picks the default button and access keys and has the layout made. The input handlers then
// change focus, hover, press and drag state and return flags that tell the caller what to do, such
// as repaint, copy, start a drag or close. Keys, access keys and clicks on a button all go through
// Activate to Close, which keeps the first result. Paint derives the look from the same state and
// changes nothing.
char Upper(char32_t c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c);
  return 0;
}

// The byte of the first ASCII letter of caption that none of the buttons before it (all but
// the last of buttons) has as its access key; -1 for none.
int ChooseAccessKey(const std::string& caption, const std::vector<ButtonLayout>& buttons) {
  // The answer is an index into the UTF-8 caption. Bytes of multi-byte characters are 0x80 or more
  // and never count as letters, so the index cannot fall inside one. After "Tidak" has taken T,
  // "Tutup" gets index 1, its u.
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char letter = Upper(static_cast<unsigned char>(caption[i]));
    if (letter == 0) continue;
    // end() - 1 needs a non-empty list; the constructor adds the new button before it calls this.
    const bool taken = std::any_of(buttons.begin(), buttons.end() - 1, [&](const ButtonLayout& b) {
      return b.access_key >= 0 &&
             Upper(static_cast<unsigned char>(b.caption[b.access_key])) == letter;
    });
    if (!taken) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

AlertSound AlertSoundFor(SkinIconType icon) noexcept {
  switch (icon) {
    case SkinIconType::iconInformation:
      return AlertSound::Information;
    case SkinIconType::iconWarning:
      return AlertSound::Warning;
    case SkinIconType::iconStop:
      return AlertSound::Error;
    case SkinIconType::iconHelp:
      return AlertSound::Question;
    case SkinIconType::iconNone:
      break;
  }
  return AlertSound::Silent;
}

// The texts are kept twice: the members hold the code page 1252 bytes, which ClipboardText passes
// on, and the layout gets cleaned UTF-8.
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
  // The dialog numbers its buttons from 1; the layout, focus_ and default_button_ count from 0.
  const int count = std::clamp(dialog.ButtonCount(), 0, kMaxButtons);
  for (int k = 1; k <= count; ++k) {
    button_captions_.push_back(dialog.ButtonCaption(k));
    ButtonLayout& b = content.buttons.emplace_back();
    b.caption = CleanForDisplay(Cp1252ToUtf8(button_captions_.back()));
    b.result = dialog.ButtonModalResult(k);
    b.access_key = ChooseAccessKey(b.caption, content.buttons);
    // The first button with the default result wins; later ones with the same result are ordinary
    // buttons.
    if (default_button_ < 0 && b.result == kDefaultResult) {
      default_button_ = k - 1;
    }
  }
  // Without a default button the first one gets the focus, though Enter then does nothing. -1
  // stands for no button, which the handlers test for.
  focus_ = default_button_ >= 0 ? default_button_ : (count > 0 ? 0 : -1);
  layout_ = LayOut(std::move(content), skin_, metrics, screen);
}

Rect DialogModel::WindowRect() const noexcept {
  const Size w = layout_.window;
  if (position_ == DialogPosition::Designed) return Rect{0, 0, w.w, w.h};
  // A window of 400 by 200 on a screen of 1920 by 1080 goes to 760, 440. One larger than the
  // screen gets a negative origin.
  return Rect{(screen_.w - w.w) / 2, (screen_.h - w.h) / 2, w.w, w.h};
}

// p counts from the window's top left corner. The close button is tested before the title bar,
// which would otherwise claim any point above its lower edge.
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

// Decides by the result, not the caption. Only Escape depends on it; Alt+F4 and the close button
// work without such a button.
bool DialogModel::HasCancelButton() const noexcept {
  return std::any_of(layout_.buttons.begin(), layout_.buttons.end(),
                     [](const ButtonLayout& b) { return b.result == kCloseResult; });
}

// A second call does not change the answer but still returns kClose.
unsigned DialogModel::Close(std::int32_t result) {
  if (!result_) result_ = result;
  return kClose | kRepaint;
}

// button must be a valid index; callers check it or take it from the layout.
unsigned DialogModel::Activate(int button) {
  const std::int32_t result = layout_.buttons[button].result;
  // A button without a result is inert: it has no answer to give, so the dialog stays open.
  if (result == SkinMessageDialog::kNoResult) return kRepaint;
  return Close(result);
}

unsigned DialogModel::MoveFocus(int step) {
  const int n = static_cast<int>(layout_.buttons.size());
  if (n == 0) return kNothing;
  // Adding n keeps the sum from going negative: one step back from button 0 of 3 gives (0 - 1 + 3)
  // % 3 = 2.
  focus_ = focus_ < 0 ? 0 : (focus_ + step + n) % n;
  // KeyUp activates whichever button has the focus, so a held Space must not carry over to the new
  // one.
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
      // Alt+Space is the window menu's and the logo key's chords are the desktop's: neither
      // presses a button.
      if (focus_ < 0 || space_down_ || mods.alt || mods.super) return kNothing;
      // The button is activated on release, in KeyUp. While this is set, repeated key-down events
      // are ignored.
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

unsigned DialogModel::KeyUp(Key key, Modifiers mods) {
  // A release counts only after a press seen here that nothing has cancelled since, as MoveFocus,
  // FocusLost and a pointer press on a button do.
  if (Closed() || key != Key::Space || !space_down_) return kNothing;
  space_down_ = false;
  // Alt or the logo key pressed while Space was down turns the press into a chord: let go.
  if (mods.alt || mods.super) return kRepaint;
  return focus_ >= 0 ? Activate(focus_) : kRepaint;
}

char DialogModel::AccessKeyOf(int button) const noexcept {
  if (button < 0 || button >= static_cast<int>(layout_.buttons.size())) return 0;
  const ButtonLayout& b = layout_.buttons[button];
  return b.access_key >= 0 ? Upper(static_cast<unsigned char>(b.caption[b.access_key])) : 0;
}

// Acts at once on the key press, unlike Space. An inert button still takes the focus.
unsigned DialogModel::AccessKey(char32_t letter, Modifiers mods) {
  if (Closed() || !mods.alt || mods.ctrl) return kNothing;
  const char wanted = Upper(letter);
  if (wanted == 0) return kNothing;
  for (int i = 0; i < static_cast<int>(layout_.buttons.size()); ++i) {
    if (AccessKeyOf(i) == wanted) {
      focus_ = i;
      space_down_ = false;
      return Activate(i);
    }
  }
  return kNothing;
}

unsigned DialogModel::ShowAccessKeys(bool shown) {
  if (Closed() || shown == access_keys_shown_) return kNothing;
  access_keys_shown_ = shown;
  return kRepaint;
}

unsigned DialogModel::PressButton(int button) {
  if (Closed() || button < 0 || button >= static_cast<int>(layout_.buttons.size())) {
    return kNothing;
  }
  focus_ = button;
  space_down_ = false;
  return Activate(button);
}

unsigned DialogModel::FocusButton(int button) {
  if (Closed() || button < 0 || button >= static_cast<int>(layout_.buttons.size()) ||
      button == focus_) {
    return kNothing;
  }
  focus_ = button;
  space_down_ = false;
  return kRepaint;
}

unsigned DialogModel::PointerMove(Point p) {
  // During a drag the hover state stays as it was.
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
      // Only records the press; PointerUp decides whether it counts. The focus moves now and stays
      // even if the pointer is released elsewhere.
      pressed_ = h;
      focus_ = h.button;
      space_down_ = false;
      return kRepaint;
    case HitPart::CloseButton:
      pressed_ = h;
      return kRepaint;
    case HitPart::TitleBar:
      // Stays set until PointerUp or FocusLost, so a caller that hands the drag to the window
      // system must still report one of them, or PointerMove stays without effect.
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
  // Cleared whatever the outcome, so that one press can activate at most once.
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

// The releases that would end a press or a drag may never arrive once the focus is gone, so
// everything held is let go without activating it.
unsigned DialogModel::FocusLost() {
  if (Closed()) return kNothing;
  space_down_ = false;
  pressed_ = Hit{};
  dragging_ = false;
  access_keys_shown_ = false;
  return kRepaint;
}

// Not guarded by Closed(): a late request still returns kClose, and Close keeps the earlier
// answer.
unsigned DialogModel::CloseRequest() { return Close(kCloseResult); }

std::string DialogModel::MessageText() const { return CleanForDisplay(Cp1252ToUtf8(text_)); }

std::string DialogModel::ButtonName(int button) const {
  if (button < 0 || button >= static_cast<int>(button_captions_.size())) return {};
  return CleanForDisplay(Cp1252ToUtf8(button_captions_[button]));
}

std::string DialogModel::ClipboardText(std::string_view newline) const {
  // The qualifier is needed: inside the class the plain name finds this member, not the free
  // function.
  return dialog::ClipboardText(caption_, text_, button_captions_, newline);
}

bool DialogModel::LooksPressed(const Hit& part) const noexcept {
  // Moving off the held part shows it released, and moving back shows it pressed again, matching
  // what PointerUp would do.
  return pressed_.part != HitPart::Nowhere && pressed_ == part && hover_ == pressed_;
}

bool DialogModel::LooksHot(const Hit& part) const noexcept {
  // While one part is held, no other part lights up under the pointer.
  return !LooksPressed(part) && hover_ == part &&
         (pressed_.part == HitPart::Nowhere || pressed_ == hover_);
}

DisplayList DialogModel::Paint() const {
  PaintState state;
  state.default_button = default_button_;
  state.focused_button = focus_;
  // A button held by the pointer takes precedence over Space: dragged off, it leaves no button
  // drawn as pressed.
  if (pressed_.part == HitPart::Button) {
    if (LooksPressed(pressed_)) state.pressed_button = pressed_.button;
  } else if (space_down_) {
    state.pressed_button = focus_;
  }
  // A button held with Space may also lie under the pointer; it is drawn pressed, not hot.
  if (hover_.part == HitPart::Button && LooksHot(hover_) && state.pressed_button != hover_.button) {
    state.hot_button = hover_.button;
  }
  const Hit close{HitPart::CloseButton};
  state.close_pressed = LooksPressed(close);
  state.close_hot = LooksHot(close);
  state.access_keys = access_keys_shown_;
  return PaintDialog(skin_, layout_, icon_, state);
}

}  // namespace enk::dialog
