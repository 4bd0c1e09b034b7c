/* SPDX-License-Identifier: BSD-2-Clause */
/* The other side of the X11 dialog in the real-window tests
 * (scripts/test.d/31-dialog-x11-access.sh), written straight on Xlib so that it shares nothing with
 * the dialog:
 *
 *   x11_probe host LIBRARY TEXT CAPTION ICON STYLE BUTTONS
 *       a host with a top-level window of its own ("probe-host", class ProbeHost/probe-host,
 *       its _NET_WM_PID) that calls LIBRARY's msgAll while that window is active. Prints
 *       "owner 0x..." once the window is up, "result N" when msgAll returns, and then
 *       "host input N": the pointer and key events its window got, read only after the return,
 *       as a host that does not read its events while it waits for msgAll would.
 *       Built with PROBE_OWNS_ATK (and ATK), the host is an ATK toolkit of its own first: it
 *       serves ATK's root before it calls msgAll, as a GTK host would.
 *   x11_probe bells SECONDS
 *       prints "bell NAME" ("bell -" for a bell without a name) for every XKB bell event of the
 *       core keyboard, "ready" once it listens.
 *   x11_probe owner SELECTION
 *       prints the window that owns SELECTION, 0x0 for none.
 *   x11_probe clipboard-manager SECONDS
 *       a clipboard manager: owns CLIPBOARD_MANAGER; asked to convert it to SAVE_TARGETS, reads
 *       the CLIPBOARD's UTF8_STRING from its owner, answers, then owns CLIPBOARD itself and
 *       serves the saved text. Prints "ready", then "saved N bytes".
 */
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "enkripsi.h"

#ifdef PROBE_OWNS_ATK
#include <atk/atk.h>

static AtkObject* ProbeRoot(void) {
  static AtkObject* root = NULL;
  if (root == NULL) {
    root = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, NULL));
    atk_object_set_role(root, ATK_ROLE_APPLICATION);
    atk_object_set_name(root, "probe-toolkit");
  }
  return root;
}

static void OwnAtk(void) {
  AtkUtilClass* util = (AtkUtilClass*)g_type_class_ref(ATK_TYPE_UTIL);
  util->get_root = ProbeRoot;
}
#endif

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Waits up to `seconds` for the connection to have an event; 0 when none came. */
static int WaitEvent(Display* display, double seconds) {
  if (XPending(display) > 0) return 1;
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  if (poll(&fd, 1, (int)(seconds * 1000)) <= 0) return 0;
  return XPending(display) > 0;
}

static int IgnoreErrors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

static char* HostText(const char* s) {
  const size_t n = strlen(s);
  void* storage = calloc(1, ENKRIPSI_TEXT_STORAGE(n) + sizeof(enkripsi_count));
  return storage != NULL ? enkripsi_const_text(storage, s, n) : NULL;
}

static int Host(int argc, char** argv) {
  if (argc != 8) return 64;
  void* lib = dlopen(argv[2], RTLD_NOW);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  msgAll_fn msg_all = (msgAll_fn)dlsym(lib, "msgAll");
  if (msg_all == NULL) return 1;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  XSetErrorHandler(IgnoreErrors);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const Window w =
      XCreateSimpleWindow(display, root, 20, 20, 600, 400, 0, 0, WhitePixel(display, screen));
  XStoreName(display, w, "probe-host");
  XClassHint class_hint = {"probe-host", "ProbeHost"};
  XSetClassHint(display, w, &class_hint);
  const unsigned long pid = (unsigned long)getpid();
  XChangeProperty(display, w, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, (const unsigned char*)&pid, 1);
  XSelectInput(
      display, w,
      StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask);
  XMapWindow(display, w);
  XEvent ev;
  const double map_deadline = Now() + 10;
  int mapped = 0;
  while (!mapped && Now() < map_deadline) {
    if (!WaitEvent(display, 0.5)) {
      XMapWindow(display, w); /* a window manager still starting may miss the first request */
      continue;
    }
    XNextEvent(display, &ev);
    mapped = ev.type == MapNotify && ev.xmap.window == w;
  }
  /* Active by the window manager's word, or focused where there is none. */
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  for (int i = 0; i < 150; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    const int has_wm = XGetWindowProperty(display, root, active, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       data != NULL && count == 1;
    const Window now = has_wm ? *(Window*)data : 0;
    if (data != NULL) XFree(data);
    if (!has_wm) {
      XSetInputFocus(display, w, RevertToParent, CurrentTime);
      XSync(display, False);
      break;
    }
    if (now == w) break;
    usleep(20000);
  }
  /* What arrived before the dialog is not the dialog's to stop. */
  XSync(display, False);
  while (XPending(display) > 0) XNextEvent(display, &ev);
#ifdef PROBE_OWNS_ATK
  OwnAtk();
#endif
  printf("owner 0x%lx\n", (unsigned long)w);
  fflush(stdout);

  const int32_t result =
      msg_all(HostText(argv[3]), HostText(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7]));
  printf("result %d\n", (int)result);
  fflush(stdout);

  int input = 0;
  XSync(display, False);
  const double deadline = Now() + 0.7;
  while (Now() < deadline) {
    if (!WaitEvent(display, deadline - Now())) continue;
    XNextEvent(display, &ev);
    if (ev.xany.window == w && (ev.type == ButtonPress || ev.type == ButtonRelease ||
                                ev.type == KeyPress || ev.type == KeyRelease)) {
      ++input;
      fprintf(stderr, "the host's window got input (event type %d)\n", ev.type);
    }
  }
  printf("host input %d\n", input);
  fflush(stdout);
  XCloseDisplay(display);
  return 0;
}

