/* SPDX-License-Identifier: BSD-2-Clause
 * An assistive client of enkripsi.dll's message box, built with MinGW and run under Wine on a
 * display: it follows the focus as a screen reader does (a WinEvent hook on EVENT_OBJECT_FOCUS),
 * reads the box through the accessibility layer (AccessibleObjectFromWindow and
 * AccessibleObjectFromEvent from oleacc.dll: roles, names, states, keyboard shortcuts, default
 * actions) and answers it by the default action of "Tidak".
 *
 *   win32_access_host    exits 0 when every check holds
 *
 * A helper thread finds the box by its caption and presses Tab (the focus moves from "Ya" to
 * "Tidak"); the hook's callback, which runs on this thread inside the box's message loop,
 * checks the box when it hears of the new focus and presses "Tidak" through the accessibility
 * layer: msgAll gives 2. Should nothing press it, the helper presses Enter after a while,
 * which gives 1 and fails the run. */
#define COBJMACROS
#include <oleacc.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "host_checks.h"

/* Spelled out here: the import libraries of some MinGW builds give &kIidAccessible as the
 * address of a thunk rather than of the GUID. */
static const IID kIidAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

static const char kCaption[] = "enkripsi access";
static const wchar_t kCaptionW[] = L"enkripsi access";
static const char kMessage[] = "Simpan perubahan pada dokumen?";
static const wchar_t kMessageW[] = L"Simpan perubahan pada dokumen?";

/* The focus events heard for the box: their child ids, in order. */
static LONG focus_events[64];
static int focus_count;
static int checked;

static VARIANT child_id(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

/* The text a BSTR property gave (freed here); "" when there is none. */
static void text_of(HRESULT hr, BSTR* b, wchar_t* out, size_t room) {
  out[0] = L'\0';
  if (SUCCEEDED(hr) && *b) {
    wcsncpy(out, *b, room - 1);
    out[room - 1] = L'\0';
  }
  if (*b) SysFreeString(*b);
  *b = NULL;
}

static void expect_text(const char* what, LONG id, const wchar_t* got, const wchar_t* want) {
  if (wcscmp(got, want) != 0) {
    fprintf(stderr, "child %ld %s: '%ls', want '%ls'\n", (long)id, what, got, want);
    ++failures;
  }
}

static LONG number_of(HRESULT hr, VARIANT v) {
  return SUCCEEDED(hr) && v.vt == VT_I4 ? v.lVal : -1;
}

/* One part of the box as the client reads it. */
typedef struct Part {
  LONG id;
  const wchar_t* name;
  LONG role;
  LONG state_on, state_off; /* bits that must be set, and bits that must not */
  const wchar_t* action;    /* default action, "" for none */
  const wchar_t* shortcut;  /* keyboard shortcut, "" for none */
} Part;

static void check_part(IAccessible* box, const Part* p) {
  VARIANT id = child_id(p->id), role, state;
  BSTR b = NULL;
  HRESULT hr;
  wchar_t text[256];
  VariantInit(&role);
  VariantInit(&state);
  hr = IAccessible_get_accName(box, id, &b);
  text_of(hr, &b, text, 256);
  expect_text("name", p->id, text, p->name);
  hr = IAccessible_get_accDefaultAction(box, id, &b);
  text_of(hr, &b, text, 256);
  expect_text("default action", p->id, text, p->action);
  hr = IAccessible_get_accKeyboardShortcut(box, id, &b);
  text_of(hr, &b, text, 256);
  expect_text("keyboard shortcut", p->id, text, p->shortcut);
  if (number_of(IAccessible_get_accRole(box, id, &role), role) != p->role) {
    fprintf(stderr, "child %ld role %ld, want %ld\n", (long)p->id, (long)role.lVal, (long)p->role);
    ++failures;
  }
  {
    const LONG s = number_of(IAccessible_get_accState(box, id, &state), state);
    if (s < 0 || (s & p->state_on) != p->state_on || (s & p->state_off) != 0) {
      fprintf(stderr, "child %ld state 0x%lx, want 0x%lx set and 0x%lx clear\n", (long)p->id,
              (long)s, (long)p->state_on, (long)p->state_off);
      ++failures;
    }
  }
}

/* The box as it stands with the focus on "Tidak"; then "Tidak" pressed by its default action. */
static void check_box(HWND hwnd, LONG object, LONG child) {
  static const Part parts[] = {
      {CHILDID_SELF, kCaptionW, ROLE_SYSTEM_DIALOG, 0, 0, L"", L""},
      {1, kMessageW, ROLE_SYSTEM_STATICTEXT, 0, STATE_SYSTEM_FOCUSABLE, L"", L""},
      {2, L"Ya", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_DEFAULT | STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_FOCUSED, L"Press", L"Alt+Y"},
      {3, L"Tidak", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_DEFAULT, L"Press", L"Alt+T"},
      {4, L"Cancel", ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE,
       STATE_SYSTEM_DEFAULT | STATE_SYSTEM_FOCUSED, L"Press", L"Alt+C"},
  };
  IAccessible* box = NULL;
  IAccessible* from_event = NULL;
  VARIANT event_child, focus;
  long count = 0;
  size_t i;
  VariantInit(&event_child);
  VariantInit(&focus);
  CHECK(SUCCEEDED(
            AccessibleObjectFromWindow(hwnd, (DWORD)OBJID_CLIENT, &kIidAccessible, (void**)&box)) &&
        box != NULL);
  if (!box) return;
  CHECK(SUCCEEDED(IAccessible_get_accChildCount(box, &count)) && count == 4);
  for (i = 0; i < sizeof parts / sizeof parts[0]; ++i) check_part(box, &parts[i]);
  CHECK(number_of(IAccessible_get_accFocus(box, &focus), focus) == 3);

  /* What the event names is the focused button itself. */
  CHECK(SUCCEEDED(AccessibleObjectFromEvent(hwnd, (DWORD)object, (DWORD)child, &from_event,
                                            &event_child)) &&
        from_event != NULL);
  if (from_event) {
    BSTR b = NULL;
    HRESULT hr;
    wchar_t text[64];
    hr = IAccessible_get_accName(from_event, event_child, &b);
    text_of(hr, &b, text, 64);
    expect_text("name from the focus event", child, text, L"Tidak");
    IAccessible_Release(from_event);
  }
  /* The message is no button: it has no default action to do. */
  CHECK(FAILED(IAccessible_accDoDefaultAction(box, child_id(1))));
  CHECK(SUCCEEDED(IAccessible_accDoDefaultAction(box, child_id(3))));
  IAccessible_Release(box);
}

static void CALLBACK on_event(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG object, LONG child,
                              DWORD thread, DWORD time) {
  char caption[64];
  (void)hook, (void)thread, (void)time;
  if (event != EVENT_OBJECT_FOCUS || object != OBJID_CLIENT) return;
  if (!GetWindowTextA(hwnd, caption, sizeof caption) || strcmp(caption, kCaption) != 0) return;
  if (focus_count < (int)(sizeof focus_events / sizeof focus_events[0]))
    focus_events[focus_count++] = child;
  if (child == 3 && !checked) {
    checked = 1;
    check_box(hwnd, object, child);
  }
}

static DWORD WINAPI press_tab(LPVOID unused) {
  HWND box = NULL;
  int i;
  (void)unused;
  for (i = 0; i < 400 && !box; ++i) {
    box = FindWindowA(NULL, kCaption);
    if (!box) Sleep(50);
  }
  if (!box) return 1;
  Sleep(500);
  PostMessageA(box, WM_KEYDOWN, VK_TAB, 0);
  PostMessageA(box, WM_KEYUP, VK_TAB, (LPARAM)0xC0000000);
  Sleep(5000);
  PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0); /* gone already if "Tidak" was pressed */
  return 0;
}

