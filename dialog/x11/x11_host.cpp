// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/x11/x11_host.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "dialog/model/canvas.h"
#include "dialog/model/dialog_model.h"
#include "dialog/model/window_shape.h"
#include "dialog/platform_host.h"
#include "dialog/skins/skin.h"
#include "dialog/x11/accessible.h"

namespace enk::dialog {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans";

// Written once while the module loads, before any dialog; read by every dialog after.
AccessibleFactory accessible_factory = nullptr;

// Xlib's handlers end the process: the default error handler on any failed request, and on a
// broken connection the process-wide I/O-error handler and then the connection's exit handler.
// A dialog inside a host library must not end its host. While the shell works on its connection,
// both process-wide handlers are ours: errors on our connection are ignored (every request the
// dialog makes has a harmless failure), a broken one of ours returns to Xlib, whose calls on it
// then return at once, and the connection's exit handler (set at Open) only marks it lost.
// Other connections of the process keep the host's handlers. The host's own come back when the
// shell is done.
class XlibHandlerScope {
 public:
  explicit XlibHandlerScope(Display* display)
      : outer_(guarded_.exchange(display)),
        previous_error_(XSetErrorHandler(OnError)),
        previous_io_error_(XSetIOErrorHandler(OnIOError)) {
    // The first scope keeps the host's handlers for the connections that are not ours.
    if (outer_ == nullptr) {
      host_error_ = previous_error_;
      host_io_error_ = previous_io_error_;
    }
  }
  ~XlibHandlerScope() {
    XSetIOErrorHandler(previous_io_error_);
    XSetErrorHandler(previous_error_);
    guarded_.store(outer_);
  }
  XlibHandlerScope(const XlibHandlerScope&) = delete;
  XlibHandlerScope& operator=(const XlibHandlerScope&) = delete;

  // Set once per connection: called after the I/O-error handler returns.
  static void MarkLost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

 private:
  static int OnError(Display* display, XErrorEvent* event) {
    if (display == guarded_.load() || host_error_ == nullptr) return 0;
    return host_error_(display, event);
  }
  static int OnIOError(Display* display) {
    if (display == guarded_.load() || host_io_error_ == nullptr) return 0;
    return host_io_error_(display);
  }

  // Read by handlers that may run on any thread whose connection fails.
  static inline std::atomic<Display*> guarded_{nullptr};
  static inline XErrorHandler host_error_ = nullptr;
  static inline XIOErrorHandler host_io_error_ = nullptr;
  Display* outer_;
  XErrorHandler previous_error_;
  XIOErrorHandler previous_io_error_;
};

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

X11Fonts::X11Fonts(Display* display, int screen, const SkinDescription& skin) : display_(display) {
  const FontSpec specs[3] = {skin.title_font, skin.body_font, skin.button_font};
  for (int i = 0; i < 3; ++i) {
    fonts_[i] = XftFontOpen(display, screen, FC_FAMILY, FcTypeString, kFontFamily, FC_PIXEL_SIZE,
                            FcTypeDouble, static_cast<double>(specs[i].pixel_size), FC_WEIGHT,
                            FcTypeInteger, specs[i].bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR,
                            FC_ANTIALIAS, FcTypeBool, FcTrue, nullptr);
  }
}

X11Fonts::~X11Fonts() {
  for (XftFont* font : fonts_) {
    if (font != nullptr) XftFontClose(display_, font);
  }
}

bool X11Fonts::Ok() const noexcept {
  return fonts_[0] != nullptr && fonts_[1] != nullptr && fonts_[2] != nullptr;
}

int X11Fonts::TextWidth(FontRole role, std::string_view utf8) const {
  // XGlyphInfo's advance is a 16-bit number: a long run of glyphs (a few thousand) wraps it to
  // a small or negative width. Measured in pieces short enough that no piece comes near that,
  // cut between characters, the widths add up: Xft places glyph after glyph by their advances.
  constexpr std::size_t kPiece = 256;  // bytes; glyphs are far narrower than 128 pixels
  long width = 0;
  long ink = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t end = std::min(utf8.size(), at + kPiece);
    // Not inside a UTF-8 sequence: back to the start of the character the cut falls in.
    while (end < utf8.size() && end > at + 1 &&
           (static_cast<unsigned char>(utf8[end]) & 0xC0u) == 0x80u) {
      --end;
    }
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display_, Font(role), reinterpret_cast<const FcChar8*>(utf8.data() + at),
                       static_cast<int>(end - at), &extents);
    // A last glyph may reach past its advance ("f", "/", "j" in some sizes): the text is as
    // wide as the farther of the two, so that no ink runs past the width it was laid out in.
    ink = std::max(ink, width - extents.x + extents.width);
    width += extents.xOff;
    at = end;
  }
  return static_cast<int>(std::min<long>(std::max(width, ink), std::numeric_limits<int>::max()));
}

