// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/win32/win32_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>: the accessibility interfaces, which WIN32_LEAN_AND_MEAN leaves out.
#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "dialog/model/canvas.h"
#include "dialog/model/dialog_model.h"
#include "dialog/model/window_shape.h"
#include "dialog/platform_host.h"
#include "dialog/skins/skin.h"

namespace enk::dialog {
namespace {

constexpr wchar_t kWindowClass[] = L"EnkripsiSkinMessageDialog";
constexpr wchar_t kFontFace[] = L"Tahoma";
// en-US: its ANSI code page is 1252, which tells readers of CF_TEXT how to take its bytes.
constexpr LCID kCp1252Locale = 0x0409;

// UTF-8 to UTF-16 for the wide API.
std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(0, n)), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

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
  // Each character's advance in the text as TextWidth measures it, to draw it by.
  std::vector<INT> Advances(FontRole role, const std::wstring& text) const;
  int Ascent(FontRole role) const override { return ascent_[static_cast<int>(role)]; }
  int Descent(FontRole role) const override { return descent_[static_cast<int>(role)]; }

 private:
  HDC measure_dc_ = nullptr;
  std::array<HFONT, 3> fonts_{};
  std::array<int, 3> ascent_{};
  std::array<int, 3> descent_{};
};

Win32Fonts::Win32Fonts(const SkinDescription& skin) {
  measure_dc_ = CreateCompatibleDC(nullptr);
  const FontSpec specs[3] = {skin.title_font, skin.body_font, skin.button_font};
  for (int i = 0; i < 3; ++i) {
    fonts_[i] =
        CreateFontW(-specs[i].pixel_size, 0, 0, 0, specs[i].bold ? FW_BOLD : FW_NORMAL, FALSE,
                    FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, kFontFace);
    if (fonts_[i] == nullptr || measure_dc_ == nullptr) continue;
    const HGDIOBJ old = SelectObject(measure_dc_, fonts_[i]);
    TEXTMETRICW tm{};
    GetTextMetricsW(measure_dc_, &tm);
    ascent_[i] = tm.tmAscent;
    descent_[i] = tm.tmDescent;
    SelectObject(measure_dc_, old);
  }
}

Win32Fonts::~Win32Fonts() {
  for (HFONT f : fonts_) {
    if (f != nullptr) DeleteObject(f);
  }
  if (measure_dc_ != nullptr) DeleteDC(measure_dc_);
}

bool Win32Fonts::Ok() const noexcept {
  return measure_dc_ != nullptr && fonts_[0] != nullptr && fonts_[1] != nullptr &&
         fonts_[2] != nullptr;
}

