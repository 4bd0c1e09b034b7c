/* SPDX-License-Identifier: BSD-2-Clause
 * The boundary between the X11 dialog module (enkripsi-dialog-x11.so) and those that load it on
 * demand, libenkripsi.so's msgAll and the tool's dialog command: one function of plain C. Texts
 * cross as pointer and length, the answer comes back in the caller's structure, and nothing of
 * C++ (no type, no exception) crosses it, so the module and its callers may come from different
 * builds as long as they agree on the number below.
 *
 * The caller checks that number once, right after loading, by calling the entry with two null
 * pointers; every later request carries it again, and a module of another number answers such a
 * request with kEnkDialogWrongAbi and does nothing else. A change to either structure or to the
 * meaning of a field gets a new number. */
#ifndef ENKRIPSI_DIALOG_MODULE_ABI_H
#define ENKRIPSI_DIALOG_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#define ENKRIPSI_DIALOG_MODULE_ABI 1u
/* The module's one exported symbol, of type enkripsi_dialog_entry. */
#define ENKRIPSI_DIALOG_MODULE_ENTRY "enkripsi_dialog_module_show"

/* enkripsi_dialog_reply.status: numbered here, not taken from a C++ enumeration. */
enum {
  kEnkDialogOk = 0,
  kEnkDialogNoDisplay = 1, /* the box has nowhere to appear */
  kEnkDialogNoMemory = 2,
  kEnkDialogFailed = 3,  /* the box could not be shown or ended without an answer */
  kEnkDialogWrongAbi = 4 /* the request is of another ABI number; nothing was done */
};

/* enkripsi_dialog_request.flags */
#define ENKRIPSI_DIALOG_HELP_ICON 1u /* the help icon, which msgAll never picks (screenshots) */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct enkripsi_dialog_request {
  uint32_t abi; /* ENKRIPSI_DIALOG_MODULE_ABI of the caller */
  uint32_t flags;
  const char* text; /* code page 1252 bytes, any byte included */
  size_t text_size;
  const char* caption;
  size_t caption_size;
  int32_t icon;
  int32_t style;
  int32_t buttons;
  /* When not null: called once the display is open and before the window appears, with the
   * places of the dialog's parts as lines of text ("window W H", "onscreen X Y W H", "close ..",
   * "title ..", "button K ..", "layout-end"), worked out with the fonts the box will use. For the
   * real-window tests, which click those places. It must not throw. */
  void (*layout)(void* context, const char* lines, size_t size);
  void* layout_context;
} enkripsi_dialog_request;

typedef struct enkripsi_dialog_reply {
  int32_t result; /* 1 "Ya", 2 "Tidak", "Cancel" or the close button; 0 when not shown */
  int32_t status; /* kEnkDialog... */
  char* reason;   /* the caller's buffer: why, for a person, NUL-terminated and cut to fit */
  size_t reason_capacity;
} enkripsi_dialog_reply;

/* Both null: returns the module's ABI number and does nothing else. Otherwise shows the box that
 * request describes, modally on the calling thread, and fills reply; returns the module's ABI
 * number either way. */
typedef uint32_t (*enkripsi_dialog_entry)(const enkripsi_dialog_request* request,
                                          enkripsi_dialog_reply* reply);

#ifdef __cplusplus
}
#endif

#endif