int X11Fonts::Ascent(FontRole role) const { return Font(role)->ascent; }
int X11Fonts::Descent(FontRole role) const { return Font(role)->descent; }

// The size of the display's default screen.
Size ScreenSize(Display* display) {
  const int screen = DefaultScreen(display);
  return Size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

// The display's resolution as the desktop sets it for Xft (the Xft.dpi resource), else 96.
int DisplayDpi(Display* display) {
  const char* value = XGetDefault(display, "Xft", "dpi");
  if (value == nullptr) return 96;
  char* end = nullptr;
  const double dpi = std::strtod(value, &end);
  // Beyond these a setting is a mistake, not a display.
  if (end == value || !(dpi >= 24 && dpi <= 960)) return 96;
  return static_cast<int>(std::lround(dpi));
}

// A dialog ready to show on a display: the look at the display's DPI, its fonts, and the model
// laid out with them (empty when the fonts cannot be opened).
struct PreparedDialog {
  PreparedDialog(Display* display, const SkinMessageDialog& dialog)
      : skin(ScaledSkin(SkinFor(dialog.UIStyle()), DisplayDpi(display))),
        fonts(display, DefaultScreen(display), skin) {
    if (fonts.Ok()) model.emplace(dialog, skin, fonts, ScreenSize(display));
  }
  SkinDescription skin;
  X11Fonts fonts;
  std::optional<DialogModel> model;
};

unsigned long ScaleToMask(std::uint8_t value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
  const unsigned long max = (1ul << bits) - 1;
  return ((value * max + 127) / 255) << shift;
}

Key TranslateKey(KeySym sym) {
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      return Key::Enter;
    case XK_Escape:
      return Key::Escape;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return Key::Tab;
    case XK_space:
    case XK_KP_Space:
      return Key::Space;
    case XK_Left:
    case XK_KP_Left:
      return Key::Left;
    case XK_Right:
    case XK_KP_Right:
      return Key::Right;
    case XK_Up:
    case XK_KP_Up:
      return Key::Up;
    case XK_Down:
    case XK_KP_Down:
      return Key::Down;
    case XK_c:
    case XK_C:
      return Key::C;
    case XK_F4:
      return Key::F4;
    default:
      return Key::Other;
  }
}

// The sound-theme name of the dialog's alert, for a desktop that maps bells to sounds.
const char* BellName(AlertSound sound) {
  switch (sound) {
    case AlertSound::Information:
      return "dialog-information";
    case AlertSound::Warning:
      return "dialog-warning";
    case AlertSound::Error:
      return "dialog-error";
    case AlertSound::Question:
      return "dialog-question";
    case AlertSound::Silent:
      break;
  }
  return nullptr;
}

// The keys that show the access keys' underlines while held.
bool IsAltKey(KeySym sym) {
  return sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R;
}

// Mod1 is Alt and Mod4 the logo key in every keymap X servers ship with: the model needs both,
// as Space with either presses no button (the window menu's key, the desktop's).
Modifiers TranslateModifiers(unsigned state, KeySym sym) {
  Modifiers mods;
  mods.shift = (state & ShiftMask) != 0 || sym == XK_ISO_Left_Tab;
  mods.ctrl = (state & ControlMask) != 0;
  mods.alt = (state & Mod1Mask) != 0;
  mods.super = (state & Mod4Mask) != 0;
  return mods;
}

// One dialog window from creation to destruction.
class X11Window {
 public:
  // lost: set by Xlib's exit handler when the connection breaks.
  X11Window(Display* display, const bool& lost, const SkinMessageDialog& dialog,
            const X11Fonts& fonts, DialogModel& model);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // The modal result, or 0 when the connection broke first.
  std::int32_t Run();