int Win32Fonts::TextWidth(FontRole role, std::string_view utf8) const {
  const std::wstring text = Utf8ToWide(utf8);
  if (text.empty()) return 0;
  const HGDIOBJ old = SelectObject(measure_dc_, Font(role));
  SIZE size{};
  GetTextExtentPoint32W(measure_dc_, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(measure_dc_, old);
  return size.cx;
}

std::vector<INT> Win32Fonts::Advances(FontRole role, const std::wstring& text) const {
  std::vector<INT> ends(text.size());
  if (text.empty()) return ends;
  const HGDIOBJ old = SelectObject(measure_dc_, Font(role));
  SIZE size{};
  int fit = 0;
  GetTextExtentExPointW(measure_dc_, text.c_str(), static_cast<int>(text.size()), 0, &fit,
                        ends.data(), &size);
  SelectObject(measure_dc_, old);
  // From where each character ends to how far each one goes.
  for (std::size_t i = ends.size(); i-- > 1;) ends[i] -= ends[i - 1];
  return ends;
}

// The size of the primary screen.
Size ScreenSize() { return Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The DPI a window of this thread gets where the dialog opens (the middle of the primary
// screen), from the thread's DPI awareness as the system applies it to a new window: 96 for a
// DPI-unaware thread, the system's DPI for a system-aware one, that monitor's for a per-monitor
// one. Worked out without creating a window: a window made and destroyed just for asking is,
// under Wine, a real X window that comes and goes as the dialog opens, under the feet of
// anything that walks the display's windows then (a test tool looking for the dialog). Where
// the system has no per-window DPI (the calls below are missing), the screen's; 96 when the
// system cannot say.
int WindowDpi() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto lookup = [user32](const char* name) {
    return user32 != nullptr ? reinterpret_cast<void*>(GetProcAddress(user32, name)) : nullptr;
  };
  using GetContextFn = HANDLE(WINAPI*)();
  using GetAwarenessFn = int(WINAPI*)(HANDLE);
  using GetDpiForSystemFn = UINT(WINAPI*)();
  const auto get_context = reinterpret_cast<GetContextFn>(lookup("GetThreadDpiAwarenessContext"));
  const auto get_awareness =
      reinterpret_cast<GetAwarenessFn>(lookup("GetAwarenessFromDpiAwarenessContext"));
  const auto get_system_dpi = reinterpret_cast<GetDpiForSystemFn>(lookup("GetDpiForSystem"));
  int dpi = 0;
  if (get_context != nullptr && get_awareness != nullptr && get_system_dpi != nullptr) {
    // DPI_AWARENESS: -1 invalid, 0 unaware, 1 system aware, 2 per monitor.
    const int awareness = get_awareness(get_context());
    if (awareness == 0) {
      dpi = 96;
    } else if (awareness == 2) {
      using GetDpiForMonitorFn = LONG(WINAPI*)(HMONITOR, int, UINT*, UINT*);
      const Size screen = ScreenSize();
      const HMONITOR monitor =
          MonitorFromPoint(POINT{screen.w / 2, screen.h / 2}, MONITOR_DEFAULTTOPRIMARY);
      if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        const auto get_monitor_dpi = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        // MDT_EFFECTIVE_DPI (0): the DPI the system scales that monitor's windows to.
        if (get_monitor_dpi != nullptr && get_monitor_dpi(monitor, 0, &x, &y) == 0) {
          dpi = static_cast<int>(y);
        }
        FreeLibrary(shcore);
      }
    }
    if (dpi <= 0 && awareness >= 1) dpi = static_cast<int>(get_system_dpi());
  }
  if (dpi <= 0) {
    if (HDC screen = GetDC(nullptr)) {
      dpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
    }
  }
  return dpi > 0 ? dpi : 96;
}

// A dialog ready to show: the look at the window's DPI, its fonts, and the model laid out with
// them (empty when the fonts cannot be made).
struct PreparedDialog {
  explicit PreparedDialog(const SkinMessageDialog& dialog)
      : skin(ScaledSkin(SkinFor(dialog.UIStyle()), WindowDpi())), fonts(skin) {
    if (fonts.Ok()) model.emplace(dialog, skin, fonts, ScreenSize());
  }
  SkinDescription skin;
  Win32Fonts fonts;
  std::optional<DialogModel> model;
};

Key TranslateKey(WPARAM vk) {
  switch (vk) {
    case VK_RETURN:
      return Key::Enter;
    case VK_ESCAPE:
      return Key::Escape;
    case VK_TAB:
      return Key::Tab;
    case VK_SPACE:
      return Key::Space;
    case VK_LEFT:
      return Key::Left;
    case VK_RIGHT:
      return Key::Right;
    case VK_UP:
      return Key::Up;
    case VK_DOWN:
      return Key::Down;
    case 'C':
      return Key::C;
    case VK_F4:
      return Key::F4;
    default:
      return Key::Other;
  }
}

Modifiers CurrentModifiers(bool alt) {
  return Modifiers{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, alt,
                   GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0};
}

// The sound the system's message box plays for the same icon.
UINT BeepType(AlertSound sound) {
  switch (sound) {
    case AlertSound::Information:
      return MB_ICONINFORMATION;
    case AlertSound::Warning:
      return MB_ICONWARNING;
    case AlertSound::Error:
      return MB_ICONHAND;
    case AlertSound::Question:
      return MB_ICONQUESTION;
    case AlertSound::Silent:
      break;
  }
  return 0;
}

// A button pressed by an assistive client, posted to the window so that the press runs from
// its own message loop rather than inside the client's call: wParam is the button's index.
constexpr UINT kPressButtonMessage = WM_APP + 1;

// The COM and accessibility calls the dialog makes, from the system's DLLs as they are needed:
// a host that never meets an assistive client loads none of them.
struct AccessApi {
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using CreateStdObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using SysAllocStringFn = BSTR(WINAPI*)(const OLECHAR*);
  using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
  using CoUninitializeFn = void(WINAPI*)();

  static const AccessApi& Get() {
    static const AccessApi api;
    return api;
  }
  bool Ok() const noexcept {
    return lresult_from_object != nullptr && sys_alloc_string != nullptr &&
           co_initialize_ex != nullptr && co_uninitialize != nullptr;
  }

  LresultFromObjectFn lresult_from_object = nullptr;
  CreateStdObjectFn create_std_object = nullptr;
  SysAllocStringFn sys_alloc_string = nullptr;
  CoInitializeExFn co_initialize_ex = nullptr;
  CoUninitializeFn co_uninitialize = nullptr;

 private:
  AccessApi() {
    // Loaded for good: the interfaces handed out may outlive the dialog in a client's hands.
    const HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
    const HMODULE oleaut = LoadLibraryW(L"oleaut32.dll");
    const HMODULE ole = LoadLibraryW(L"ole32.dll");
    auto find = [](HMODULE m, const char* name) {
      return m != nullptr ? reinterpret_cast<void*>(GetProcAddress(m, name)) : nullptr;
    };
    lresult_from_object = reinterpret_cast<LresultFromObjectFn>(find(oleacc, "LresultFromObject"));
    create_std_object =
        reinterpret_cast<CreateStdObjectFn>(find(oleacc, "CreateStdAccessibleObject"));
    sys_alloc_string = reinterpret_cast<SysAllocStringFn>(find(oleaut, "SysAllocString"));
    co_initialize_ex = reinterpret_cast<CoInitializeExFn>(find(ole, "CoInitializeEx"));
    co_uninitialize = reinterpret_cast<CoUninitializeFn>(find(ole, "CoUninitialize"));
  }
};

// The interface identifiers, spelled out so that no import library is needed for them.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIidAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// What the accessible object needs of the window it describes.
class AccessibleWindow {
 public:
  virtual HWND Handle() const noexcept = 0;
  virtual const DialogModel& Model() const noexcept = 0;
  virtual std::wstring Caption() const = 0;
  virtual bool HasFocus() const noexcept = 0;
  virtual void TakeFocus(int button) = 0;

 protected:
  ~AccessibleWindow() = default;
};

// The dialog as an assistive client sees it: a dialog named by its caption whose children are
// simple elements, the message (child 1, static text) and the buttons from the left (children
// 2 on, push buttons named by their captions, the default one marked, pressed by their default
// action). It outlives the window only as a shell: once the window is gone every call fails.
class DialogAccessible final : public IAccessible {
 public:
  static constexpr LONG kMessageChild = 1;
  static constexpr LONG kFirstButtonChild = 2;

  explicit DialogAccessible(AccessibleWindow* window) : window_(window) {}
  DialogAccessible(const DialogAccessible&) = delete;
  DialogAccessible& operator=(const DialogAccessible&) = delete;

  void Disconnect() noexcept { window_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (SameGuid(iid, kIidUnknown) || SameGuid(iid, kIidDispatch) ||
        SameGuid(iid, kIidAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // COM's rule: the last reference frees the object.
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: assistive clients call the interface directly; none asks for late binding.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    if (window_ == nullptr) return E_FAIL;
    const AccessApi& api = AccessApi::Get();
    if (api.create_std_object == nullptr) return S_FALSE;
    // The window around the client area, as the system describes it.
    return api.create_std_object(window_->Handle(), OBJID_WINDOW, kIidDispatch,
                                 reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (count == nullptr) return E_POINTER;
    if (window_ == nullptr) return E_FAIL;
    *count = static_cast<long>(ButtonCount()) + 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const LONG id = ChildId(child);
    if (window_ == nullptr) return E_FAIL;
    if (id == CHILDID_SELF) return E_INVALIDARG;
    return IsChild(id) ? S_FALSE : E_INVALIDARG;  // simple elements: asked of this object
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    if (id == CHILDID_SELF) return Text(window_->Caption(), name);
    const DialogModel& m = window_->Model();
    if (id == kMessageChild) return Text(Utf8ToWide(m.MessageText()), name);
    return Text(Utf8ToWide(m.ButtonName(id - kFirstButtonChild)), name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Valid(ChildId(child)) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    return Valid(ChildId(child)) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    const LONG r = id == CHILDID_SELF    ? ROLE_SYSTEM_DIALOG
                   : id == kMessageChild ? ROLE_SYSTEM_STATICTEXT
                                         : ROLE_SYSTEM_PUSHBUTTON;
    return Number(r, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    const DialogModel& m = window_->Model();
    LONG s = 0;
    if (id == CHILDID_SELF) {
      s = STATE_SYSTEM_FOCUSABLE;
    } else if (id == kMessageChild) {
      s = STATE_SYSTEM_READONLY;
    } else {
      const int button = id - kFirstButtonChild;
      s = STATE_SYSTEM_FOCUSABLE;
      if (button == m.DefaultButton()) s |= STATE_SYSTEM_DEFAULT;
      if (button == m.FocusedButton() && window_->HasFocus()) s |= STATE_SYSTEM_FOCUSED;
    }
    return Number(s, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    if (help == nullptr) return E_POINTER;
    *help = nullptr;
    return Valid(ChildId(child)) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (file == nullptr || topic == nullptr) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    return Valid(ChildId(child)) ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    if (keys == nullptr) return E_POINTER;
    *keys = nullptr;
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    if (id < kFirstButtonChild) return S_FALSE;
    const char letter = window_->Model().AccessKeyOf(id - kFirstButtonChild);
    if (letter == 0) return S_FALSE;
    return Text(std::wstring(L"Alt+") + static_cast<wchar_t>(letter), keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    VariantInit(focus);
    if (window_ == nullptr) return E_FAIL;
    if (!window_->HasFocus()) return S_FALSE;
    const int button = window_->Model().FocusedButton();
    return Number(button >= 0 ? button + kFirstButtonChild : CHILDID_SELF, focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    VariantInit(selection);
    return window_ != nullptr ? S_FALSE : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    return id >= kFirstButtonChild ? Text(L"Press", action) : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    if (id < kFirstButtonChild || (flags & SELFLAG_TAKEFOCUS) == 0) return DISP_E_MEMBERNOTFOUND;
    window_->TakeFocus(id - kFirstButtonChild);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
      return E_POINTER;
    }
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    const Rect r = PartRect(id);
    POINT origin{r.x, r.y};
    ClientToScreen(window_->Handle(), &origin);
    *left = origin.x;
    *top = origin.y;
    *width = r.w;
    *height = r.h;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    VariantInit(end);
    const LONG id = ChildId(start);
    if (!Valid(id)) return E_INVALIDARG;
    const LONG last = static_cast<LONG>(ButtonCount()) + kMessageChild;
    LONG to = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD:
        to = id == CHILDID_SELF ? kMessageChild : 0;
        break;
      case NAVDIR_LASTCHILD:
        to = id == CHILDID_SELF ? last : 0;
        break;
      case NAVDIR_NEXT:
      case NAVDIR_RIGHT:
        to = id != CHILDID_SELF && id < last ? id + 1 : 0;
        break;
      case NAVDIR_PREVIOUS:
      case NAVDIR_LEFT:
        to = id > kMessageChild ? id - 1 : 0;
        break;
      default:
        break;
    }
    return to != 0 ? Number(to, end) : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* at) override {
    if (at == nullptr) return E_POINTER;
    VariantInit(at);
    if (window_ == nullptr) return E_FAIL;
    POINT p{x, y};
    ScreenToClient(window_->Handle(), &p);
    const Point point{p.x, p.y};
    for (LONG id = kFirstButtonChild; IsChild(id); ++id) {
      if (PartRect(id).Contains(point)) return Number(id, at);
    }
    if (PartRect(kMessageChild).Contains(point)) return Number(kMessageChild, at);
    return PartRect(CHILDID_SELF).Contains(point) ? Number(CHILDID_SELF, at) : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    const LONG id = ChildId(child);
    if (!Valid(id)) return E_INVALIDARG;
    if (id < kFirstButtonChild) return DISP_E_MEMBERNOTFOUND;
    PostMessageW(window_->Handle(), kPressButtonMessage,
                 static_cast<WPARAM>(id - kFirstButtonChild), 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~DialogAccessible() = default;

  static LONG ChildId(const VARIANT& v) noexcept { return v.vt == VT_I4 ? v.lVal : -1; }
  std::size_t ButtonCount() const noexcept { return window_->Model().GetLayout().buttons.size(); }
  bool IsChild(LONG id) const noexcept {
    return id >= kMessageChild && id < kFirstButtonChild + static_cast<LONG>(ButtonCount());
  }
  bool Valid(LONG id) const noexcept {
    return window_ != nullptr && (id == CHILDID_SELF || IsChild(id));
  }
  Rect PartRect(LONG id) const {
    const Layout& l = window_->Model().GetLayout();
    if (id == CHILDID_SELF) return Rect{0, 0, l.window.w, l.window.h};
    if (id == kMessageChild) return l.message;
    return l.buttons[id - kFirstButtonChild].rect;
  }
  static HRESULT Text(const std::wstring& text, BSTR* out) {
    *out = AccessApi::Get().sys_alloc_string(text.c_str());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Number(LONG n, VARIANT* out) {
    VariantInit(out);
    out->vt = VT_I4;
    out->lVal = n;
    return S_OK;
  }
  static void VariantInit(VARIANT* v) { std::memset(v, 0, sizeof(*v)); }

  AccessibleWindow* window_;
  std::atomic<ULONG> references_{1};
};

COLORREF ToColorRef(Color c) { return RGB(c.r, c.g, c.b); }

// One dialog window from creation to destruction.
class Win32Window final : public AccessibleWindow {
 public:
  Win32Window(const SkinMessageDialog& dialog, const Win32Fonts& fonts, DialogModel& model)
      : dialog_(dialog), fonts_(fonts), model_(model) {}
  ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  bool Create(std::string* failure);
  std::int32_t Run();

  HWND Handle() const noexcept override { return hwnd_; }
  const DialogModel& Model() const noexcept override { return model_; }
  std::wstring Caption() const override { return Utf8ToWide(Cp1252ToUtf8(dialog_.Caption())); }
  bool HasFocus() const noexcept override { return GetFocus() == hwnd_; }
  void TakeFocus(int button) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static BOOL CALLBACK DisableOne(HWND w, LPARAM self);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void React(unsigned reaction);
  void Paint(HDC target);
  void SetShape();
  void CopyToClipboard();
  void DisableOtherWindows();
  void EnableOtherWindows();
  LRESULT AccessibleObject(WPARAM wp, LPARAM lp);
  void AnnounceFocus();

  const SkinMessageDialog& dialog_;
  const Win32Fonts& fonts_;
  DialogModel& model_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  std::vector<HWND> disabled_;
  bool tracking_leave_ = false;
  DialogAccessible* accessible_ = nullptr;  // one reference of ours, from the first request
  bool com_initialized_ = false;            // by this window, for the requests
  int announced_focus_ = -2;                // the button last announced as focused
  POINT drag_cursor_{};
  RECT drag_window_{};
};

Win32Window::~Win32Window() {
  EnableOtherWindows();
  if (accessible_ != nullptr) {
    accessible_->Disconnect();
    accessible_->Release();
  }
  if (com_initialized_) AccessApi::Get().co_uninitialize();
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // Windows keeps a DLL's classes after the DLL is unloaded; one loaded again elsewhere must not
  // find a class whose window procedure is gone. (This fails, harmlessly, while another dialog
  // of the class is open.)
  if (instance_ != nullptr) UnregisterClassW(kWindowClass, instance_);
}

bool Win32Window::Create(std::string* failure) {
  // The class belongs to the module this code is in: the DLL, or the program it is linked into.
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&Win32Window::WindowProc), &module);
  const HINSTANCE instance = module != nullptr ? module : GetModuleHandleW(nullptr);
  instance_ = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Win32Window::WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kWindowClass;
  // Fails, harmlessly, while another dialog of the class is open: the class is the same.
  RegisterClassExW(&wc);

  const Rect where = model_.WindowRect();
  const std::wstring title = Utf8ToWide(Cp1252ToUtf8(dialog_.Caption()));
  // Owned by the calling thread's active window, the one the host was working in: the dialog
  // stays above it, and the window manager brings the dialog forward when that window is clicked. A
  // dialog with no owner gets a taskbar button of its own, so it cannot be lost.
  const HWND owner = GetActiveWindow();
  hwnd_ = CreateWindowExW(owner != nullptr ? 0 : WS_EX_APPWINDOW, kWindowClass, title.c_str(),
                          WS_POPUP | WS_SYSMENU, where.x, where.y, where.w, where.h, owner, nullptr,
                          instance, this);
  if (hwnd_ == nullptr) {
    *failure = "cannot create the dialog window (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  SetShape();
  return true;
}

void Win32Window::SetShape() {
  const Size window = model_.GetLayout().window;
  const std::vector<Rect> runs = WindowShape(model_.Skin(), window);
  std::vector<char> buffer(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(buffer.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(runs.size());
  header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  header->rcBound = RECT{0, 0, window.w, window.h};
  auto* rects = reinterpret_cast<RECT*>(buffer.data() + sizeof(RGNDATAHEADER));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    rects[i] = RECT{runs[i].x, runs[i].y, runs[i].Right(), runs[i].Bottom()};
  }
  HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()),
                                reinterpret_cast<const RGNDATA*>(buffer.data()));
  // The window owns the region from here on.
  if (region != nullptr && SetWindowRgn(hwnd_, region, FALSE) == 0) DeleteObject(region);
}

void Win32Window::DisableOtherWindows() {
  // A modal dialog keeps the rest of its thread's windows from taking input: the host waits
  // for the answer and must not act on its windows meanwhile.
  EnumThreadWindows(GetCurrentThreadId(), &Win32Window::DisableOne, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK Win32Window::DisableOne(HWND w, LPARAM self) {
  auto* me = reinterpret_cast<Win32Window*>(self);
  if (w != me->hwnd_ && IsWindowVisible(w) && IsWindowEnabled(w)) {
    EnableWindow(w, FALSE);
    me->disabled_.push_back(w);
  }
  return TRUE;
}

void Win32Window::EnableOtherWindows() {
  for (HWND w : disabled_) {
    if (IsWindow(w)) EnableWindow(w, TRUE);
  }
  disabled_.clear();
}

std::int32_t Win32Window::Run() {
  DisableOtherWindows();
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  UpdateWindow(hwnd_);
  // As the system's message box does: the icon's sound as the box opens, and the box announced
  // to assistive clients as a dialog.
  if (const UINT beep = BeepType(model_.Sound()); beep != 0) MessageBeep(beep);
  NotifyWinEvent(EVENT_SYSTEM_DIALOGSTART, hwnd_, OBJID_WINDOW, CHILDID_SELF);
  // The focus again after the dialog: showing the window gave it the focus before.
  announced_focus_ = -2;
  AnnounceFocus();
  bool quit = false;
  WPARAM quit_code = 0;
  MSG msg;
  while (!model_.Closed()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quit_code = msg.wParam;
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  NotifyWinEvent(EVENT_SYSTEM_DIALOGEND, hwnd_, OBJID_WINDOW, CHILDID_SELF);
  // The dialog goes before the windows it disabled come back, so the focus returns to them.
  EnableOtherWindows();
  ShowWindow(hwnd_, SW_HIDE);
  // A quit request ends the dialog as a close does and stays queued for the host's own loop.
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return model_.Closed() ? model_.ModalResult() : kCloseResult;
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

void Win32Window::AnnounceFocus() {
  // Assistive clients follow the focus by this event: the focused button is a child of the
  // client area's object, the dialog itself where no button has the focus.
  if (GetFocus() != hwnd_ || model_.Closed()) return;
  const int focus = model_.FocusedButton();
  if (focus == announced_focus_) return;
  announced_focus_ = focus;
  NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT,
                 focus >= 0 ? focus + DialogAccessible::kFirstButtonChild : CHILDID_SELF);
}

void Win32Window::TakeFocus(int button) {
  SetFocus(hwnd_);
  React(model_.FocusButton(button));
}

LRESULT Win32Window::AccessibleObject(WPARAM wp, LPARAM lp) {
  if (static_cast<LONG>(lp) != OBJID_CLIENT) return DefWindowProcW(hwnd_, WM_GETOBJECT, wp, lp);
  const AccessApi& api = AccessApi::Get();
  if (!api.Ok()) return DefWindowProcW(hwnd_, WM_GETOBJECT, wp, lp);
  // The object is handed over through COM: this thread joins an apartment for it unless the
  // host put it in one already.
  if (!com_initialized_) {
    const HRESULT hr = api.co_initialize_ex(nullptr, COINIT_APARTMENTTHREADED);
    com_initialized_ = hr == S_OK || hr == S_FALSE;
  }
  // A COM object: its last Release frees it, which may come from a client after the window.
  if (accessible_ == nullptr) accessible_ = new DialogAccessible(this);
  return api.lresult_from_object(kIidAccessible, wp, accessible_);
}

void Win32Window::React(unsigned reaction) {
  if ((reaction & kCopyToClipboard) != 0) CopyToClipboard();
  if ((reaction & kStartDrag) != 0) {
    GetCursorPos(&drag_cursor_);
    GetWindowRect(hwnd_, &drag_window_);
    SetCapture(hwnd_);
  }
  if ((reaction & kRepaint) != 0 && !model_.Closed()) InvalidateRect(hwnd_, nullptr, FALSE);
  AnnounceFocus();
}

LRESULT Win32Window::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  const Point at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const bool alt = (lp & (1 << 29)) != 0;
      const bool repeat = (lp & (1 << 30)) != 0;
      if (wp == VK_MENU) {
        React(model_.ShowAccessKeys(true));
        return 0;
      }
      if (repeat && wp == VK_SPACE) return 0;
      React(model_.KeyDown(TranslateKey(wp), CurrentModifiers(alt)));
      // Alt+Space belongs to the window menu, which the system opens from the character.
      if (msg == WM_SYSKEYDOWN && wp == VK_SPACE) return DefWindowProcW(hwnd_, msg, wp, lp);
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (wp == VK_MENU) {
        React(model_.ShowAccessKeys(false));
        return 0;
      }
      React(model_.KeyUp(TranslateKey(wp), CurrentModifiers((lp & (1 << 29)) != 0)));
      return 0;
    case WM_SYSCHAR:
      if (wp == L' ') return DefWindowProcW(hwnd_, msg, wp, lp);
      React(model_.AccessKey(static_cast<char32_t>(wp), CurrentModifiers(true)));
      return 0;
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS:
      announced_focus_ = -2;
      AnnounceFocus();
      return 0;
    case WM_GETOBJECT:
      return AccessibleObject(wp, lp);
    case WM_ENTERMENULOOP:
      // The window menu takes the keys, Alt's release among them.
      React(model_.ShowAccessKeys(false));
      return 0;
    case WM_EXITMENULOOP:
      // The system may have drawn in the window's corner while its menu was open.
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case kPressButtonMessage:
      React(model_.PressButton(static_cast<int>(wp)));
      return 0;
    case WM_MOUSEMOVE:
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
        tracking_leave_ = TrackMouseEvent(&track) != FALSE;
      }
      if (model_.Dragging()) {
        POINT now;
        GetCursorPos(&now);
        SetWindowPos(hwnd_, nullptr, drag_window_.left + now.x - drag_cursor_.x,
                     drag_window_.top + now.y - drag_cursor_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else {
        React(model_.PointerMove(at));
      }
      return 0;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      React(model_.PointerLeave());
      return 0;
    case WM_LBUTTONDOWN:
      SetCapture(hwnd_);
      React(model_.PointerDown(at));
      return 0;
    case WM_LBUTTONUP: {
      const unsigned reaction = model_.PointerUp(at);
      if (GetCapture() == hwnd_) ReleaseCapture();
      React(reaction);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lp) != hwnd_ && model_.Dragging()) React(model_.FocusLost());
      return 0;
    case WM_KILLFOCUS:
      React(model_.FocusLost());
      return 0;
    case WM_CLOSE:
      React(model_.CloseRequest());
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wp, lp);
  }
}

void Win32Window::Paint(HDC target) {
  const DisplayList list = model_.Paint();
  const int w = list.size.w;
  const int h = list.size.h;
  Canvas canvas(w, h);
  canvas.FillShapes(list.shapes);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down rows, as the canvas has them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (mem == nullptr || bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (mem != nullptr) DeleteDC(mem);
    return;
  }
  // 0x00RRGGBB is the byte order of a 32-bit BI_RGB pixel.
  std::memcpy(bits, canvas.Pixels().data(), canvas.Pixels().size() * sizeof(std::uint32_t));
  HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
  SetBkMode(mem, TRANSPARENT);
  SetTextAlign(mem, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  HGDIOBJ old_font = SelectObject(mem, fonts_.Font(FontRole::Body));
  for (const TextRun& run : list.texts) {
    // GDI text is opaque: a translucent colour is mixed with what lies under the text.
    Color c = run.color;
    if (c.a < 255) {
      const Color under = canvas.At(run.x, run.baseline - fonts_.Ascent(run.role) / 2);
      c = Mix(under, Color{c.r, c.g, c.b, 255}, c.a / 255.0);
    }
    SelectObject(mem, fonts_.Font(run.role));
    SetTextColor(mem, ToColorRef(c));
    const std::wstring text = Utf8ToWide(run.utf8);
    // Each character where the layout's measure put it: left to itself, GDI may place the
    // glyphs of a small font wider apart than their measured advances add up to (Wine does),
    // and the text then runs past the margin the layout kept.
    const std::vector<INT> advances = fonts_.Advances(run.role, text);
    ExtTextOutW(mem, run.x, run.baseline, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()),
                advances.data());
  }
  BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old_font);
  SelectObject(mem, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

// Moves bytes into a movable global block for the clipboard; null on failure.
HGLOBAL ToGlobal(const void* data, std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  void* p = GlobalLock(block);
  if (p == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, data, size);
  GlobalUnlock(block);
  return block;
}

void Win32Window::CopyToClipboard() {
  std::string ansi = model_.ClipboardText("\r\n");
  // The clipboard's texts end at the first NUL: a NUL inside the message becomes a space.
  std::replace(ansi.begin(), ansi.end(), '\0', ' ');
  const std::u16string wide = Cp1252ToUtf16(ansi);
  if (!OpenClipboard(hwnd_)) return;
  EmptyClipboard();
  auto put = [](UINT format, const void* data, std::size_t size) {
    if (HGLOBAL block = ToGlobal(data, size)) {
      if (SetClipboardData(format, block) == nullptr) GlobalFree(block);
    }
  };
  put(CF_TEXT, ansi.c_str(), ansi.size() + 1);
  put(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  const LCID locale = kCp1252Locale;
  put(CF_LOCALE, &locale, sizeof(locale));
  CloseClipboard();
}

}  // namespace

std::unique_ptr<Win32Host> Win32Host::Open(std::string*) { return std::make_unique<Win32Host>(); }

std::unique_ptr<DialogModel> Win32Host::Measure(const SkinMessageDialog& dialog) {
  const PreparedDialog prepared(dialog);
  return prepared.model ? std::make_unique<DialogModel>(*prepared.model) : nullptr;
}

std::int32_t Win32Host::RunModal(const SkinMessageDialog& dialog) {
  failure_.clear();
  PreparedDialog prepared(dialog);
  if (!prepared.model) {
    failure_ = "cannot create the dialog's fonts";
    return 0;
  }
  Win32Window window(dialog, prepared.fonts, *prepared.model);
  if (!window.Create(&failure_)) return 0;
  return window.Run();
}

std::unique_ptr<ModalHost> OpenPlatformHost(std::string* why) { return Win32Host::Open(why); }

}  // namespace enk::dialog
