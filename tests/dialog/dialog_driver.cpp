// SPDX-License-Identifier: BSD-2-Clause
// Shows one message box, for the real-window tests and the screenshots: on X11 through the
// dialog module (enkripsi-dialog-x11.so beside the driver) and its loader, as libenkripsi.so's
// msgAll does; on Windows through ShowMsgAll. Before the dialog opens it prints where the
// dialog's parts will be (window-relative rectangles, worked out by the same model with the
// same fonts), so a script can click them:
//   window W H / close X Y W H / button K X Y W H / title X Y W H
// and once the dialog has closed: result N (with the reason on stderr when N is 0), and on X11
// whether the driver's own Xlib error handlers are still in place: host handlers kept.
// `--owner-window 1` first opens a top-level window of the driver's own ("host-window", at
// 20,20, 600 x 400), makes it the active window and then shows the dialog, as a host with a
// window of its own would.
// `--help-icon 1` shows the help icon, which msgAll never picks, through the dialog component
// directly (for the screenshots).
// On Windows, `--via-dll enkripsi.dll` shows the dialog through that library's msgAll export
// (with constant counted texts, as a host passes them) instead of calling ShowMsgAll directly.
// On X11, `dialog_driver --send-wm-delete WINDOW` instead asks the window to close the way a
// window manager does (WM_PROTOCOLS / WM_DELETE_WINDOW), for tests without a window manager.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include "dialog/model/dialog_model.h"
#include "dialog/msg_all.h"
#include "dialog/msg_all_settings.h"
#include "dialog/platform_host.h"
#include "enkripsi.h"
#else
#include <unistd.h>

#include <filesystem>

#include "dialog/module_loader.h"
#include "platform/module_path.h"
// Last: Xlib defines Status as a macro.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

#if defined(_WIN32)
using enk::dialog::DialogModel;
using enk::dialog::Rect;

void PrintRect(const char* what, const Rect& r) {
  std::printf("%s %d %d %d %d\n", what, r.x, r.y, r.w, r.h);
}

void PrintLayout(const DialogModel& model) {
  const enk::dialog::Layout& l = model.GetLayout();
  const Rect where = model.WindowRect();
  std::printf("window %d %d\n", l.window.w, l.window.h);
  PrintRect("onscreen", where);
  PrintRect("close", l.close_button);
  PrintRect("title", l.title_bar);
  for (std::size_t i = 0; i < l.buttons.size(); ++i) {
    const std::string what = "button " + std::to_string(i + 1);
    PrintRect(what.c_str(), l.buttons[i].rect);
  }
  std::printf("layout-end\n");
  std::fflush(stdout);
}
#else
// The module's lines of the layout, as they come.
void PrintLayoutLines(void*, const char* lines, std::size_t size) {
  std::fwrite(lines, 1, size, stdout);
  std::fflush(stdout);
}

// The module beside the driver (a link to the one beside libenkripsi.so in a build tree).
std::vector<std::filesystem::path> DriverFolders() { return {enk::platform::ModuleDirectory()}; }
#endif

// Texts may be given as hex bytes (--text-hex) to pass code page 1252 bytes unchanged.
std::string FromHex(const char* hex) {
  std::string out;
  for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    const char pair[3] = {hex[i], hex[i + 1], '\0'};
    out += static_cast<char>(std::strtoul(pair, nullptr, 16));
  }
  return out;
}

}  // namespace

#if defined(_WIN32)
// Calls the msgAll export of the given library; -1 when it cannot be loaded.
int MsgAllViaDll(const std::string& dll, const std::string& text, const std::string& caption,
                 std::int32_t icon, std::int32_t style, std::int32_t buttons) {
  HMODULE lib = LoadLibraryA(dll.c_str());
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", dll.c_str());
    return -1;
  }
  const auto msg_all =
      reinterpret_cast<msgAll_fn>(reinterpret_cast<void*>(GetProcAddress(lib, "msgAll")));
  if (msg_all == nullptr) {
    std::fprintf(stderr, "%s exports no msgAll\n", dll.c_str());
    return -1;
  }
  std::vector<enkripsi_count> text_storage(
      ENKRIPSI_TEXT_STORAGE(text.size()) / sizeof(enkripsi_count) + 1);
  std::vector<enkripsi_count> caption_storage(
      ENKRIPSI_TEXT_STORAGE(caption.size()) / sizeof(enkripsi_count) + 1);
  char* host_text = enkripsi_const_text(text_storage.data(), text.data(), text.size());
  char* host_caption = enkripsi_const_text(caption_storage.data(), caption.data(), caption.size());
  return msg_all(host_text, host_caption, icon, style, buttons);
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool OpenHostWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"DriverHostWindow";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"host-window", WS_OVERLAPPEDWINDOW, 20, 20, 600,
                              400, nullptr, nullptr, wc.hInstance, nullptr);
  if (hwnd == nullptr) return false;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  // Until the window is active, and a little longer for it to settle on the screen.
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 3000) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (GetActiveWindow() == hwnd && GetTickCount() - start > 500) break;
    Sleep(20);
  }
  std::printf("owner %p\n", static_cast<void*>(hwnd));
  std::fflush(stdout);
  return GetActiveWindow() == hwnd;
}
#else
// A window of the driver's own on a connection of its own, left open until the driver exits.
bool OpenHostWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window w =
      XCreateSimpleWindow(display, root, 20, 20, 600, 400, 0, 0, WhitePixel(display, screen));
  XStoreName(display, w, "host-window");
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, w, StructureNotifyMask);
  XMapWindow(display, w);
  // Until the window is mapped. A window manager that is still starting up may never act on a
  // map request made in its first moments, so the request is made again every two seconds
  // rather than waited for without end.
  bool mapped = false;
  for (int i = 1; i <= 100; ++i) {
    XEvent ev;
    if ((mapped = XCheckTypedWindowEvent(display, w, MapNotify, &ev))) break;
    usleep(100000);
    if (i % 20 == 0) XMapWindow(display, w);
  }
  if (!mapped) std::fprintf(stderr, "the host's window was not mapped in 10 s\n");
  // A window manager makes a new window active; without one, the host takes the focus.
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  for (int i = 0; i < 150; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has_wm = XGetWindowProperty(display, root, active, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &after, &data) == Success &&
                        data != nullptr && count == 1;
    const Window now = has_wm ? *reinterpret_cast<Window*>(data) : 0;
    if (data != nullptr) XFree(data);
    if (!has_wm) {
      XSetInputFocus(display, w, RevertToParent, CurrentTime);
      XSync(display, False);
      break;
    }
    if (now == w) break;
    usleep(20000);
  }
  std::printf("owner 0x%lx\n", static_cast<unsigned long>(w));
  std::fflush(stdout);
  return true;
}