 private:
  // Waits for the next event; false once the connection is lost.
  bool NextEvent(XEvent& ev);
  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }
  void SetProperties(const SkinMessageDialog& dialog);
  std::optional<unsigned long> CardinalProperty(Window w, Atom property, Atom type);
  // The host's top-level window the dialog belongs to, 0 for none.
  Window HostWindow();
  void SetShape();
  void Paint();
  void Handle(unsigned reaction, Time time, int root_x, int root_y);
  void TakeClipboard(Time time);
  void ServeSelection(const XSelectionRequestEvent& request);
  // Writes the clipboard in target to the requestor's property; false for a target not offered.
  bool ConvertClipboard(Window requestor, Atom target, Atom property);
  // Hands the clipboard to a running clipboard manager, waiting a bounded time for it to copy.
  void SaveClipboard();
  // Handles the events that come until one is done (true) or the time is up, serving the
  // clipboard meanwhile; false when the time ran out or the connection broke.
  template <typename Done>
  bool PumpUntil(Done done, std::chrono::milliseconds limit);
  // Keeps the window, with the keyboard, until the key that closed it is up.
  void AwaitKeyUp(unsigned keycode);
  // Takes the input meant for the owner's window while the dialog is open.
  void ShieldOwner();

  void Ring();
  // Opens the dialog to assistive technologies, where the bridge is built in.
  void OpenAccessible();
  // Carries out what a reader asked for; tells it where the focus went.
  void ServeAccessible();

  Display* display_;
  const bool& lost_;
  int screen_;
  const X11Fonts& fonts_;
  DialogModel& model_;
  Size size_;
  Window window_ = 0;
  Pixmap back_ = 0;
  GC gc_ = nullptr;
  XftDraw* draw_ = nullptr;
  Atom wm_protocols_, wm_delete_, clipboard_, targets_, utf8_string_, text_, multiple_, atom_pair_;
  Window owner_ = 0;              // the host's window the dialog is modal to, 0 for none
  Window shield_ = 0;             // an input-only child of owner_ over all of it
  Time last_time_ = CurrentTime;  // of the last input event
  unsigned closing_key_ = 0;      // the keycode whose press closed the dialog, 0 for none
  AccessibleContent content_;     // what a reader is told
  std::unique_ptr<AccessibleDialog> accessible_;
  int told_focus_ = -1;  // the focused button the reader was last told of
  bool rung_ = false;
  std::string clip_utf8_;
  std::string clip_latin1_;
  bool mapped_ = false;
  int drag_root_x_ = 0, drag_root_y_ = 0, drag_win_x_ = 0, drag_win_y_ = 0;
};

X11Window::X11Window(Display* display, const bool& lost, const SkinMessageDialog& dialog,
                     const X11Fonts& fonts, DialogModel& model)
    : display_(display),
      lost_(lost),
      screen_(DefaultScreen(display)),
      fonts_(fonts),
      model_(model),
      size_(model.GetLayout().window) {
  wm_protocols_ = Intern("WM_PROTOCOLS");
  wm_delete_ = Intern("WM_DELETE_WINDOW");
  clipboard_ = Intern("CLIPBOARD");
  targets_ = Intern("TARGETS");
  utf8_string_ = Intern("UTF8_STRING");
  text_ = Intern("TEXT");
  multiple_ = Intern("MULTIPLE");
  atom_pair_ = Intern("ATOM_PAIR");

  const Rect where = model.WindowRect();
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                     ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | StructureNotifyMask |
                     FocusChangeMask;
  window_ = XCreateWindow(display_, RootWindow(display_, screen_), where.x, where.y,
                          static_cast<unsigned>(size_.w), static_cast<unsigned>(size_.h), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixmap | CWBitGravity | CWEventMask, &attrs);
  back_ = XCreatePixmap(display_, window_, static_cast<unsigned>(size_.w),
                        static_cast<unsigned>(size_.h),
                        static_cast<unsigned>(DefaultDepth(display_, screen_)));
  gc_ = XCreateGC(display_, back_, 0, nullptr);
  draw_ = XftDrawCreate(display_, back_, DefaultVisual(display_, screen_),
                        DefaultColormap(display_, screen_));
  SetProperties(dialog);
  SetShape();
  ShieldOwner();

  content_.caption = CleanForDisplay(Cp1252ToUtf8(dialog.Caption()));
  content_.message = CleanForDisplay(Cp1252ToUtf8(dialog.Text()));
  const Layout& layout = model.GetLayout();
  const std::string* captions[] = {&dialog.Button1Caption(), &dialog.Button2Caption(),
                                   &dialog.Button3Caption()};
  for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
    content_.buttons.push_back(i < 3 ? CleanForDisplay(Cp1252ToUtf8(*captions[i])) : "");
    content_.button_rects.push_back(layout.buttons[i].rect);
  }
  content_.message_rect = layout.message;
  content_.default_button = model.DefaultButton();
}

X11Window::~X11Window() {
  accessible_.reset();
  if (shield_ != 0) XDestroyWindow(display_, shield_);
  if (draw_ != nullptr) XftDrawDestroy(draw_);
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  if (back_ != 0) XFreePixmap(display_, back_);
  if (window_ != 0) XDestroyWindow(display_, window_);
  XSync(display_, False);
}