int main(void) {
  HMODULE lib;
  msgAll_fn msg_all;
  HWINEVENTHOOK hook;
  HANDLE thread;
  TextBuffer text_buf, caption_buf;
  int32_t got;
  (void)text_equals, (void)from_hex; /* the shared helpers this host has no use for */
  CoInitialize(NULL);
  lib = LoadLibraryA("enkripsi.dll");
  if (!lib) {
    fprintf(stderr, "LoadLibrary failed: %lu\n", (unsigned long)GetLastError());
    return 1;
  }
  msg_all = (msgAll_fn)(void (*)(void))GetProcAddress(lib, "msgAll");
  CHECK(msg_all != NULL);
  if (!msg_all) return 1;
  hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, NULL, on_event, 0, 0,
                         WINEVENT_OUTOFCONTEXT);
  CHECK(hook != NULL);
  thread = CreateThread(NULL, 0, press_tab, NULL, 0, NULL);
  /* icon 1 (information), style 0, three buttons: Ya, Tidak, Cancel */
  got = msg_all(enkripsi_const_text(text_buf.bytes, kMessage, strlen(kMessage)),
                enkripsi_const_text(caption_buf.bytes, kCaption, strlen(kCaption)), 1, 0, 3);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (hook) UnhookWinEvent(hook);
  CHECK(checked);
  if (got != 2) {
    fprintf(stderr, "msgAll gave %d, want 2 (Tidak pressed by its default action)\n", (int)got);
    ++failures;
  }
  /* The focus was on "Ya" (child 2) as the box opened, then on "Tidak" (child 3). */
  CHECK(focus_count >= 2 && focus_events[0] == 2);
  CoUninitialize();
  if (failures)
    fprintf(stderr, "%d check(s) failed\n", failures);
  else
    printf("win32_access_host: all checks passed\n");
  return failures ? 1 : 0;
}