int HostXError(Display*, XErrorEvent*) { return 0; }
int HostXIOError(Display*) {
  std::fprintf(stderr, "the host's I/O-error handler was called\n");
  std::exit(3);
}

int SendWmDelete(const char* window_text) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(std::strtoul(window_text, nullptr, 0));
  ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, ev.xclient.window, False, NoEventMask, &ev);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
#endif

int main(int argc, char** argv) {
#if !defined(_WIN32)
  if (argc == 3 && std::string(argv[1]) == "--send-wm-delete") return SendWmDelete(argv[2]);
#endif
  std::string text;
  std::string caption;
  std::int32_t icon = 0;
  std::int32_t style = 0;
  std::int32_t buttons = 2;
  std::string via_dll;
  bool help_icon = false;
  bool owner_window = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const char* value = argv[i + 1];
    if (opt == "--text")
      text = value;
    else if (opt == "--text-hex")
      text = FromHex(value);
    else if (opt == "--caption")
      caption = value;
    else if (opt == "--caption-hex")
      caption = FromHex(value);
    else if (opt == "--icon")
      icon = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
    else if (opt == "--style")
      style = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
    else if (opt == "--via-dll")
      via_dll = value;
    else if (opt == "--help-icon")
      help_icon = std::string(value) == "1";
    else if (opt == "--owner-window")
      owner_window = std::string(value) == "1";
    else if (opt == "--buttons")
      buttons = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
    else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 64;
    }
  }

#if defined(_WIN32)
  // The measuring shell stays open until the driver exits: with libX11 1.8.4 and Xft 2.3.6, a
  // connection that only opened and measured Xft fonts, closed just before another one opens,
  // now and then leaves the next connection's first reply garbled ("Extra reply data still
  // left in queue").
  std::string measure_why;
  const std::unique_ptr<enk::dialog::ModalHost> measuring =
      enk::dialog::OpenPlatformHost(&measure_why);
  if (measuring) {
    enk::dialog::SkinMessageDialog dialog;
    enk::dialog::ApplyMsgAllArguments(dialog, text, caption, icon, style, buttons);
    if (help_icon) dialog.SetIconType(enk::dialog::SkinIconType::iconHelp);
    if (const auto model = measuring->Measure(dialog)) PrintLayout(*model);
  }

  if (owner_window && !OpenHostWindow()) {
    std::fprintf(stderr, "cannot open the host's window\n");
    return 1;
  }
  if (help_icon) {
    enk::dialog::SkinMessageDialog dialog;
    enk::dialog::ApplyMsgAllArguments(dialog, text, caption, icon, style, buttons);
    dialog.SetIconType(enk::dialog::SkinIconType::iconHelp);
    std::string why;
    const auto host = enk::dialog::OpenPlatformHost(&why);
    const std::int32_t result = host ? dialog.ShowModal(*host) : 0;
    std::printf("result %d\n", static_cast<int>(result));
    return 0;
  }
  if (!via_dll.empty()) {
    const int result = MsgAllViaDll(via_dll, text, caption, icon, style, buttons);
    std::printf("result %d\n", result);
    return result < 0 ? 1 : 0;
  }
  std::int32_t result = 0;
  const enk::Status shown = enk::dialog::ShowMsgAll(text, caption, icon, style, buttons, result);
  std::printf("result %d\n", static_cast<int>(result));
  if (!shown) std::fprintf(stderr, "why: %s\n", shown.message().c_str());
#else
  (void)via_dll;
  if (owner_window && !OpenHostWindow()) {
    std::fprintf(stderr, "cannot open the host's window\n");
    return 1;
  }
  // As a host would, the driver has Xlib handlers of its own; the dialog must leave them so.
  XSetErrorHandler(HostXError);
  XSetIOErrorHandler(HostXIOError);
  // The layout comes from the connection the box is then shown on.
  enk::dialog::ShowExtras extras;
  extras.help_icon = help_icon;
  extras.layout = &PrintLayoutLines;
  std::int32_t result = 0;
  // auto: Xlib defines Status as a macro.
  const auto shown = enk::dialog::ShowMsgAllThroughModule(&DriverFolders, text, caption, icon,
                                                          style, buttons, result, extras);
  std::printf("result %d\n", static_cast<int>(result));
  if (!shown) std::fprintf(stderr, "why: %s\n", shown.message().c_str());
  const bool kept =
      XSetErrorHandler(nullptr) == HostXError && XSetIOErrorHandler(nullptr) == HostXIOError;
  std::printf("host handlers %s\n", kept ? "kept" : "replaced");
#endif
  return 0;
}