void X11Window::SetProperties(const SkinMessageDialog& dialog) {
  // Window managers and tools find the dialog by its caption: WM_NAME carries Latin-1,
  // _NET_WM_NAME the exact text as UTF-8.
  const std::string latin1 = Cp1252ToLatin1(dialog.Caption());
  const std::string utf8 = Cp1252ToUtf8(dialog.Caption());
  XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()),
                  static_cast<int>(latin1.size()));
  XChangeProperty(display_, window_, Intern("_NET_WM_NAME"), utf8_string_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));

  owner_ = HostWindow();

  // The process and machine the window belongs to, for a window manager's "not responding"
  // check and its kill, and for telling this host's windows from others'.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display_, window_, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  std::array<char, 256> machine{};
  if (gethostname(machine.data(), machine.size() - 1) == 0) {
    char* names[] = {machine.data()};
    XTextProperty value{};
    if (XStringListToTextProperty(names, 1, &value) != 0) {
      XSetWMClientMachine(display_, window_, &value);
      XFree(value.value);
    }
  }

  // The host's class where it has a window: a desktop groups the dialog with its application
  // (one task, its icon) rather than showing a stranger.
  std::string res_name = "enkripsi-dialog";
  std::string res_class = "Enkripsi";
  if (owner_ != 0) {
    XClassHint owner_class{};
    if (XGetClassHint(display_, owner_, &owner_class) != 0) {
      if (owner_class.res_name != nullptr && *owner_class.res_name != '\0') {
        res_name = owner_class.res_name;
      }
      if (owner_class.res_class != nullptr && *owner_class.res_class != '\0') {
        res_class = owner_class.res_class;
      }
    }
    if (owner_class.res_name != nullptr) XFree(owner_class.res_name);
    if (owner_class.res_class != nullptr) XFree(owner_class.res_class);
  }
  XClassHint class_hint{res_name.data(), res_class.data()};
  XSetClassHint(display_, window_, &class_hint);

  XSizeHints size_hints{};
  size_hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  const Rect where = model_.WindowRect();
  size_hints.x = where.x;
  size_hints.y = where.y;
  size_hints.width = size_hints.min_width = size_hints.max_width = size_.w;
  size_hints.height = size_hints.min_height = size_hints.max_height = size_.h;
  XSetWMNormalHints(display_, window_, &size_hints);

  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = True;
  wm_hints.initial_state = NormalState;
  XSetWMHints(display_, window_, &wm_hints);

  XSetWMProtocols(display_, window_, &wm_delete_, 1);

  // The dialog draws its own title bar and frame: ask the window manager for no decorations
  // (flags = decorations given, decorations = none).
  const long motif_hints[5] = {2, 0, 0, 0, 0};
  XChangeProperty(display_, window_, Intern("_MOTIF_WM_HINTS"), Intern("_MOTIF_WM_HINTS"), 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(motif_hints), 5);
  const Atom dialog_type = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(display_, window_, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialog_type), 1);

  // Modal for the window the host was working in, so that a window manager keeps the dialog
  // above it and gives it the focus when that window is clicked. Without such a window there is
  // nothing to be modal to: a window manager would take a modal dialog without a parent as
  // modal to every window of the screen.
  if (owner_ != 0) {
    const Atom modal = Intern("_NET_WM_STATE_MODAL");
    XChangeProperty(display_, window_, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    XSetTransientForHint(display_, window_, owner_);
  }
}

void X11Window::ShieldOwner() {
  if (owner_ == 0) return;
  // The host reads none of its events while the dialog runs: whatever reaches its window now
  // would be acted on once msgAll returns. An input-only window of ours, the topmost child of
  // the owner and larger than any screen, is where the pointer's events over the owner go, and
  // the keys while the pointer is there; the owner gets none. Its events are dropped but raise
  // the dialog. The server removes it with this connection if the process goes away.
  XSetWindowAttributes attrs{};
  attrs.event_mask =
      ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask;
  shield_ = XCreateWindow(display_, owner_, 0, 0, 0x7FFF, 0x7FFF, 0, 0, InputOnly, CopyFromParent,
                          CWEventMask, &attrs);
  if (shield_ != 0) XMapRaised(display_, shield_);
}

void X11Window::OpenAccessible() {
  if (accessible_factory == nullptr || accessible_) return;
  const Atom bus = XInternAtom(display_, "AT_SPI_BUS", True);
  if (bus != None) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    content_.display_names_bus =
        XGetWindowProperty(display_, RootWindow(display_, screen_), bus, 0, 0, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        type != None;
    if (data != nullptr) XFree(data);
  }
  Window child = 0;
  content_.window = Rect{0, 0, size_.w, size_.h};
  XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &content_.window.x,
                        &content_.window.y, &child);
  content_.focused_button = model_.FocusedButton();
  told_focus_ = content_.focused_button;
  accessible_ = accessible_factory(content_);
}

