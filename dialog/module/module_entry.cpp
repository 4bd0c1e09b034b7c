// SPDX-License-Identifier: BSD-2-Clause
// The X11 dialog module's one export: ShowMsgAll behind the plain C boundary of module_abi.h.
// Whatever goes wrong inside ends here as a status and a reason in the caller's buffer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dialog/model/dialog_model.h"
#include "dialog/module/module_abi.h"
#include "dialog/msg_all_settings.h"
#include "dialog/platform_host.h"

namespace enk::dialog {
namespace {

std::int32_t StatusOf(StatusCode code) noexcept {
  switch (code) {
    case StatusCode::kOk:
      return kEnkDialogOk;
    case StatusCode::kNoDisplay:
      return kEnkDialogNoDisplay;
    case StatusCode::kNoMemory:
      return kEnkDialogNoMemory;
    default:
      return kEnkDialogFailed;
  }
}

// Copies as much of text as fits, always NUL-terminated (nothing without a buffer).
void WriteReason(const enkripsi_dialog_reply& reply, std::string_view text) noexcept {
  if (reply.reason == nullptr || reply.reason_capacity == 0) return;
  const std::size_t n = std::min(text.size(), reply.reason_capacity - 1);
  std::memcpy(reply.reason, text.data(), n);
  reply.reason[n] = '\0';
}

void AppendRect(std::string& out, std::string_view what, const Rect& r) {
  char line[96];
  std::snprintf(line, sizeof line, " %d %d %d %d\n", r.x, r.y, r.w, r.h);
  out.append(what).append(line);
}

// The places of the dialog's parts, as module_abi.h lists them.
std::string LayoutLines(const DialogModel& model) {
  const Layout& l = model.GetLayout();
  std::string out =
      "window " + std::to_string(l.window.w) + " " + std::to_string(l.window.h) + "\n";
  AppendRect(out, "onscreen", model.WindowRect());
  AppendRect(out, "close", l.close_button);
  AppendRect(out, "title", l.title_bar);
  for (std::size_t i = 0; i < l.buttons.size(); ++i) {
    AppendRect(out, "button " + std::to_string(i + 1), l.buttons[i].rect);
  }
  out += "layout-end\n";
  return out;
}

void BeforeShowing(SkinMessageDialog& dialog, ModalHost& host, void* context) {
  const auto& request = *static_cast<const enkripsi_dialog_request*>(context);
  if ((request.flags & ENKRIPSI_DIALOG_HELP_ICON) != 0) dialog.SetIconType(SkinIconType::iconHelp);
  if (request.layout == nullptr) return;
  if (const std::unique_ptr<DialogModel> model = host.Measure(dialog)) {
    const std::string lines = LayoutLines(*model);
    request.layout(request.layout_context, lines.data(), lines.size());
  }
}

}  // namespace
}  // namespace enk::dialog

extern "C" __attribute__((visibility("default"))) std::uint32_t enkripsi_dialog_module_show(
    const enkripsi_dialog_request* request, enkripsi_dialog_reply* reply) {
  using namespace enk::dialog;
  if (request == nullptr || reply == nullptr) return ENKRIPSI_DIALOG_MODULE_ABI;
  reply->result = 0;
  if (request->abi != ENKRIPSI_DIALOG_MODULE_ABI) {
    reply->status = kEnkDialogWrongAbi;
    WriteReason(*reply, "the dialog module is of another version than its caller");
    return ENKRIPSI_DIALOG_MODULE_ABI;
  }
  std::int32_t result = 0;
  // A null pointer with a size of 0 is the empty text.
  const std::string_view text(request->text_size != 0 ? request->text : "", request->text_size);
  const std::string_view caption(request->caption_size != 0 ? request->caption : "",
                                 request->caption_size);
  // ShowMsgAllWith throws nothing; its message is made before the reply is written.
  const enk::Status shown = ShowMsgAllWith(&OpenPlatformHost, text, caption, request->icon,
                                           request->style, request->buttons, result, &BeforeShowing,
                                           const_cast<void*>(static_cast<const void*>(request)));
  reply->result = result;
  reply->status = StatusOf(shown.code());
  WriteReason(*reply, shown.message());
  return ENKRIPSI_DIALOG_MODULE_ABI;
}
