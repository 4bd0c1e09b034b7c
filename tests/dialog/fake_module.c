/* SPDX-License-Identifier: BSD-2-Clause
 * Stand-ins for the dialog module, to test its loader on modules that are not the real one:
 *   FAKE_ABI=N      an entry that answers ABI number N to the check at load;
 *   FAKE_NO_ENTRY   a module without the entry;
 *   neither         a scripted entry: its status is the request's icon, its result the
 *                   request's buttons (plus 100 with the help-icon flag), its reason the
 *                   caption's bytes, and it hands the text's bytes to the layout callback. */
#include <string.h>

#include "dialog/module/module_abi.h"

#if !defined(FAKE_ABI)
#define FAKE_ABI ENKRIPSI_DIALOG_MODULE_ABI
#endif

#if defined(FAKE_NO_ENTRY)
__attribute__((visibility("default"))) int enkripsi_dialog_module_other(void) { return 0; }
#else
__attribute__((visibility("default"))) uint32_t enkripsi_dialog_module_show(
    const enkripsi_dialog_request* request, enkripsi_dialog_reply* reply) {
  size_t n;
  if (request == NULL || reply == NULL) return FAKE_ABI;
  reply->status = request->icon;
  reply->result = request->buttons + ((request->flags & ENKRIPSI_DIALOG_HELP_ICON) ? 100 : 0);
  n = request->caption_size < reply->reason_capacity ? request->caption_size
                                                     : reply->reason_capacity - 1;
  memcpy(reply->reason, request->caption, n);
  reply->reason[n] = '\0';
  if (request->layout) request->layout(request->layout_context, request->text, request->text_size);
  return FAKE_ABI;
}
#endif