void X11Window::ServeAccessible() {
  if (!accessible_) return;
  while (!model_.Closed()) {
    const std::optional<AccessibleRequest> request = accessible_->TakeRequest();
    if (!request) break;
    Handle(request->kind == AccessibleRequest::Kind::Press ? model_.PressButton(request->button)
                                                           : model_.FocusButton(request->button),
           CurrentTime, 0, 0);
  }
}

void X11Window::Ring() {
  // A named bell event without a sound of the server's: a desktop that listens plays the
  // theme's sound for the name, and where nothing listens it stays silent.
  if (const char* name = BellName(model_.Sound())) {
    XkbBellEvent(display_, window_, 0, Intern(name));
  }
}

// The property's first 32-bit item (a window, a number) when it has one.
std::optional<unsigned long> X11Window::CardinalProperty(Window w, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display_, w, property, 0, 1, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && actual == type && format == 32 && count == 1) {
    value = *reinterpret_cast<unsigned long*>(data);  // 32-bit items arrive as longs
  }
  if (data != nullptr) XFree(data);
  return value;
}

Window X11Window::HostWindow() {
  // X has no windows per thread: the host's window is the active one (as the window manager
  // says, else the one with the keyboard focus, up to its top level) when this process owns it.
  const Window root = RootWindow(display_, screen_);
  Window candidate = CardinalProperty(root, Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW).value_or(0);
  if (candidate == 0) {
    int revert = 0;
    XGetInputFocus(display_, &candidate, &revert);
    if (candidate == PointerRoot) candidate = 0;
    const Atom wm_state = Intern("WM_STATE");
    // Up from the focus to the client window the window manager knows (with WM_STATE), or to
    // the child of the root.
    for (Window w = candidate; w != 0 && w != root;) {
      Window parent_root = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      const bool has_state = XGetWindowProperty(display_, w, wm_state, 0, 0, False, AnyPropertyType,
                                                &type, &format, &items, &after, &data) == Success &&
                             type != None;
      if (data != nullptr) XFree(data);
      if (has_state) {
        candidate = w;
        break;
      }
      if (!XQueryTree(display_, w, &parent_root, &parent, &children, &count)) break;
      if (children != nullptr) XFree(children);
      if (parent == root) candidate = w;
      w = parent;
    }
  }
  if (candidate == 0 || candidate == window_) return 0;
  const auto pid = CardinalProperty(candidate, Intern("_NET_WM_PID"), XA_CARDINAL);
  return pid && *pid == static_cast<unsigned long>(getpid()) ? candidate : 0;
}

void X11Window::SetShape() {
  int event_base = 0;
  int error_base = 0;
  if (!XShapeQueryExtension(display_, &event_base, &error_base)) return;
  const std::vector<Rect> runs = WindowShape(model_.Skin(), size_);
  std::vector<XRectangle> rects;
  rects.reserve(runs.size());
  for (const Rect& r : runs) {
    rects.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y),
                               static_cast<unsigned short>(r.w), static_cast<unsigned short>(r.h)});
  }
  // The runs come row by row, left to right: sorted in y and x, in bands one row high.
  XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

void X11Window::Paint() {
  const DisplayList list = model_.Paint();
  Canvas canvas(size_.w, size_.h);
  canvas.FillShapes(list.shapes);

  Visual* visual = DefaultVisual(display_, screen_);
  const int depth = DefaultDepth(display_, screen_);
  XImage* image =
      XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                   static_cast<unsigned>(size_.w), static_cast<unsigned>(size_.h), 32, 0);
  if (image == nullptr) return;
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) *
                         static_cast<std::size_t>(size_.h));
  image->data = data.data();
  for (int y = 0; y < size_.h; ++y) {
    for (int x = 0; x < size_.w; ++x) {
      const Color c = canvas.At(x, y);
      XPutPixel(image, x, y,
                ScaleToMask(c.r, visual->red_mask) | ScaleToMask(c.g, visual->green_mask) |
                    ScaleToMask(c.b, visual->blue_mask));
    }
  }
  XPutImage(display_, back_, gc_, image, 0, 0, 0, 0, static_cast<unsigned>(size_.w),
            static_cast<unsigned>(size_.h));
  image->data = nullptr;  // owned by the vector
  XDestroyImage(image);

  for (const TextRun& run : list.texts) {
    // Xft takes 16-bit channels with the alpha premultiplied.
    auto channel = [&run](std::uint8_t v) {
      return static_cast<unsigned short>(std::uint32_t{v} * 257u * run.color.a / 255u);
    };
    const XRenderColor rc{channel(run.color.r), channel(run.color.g), channel(run.color.b),
                          static_cast<unsigned short>(std::uint32_t{run.color.a} * 257u)};
    XftColor color;
    if (!XftColorAllocValue(display_, visual, DefaultColormap(display_, screen_), &rc, &color)) {
      continue;
    }
    XftDrawStringUtf8(draw_, &color, fonts_.Font(run.role), run.x, run.baseline,
                      reinterpret_cast<const FcChar8*>(run.utf8.data()),
                      static_cast<int>(run.utf8.size()));
    XftColorFree(display_, visual, DefaultColormap(display_, screen_), &color);
  }
  XCopyArea(display_, back_, window_, gc_, 0, 0, static_cast<unsigned>(size_.w),
            static_cast<unsigned>(size_.h), 0, 0);
  XFlush(display_);
}