static int Bells(double seconds) {
  int opcode = 0, event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  Display* display = XkbOpenDisplay(NULL, &event_base, &error_base, &major, &minor, &opcode);
  if (display == NULL) {
    fprintf(stderr, "no XKB on the display\n");
    return 1;
  }
  XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  const double deadline = Now() + seconds;
  while (Now() < deadline) {
    if (!WaitEvent(display, deadline - Now())) continue;
    XEvent ev;
    XNextEvent(display, &ev);
    if (ev.type != event_base) continue;
    const XkbEvent* xkb = (const XkbEvent*)&ev;
    if (xkb->any.xkb_type != XkbBellNotify) continue;
    char* name = xkb->bell.name != None ? XGetAtomName(display, xkb->bell.name) : NULL;
    printf("bell %s\n", name != NULL ? name : "-");
    fflush(stdout);
    if (name != NULL) XFree(name);
  }
  XCloseDisplay(display);
  return 0;
}

static void Reply(Display* display, const XSelectionRequestEvent* request, Atom property) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.property = property;
  reply.xselection.time = request->time;
  XSendEvent(display, request->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

static int ClipboardManager(double seconds) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  const Atom save_targets = XInternAtom(display, "SAVE_TARGETS", False);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom saved_property = XInternAtom(display, "PROBE_SAVED", False);
  XSetSelectionOwner(display, manager, w, CurrentTime);
  if (XGetSelectionOwner(display, manager) != w) return 1;
  printf("ready\n");
  fflush(stdout);
  char* saved = NULL;
  int saved_length = 0;
  XSelectionRequestEvent pending; /* the SAVE_TARGETS request being answered */
  int saving = 0;
  const double deadline = Now() + seconds;
  while (Now() < deadline) {
    if (!WaitEvent(display, deadline - Now())) continue;
    XEvent ev;
    XNextEvent(display, &ev);
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent* r = &ev.xselectionrequest;
      if (r->selection == manager && r->target == save_targets && !saving) {
        pending = *r;
        saving = 1;
        XConvertSelection(display, clipboard, utf8, saved_property, w, r->time);
        XFlush(display);
      } else if (r->selection == clipboard && saved != NULL && r->target == utf8) {
        XChangeProperty(display, r->requestor, r->property, utf8, 8, PropModeReplace,
                        (const unsigned char*)saved, saved_length);
        Reply(display, r, r->property);
      } else if (r->selection == clipboard && saved != NULL && r->target == targets) {
        const Atom list[] = {targets, utf8};
        XChangeProperty(display, r->requestor, r->property, XA_ATOM, 32, PropModeReplace,
                        (const unsigned char*)list, 2);
        Reply(display, r, r->property);
      } else {
        Reply(display, r, None);
      }
    } else if (ev.type == SelectionNotify && ev.xselection.selection == clipboard && saving) {
      saving = 0;
      if (ev.xselection.property != None) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = NULL;
        if (XGetWindowProperty(display, w, saved_property, 0, 1 << 20, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data != NULL && format == 8) {
          free(saved);
          saved = malloc(count + 1);
          memcpy(saved, data, count);
          saved_length = (int)count;
        }
        if (data != NULL) XFree(data);
      }
      Reply(display, &pending, saved != NULL ? pending.property : None);
      if (saved != NULL) {
        printf("saved %d bytes\n", saved_length);
        fflush(stdout);
        XSetSelectionOwner(display, clipboard, w, CurrentTime);
      }
    }
  }
  free(saved);
  XCloseDisplay(display);
  return 0;
}

static int Owner(const char* selection) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  printf("0x%lx\n",
         (unsigned long)XGetSelectionOwner(display, XInternAtom(display, selection, False)));
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "host") == 0) return Host(argc, argv);
  if (argc == 3 && strcmp(argv[1], "owner") == 0) return Owner(argv[2]);
  if (argc == 3 && strcmp(argv[1], "bells") == 0) return Bells(atof(argv[2]));
  if (argc == 3 && strcmp(argv[1], "clipboard-manager") == 0) {
    return ClipboardManager(atof(argv[2]));
  }
  fprintf(stderr, "usage: x11_probe host|bells|owner|clipboard-manager ...\n");
  return 64;
}