void X11Window::TakeClipboard(Time time) {
  const std::string text = model_.ClipboardText("\n");
  clip_utf8_ = Cp1252ToUtf8(text);
  clip_latin1_ = Cp1252ToLatin1(text);
  XSetSelectionOwner(display_, clipboard_, window_, time);
}

bool X11Window::ConvertClipboard(Window requestor, Atom target, Atom property) {
  const auto limit = static_cast<std::size_t>(XMaxRequestSize(display_)) * 4 - 64;
  if (target == targets_) {
    const Atom targets[] = {targets_, multiple_, utf8_string_, XA_STRING, text_};
    XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 5);
    return true;
  }
  if ((target == utf8_string_ || target == text_) && clip_utf8_.size() <= limit) {
    XChangeProperty(display_, requestor, property, utf8_string_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clip_utf8_.data()),
                    static_cast<int>(clip_utf8_.size()));
    return true;
  }
  if (target == XA_STRING && clip_latin1_.size() <= limit) {
    XChangeProperty(display_, requestor, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(clip_latin1_.data()),
                    static_cast<int>(clip_latin1_.size()));
    return true;
  }
  return false;
}

void X11Window::ServeSelection(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display_;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // A request without a property comes from an obsolete client (ICCCM §2.2): the target's
  // name serves as the property.
  const Atom property = request.property != None ? request.property : request.target;
  const bool ours =
      request.selection == clipboard_ && XGetSelectionOwner(display_, clipboard_) == window_;
  if (ours && request.target == multiple_ && request.property != None) {
    // Several conversions at once (ICCCM §2.6.2), as clipboard managers ask: the property holds
    // (target, property) pairs; a pair that cannot be converted gets None as its property.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, request.requestor, property, 0, 1024, False, atom_pair_, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && type == atom_pair_ && format == 32) {
      auto* pairs = reinterpret_cast<unsigned long*>(data);  // 32-bit items arrive as longs
      std::vector<Atom> answered(count);
      for (unsigned long i = 0; i + 1 < count; i += 2) {
        const Atom target = pairs[i];
        const Atom into = pairs[i + 1];
        const bool done = target != multiple_ && into != None &&
                          ConvertClipboard(request.requestor, target, into);
        answered[i] = target;
        answered[i + 1] = done ? into : None;
      }
      XChangeProperty(display_, request.requestor, property, atom_pair_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(answered.data()),
                      static_cast<int>(answered.size()));
      reply.property = property;
    }
    if (data != nullptr) XFree(data);
  } else if (ours && ConvertClipboard(request.requestor, request.target, property)) {
    reply.property = property;
  }
  XEvent event{};
  event.xselection = reply;
  XSendEvent(display_, request.requestor, False, NoEventMask, &event);
  XFlush(display_);
}

template <typename Done>
bool X11Window::PumpUntil(Done done, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (!lost_) {
    while (!lost_ && XPending(display_) > 0) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == SelectionRequest) ServeSelection(ev.xselectionrequest);
      if (done(ev)) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || lost_) return false;
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left));
  }
  return false;
}

void X11Window::AwaitKeyUp(unsigned keycode) {
  // The release of a key whose press closed the dialog goes to whichever window has the
  // keyboard next, the host's, which would read a key it never saw pressed once msgAll
  // returns. Held for longer than a second it is a key held down, not a press.
  std::array<char, 32> down{};
  XQueryKeymap(display_, down.data());
  if (keycode >= 256 || (down[keycode / 8] & (1 << (keycode % 8))) == 0) return;
  PumpUntil(
      [&](const XEvent& ev) {
        return ev.type == KeyRelease && ev.xkey.window == window_ && ev.xkey.keycode == keycode;
      },
      std::chrono::seconds(1));
}

void X11Window::SaveClipboard() {
  // The copied text lives in this window: once it is gone, so is the text, unless a clipboard
  // manager (the owner of CLIPBOARD_MANAGER) took a copy. Asked to convert to SAVE_TARGETS, it
  // reads the clipboard from us and answers when it has it; we serve it meanwhile, for a
  // bounded time, with the window already off the screen.
  const Atom manager = Intern("CLIPBOARD_MANAGER");
  if (XGetSelectionOwner(display_, manager) == None) return;
  XUnmapWindow(display_, window_);
  const Atom property = Intern("ENKRIPSI_SAVE_TARGETS");
  // The targets worth keeping: the text in both encodings.
  const Atom targets[] = {utf8_string_, XA_STRING};
  XChangeProperty(display_, window_, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(targets), 2);
  XConvertSelection(display_, manager, Intern("SAVE_TARGETS"), property, window_, last_time_);
  XFlush(display_);
  PumpUntil(
      [&](const XEvent& ev) {
        return ev.type == SelectionNotify && ev.xselection.selection == manager;
      },
      std::chrono::seconds(2));
}

void X11Window::Handle(unsigned reaction, Time time, int root_x, int root_y) {
  if (time != CurrentTime) last_time_ = time;
  if (accessible_ && !model_.Closed() && model_.FocusedButton() != told_focus_) {
    told_focus_ = model_.FocusedButton();
    accessible_->FocusMoved(told_focus_);
  }
  if ((reaction & kCopyToClipboard) != 0) TakeClipboard(time);
  if ((reaction & kStartDrag) != 0) {
    drag_root_x_ = root_x;
    drag_root_y_ = root_y;
    Window child = 0;
    XTranslateCoordinates(display_, window_, RootWindow(display_, screen_), 0, 0, &drag_win_x_,
                          &drag_win_y_, &child);
  }
  if ((reaction & kRepaint) != 0 && mapped_ && !model_.Closed()) Paint();
}

bool X11Window::NextEvent(XEvent& ev) {
  // XNextEvent would wait inside Xlib, which cannot leave a read that fails: it is called
  // only with an event queued.
  std::vector<pollfd> fds;
  while (XPending(display_) == 0) {
    if (lost_) return false;
    fds.assign(1, pollfd{ConnectionNumber(display_), POLLIN, 0});
    int timeout = -1;
    if (accessible_) accessible_->AddPollFds(fds, timeout);
    poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
    if (accessible_) {
      accessible_->Dispatch(fds, 1);
      ServeAccessible();
      // A reader pressed a button: the dialog is done without another event.
      if (model_.Closed()) return false;
    }
  }
  XNextEvent(display_, &ev);
  return !lost_;
}

std::int32_t X11Window::Run() {
  XMapRaised(display_, window_);
  XFlush(display_);
  XEvent ev;
  while (!model_.Closed() && NextEvent(ev)) {
    if (shield_ != 0 && ev.xany.window == shield_) {
      // A click on the owner's window: the dialog comes to the front instead.
      if (ev.type == ButtonPress) XRaiseWindow(display_, window_);
      continue;
    }
    switch (ev.type) {
      case MapNotify:
        mapped_ = true;
        // Without a window manager nobody else gives the dialog the keyboard.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        if (!rung_) {
          rung_ = true;
          Ring();
          OpenAccessible();
        }
        break;
      case UnmapNotify:
        mapped_ = false;
        break;
      case Expose:
        if (ev.xexpose.count == 0 && mapped_) Paint();
        break;
      case KeyPress: {
        const KeySym sym = XLookupKeysym(&ev.xkey, 0);
        const Modifiers mods = TranslateModifiers(ev.xkey.state, sym);
        if (IsAltKey(sym)) {
          Handle(model_.ShowAccessKeys(true), ev.xkey.time, 0, 0);
        } else if (sym >= XK_a && sym <= XK_z && mods.alt) {
          // Unshifted, a letter key's first symbol is the small letter on every layout.
          Handle(model_.AccessKey(static_cast<char32_t>(U'a' + (sym - XK_a)), mods), ev.xkey.time,
                 0, 0);
        } else {
          Handle(model_.KeyDown(TranslateKey(sym), mods), ev.xkey.time, 0, 0);
        }
        if (model_.Closed()) closing_key_ = ev.xkey.keycode;
        break;
      }
      case KeyRelease: {
        // A held key repeats as release/press pairs with one timestamp: skip both halves, so
        // holding Space does not press the button again and again.
        if (XEventsQueued(display_, QueuedAfterReading) > 0) {
          XEvent next;
          XPeekEvent(display_, &next);
          if (next.type == KeyPress && next.xkey.keycode == ev.xkey.keycode &&
              next.xkey.time == ev.xkey.time) {
            XNextEvent(display_, &next);
            break;
          }
        }
        const KeySym sym = XLookupKeysym(&ev.xkey, 0);
        if (IsAltKey(sym)) Handle(model_.ShowAccessKeys(false), ev.xkey.time, 0, 0);
        Handle(model_.KeyUp(TranslateKey(sym), TranslateModifiers(ev.xkey.state, sym)),
               ev.xkey.time, 0, 0);
        break;
      }
      case ButtonPress:
        if (ev.xbutton.button == Button1) {
          Handle(model_.PointerDown({ev.xbutton.x, ev.xbutton.y}), ev.xbutton.time,
                 ev.xbutton.x_root, ev.xbutton.y_root);
        }
        break;
      case ButtonRelease:
        if (ev.xbutton.button == Button1) {
          Handle(model_.PointerUp({ev.xbutton.x, ev.xbutton.y}), ev.xbutton.time, 0, 0);
        }
        break;
      case MotionNotify:
        if (model_.Dragging()) {
          XMoveWindow(display_, window_, drag_win_x_ + ev.xmotion.x_root - drag_root_x_,
                      drag_win_y_ + ev.xmotion.y_root - drag_root_y_);
        } else {
          Handle(model_.PointerMove({ev.xmotion.x, ev.xmotion.y}), ev.xmotion.time, 0, 0);
        }
        break;
      case LeaveNotify:
        Handle(model_.PointerLeave(), ev.xcrossing.time, 0, 0);
        break;
      case FocusIn:
        if (accessible_) accessible_->WindowActive(true);
        break;
      case FocusOut:
        if (accessible_) accessible_->WindowActive(false);
        // Alt may be released elsewhere (Alt+Tab): the underlines go with the keyboard.
        Handle(model_.ShowAccessKeys(false), CurrentTime, 0, 0);
        if (ev.xfocus.mode == NotifyNormal) Handle(model_.FocusLost(), CurrentTime, 0, 0);
        break;
      case ClientMessage:
        if (ev.xclient.message_type == wm_protocols_ &&
            static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) {
          Handle(model_.CloseRequest(), CurrentTime, 0, 0);
        }
        break;
      case SelectionRequest:
        ServeSelection(ev.xselectionrequest);
        break;
      default:
        break;
    }
  }
  // Readers see the dialog go as it closes, not after the waits below.
  accessible_.reset();
  if (!lost_ && model_.Closed() && closing_key_ != 0) AwaitKeyUp(closing_key_);
  if (!lost_ && model_.Closed() && XGetSelectionOwner(display_, clipboard_) == window_) {
    SaveClipboard();
  }
  return lost_ ? 0 : model_.ModalResult();
}

}  // namespace

struct X11Host::Connection {
  Display* display = nullptr;
  bool lost = false;  // the connection broke; Xlib's calls on it return at once
};

X11Host::X11Host(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

std::unique_ptr<X11Host> X11Host::Open(std::string* why) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    if (why != nullptr) *why = "no display: DISPLAY is not set";
    return nullptr;
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    if (why != nullptr) *why = std::string("cannot open display \"") + name + "\"";
    return nullptr;
  }
  // Xft keeps closed fonts for reuse and frees them only inside XCloseDisplay, where freeing
  // their glyph sets makes XRender record the closing connection again; a later connection at
  // the same address then reads that stale record (freed memory). With no closed fonts kept,
  // each font is freed by XftFontClose while the connection is still open.
  if (FcPattern* defaults = FcPatternCreate()) {
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    XftDefaultSet(display, defaults);  // takes the pattern
  }
  auto connection = std::make_unique<Connection>();
  connection->display = display;
  XSetIOErrorExitHandler(display, XlibHandlerScope::MarkLost, &connection->lost);
  return std::unique_ptr<X11Host>(new X11Host(std::move(connection)));
}

X11Host::~X11Host() {
  // Closing a broken connection calls its handlers again.
  const XlibHandlerScope handlers(connection_->display);
  XCloseDisplay(connection_->display);
}

std::unique_ptr<DialogModel> X11Host::Measure(const SkinMessageDialog& dialog) {
  const XlibHandlerScope handlers(connection_->display);
  const PreparedDialog prepared(connection_->display, dialog);
  return prepared.model ? std::make_unique<DialogModel>(*prepared.model) : nullptr;
}

std::int32_t X11Host::RunModal(const SkinMessageDialog& dialog) {
  failure_.clear();
  const XlibHandlerScope handlers(connection_->display);
  PreparedDialog prepared(connection_->display, dialog);
  if (!prepared.model && !connection_->lost) {
    failure_ = std::string("no usable font (") + kFontFamily + ")";
    return 0;
  }
  std::int32_t result = 0;
  if (prepared.model) {
    X11Window window(connection_->display, connection_->lost, dialog, prepared.fonts,
                     *prepared.model);
    result = window.Run();
  }
  if (connection_->lost) {
    failure_ = "the connection to the display was lost";
    return 0;
  }
  return result;
}

std::unique_ptr<ModalHost> OpenPlatformHost(std::string* why) { return X11Host::Open(why); }

void SetAccessibleFactory(AccessibleFactory factory) noexcept { accessible_factory = factory; }

}  // namespace enk::dialog
