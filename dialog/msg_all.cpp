// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/msg_all.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "dialog/model/skin_message_dialog.h"
#include "dialog/msg_all_settings.h"
#include "dialog/platform_host.h"

namespace enk::dialog {
namespace {

// Short enough for the string's own storage: made without allocating, with memory short.
Status NoMemory() noexcept { return Status(StatusCode::kNoMemory, "out of memory"); }

// kFailed with a copy of message, or NoMemory when not even the copy can be made.
Status Failed(const char* message) noexcept {
  try {
    return Status(StatusCode::kFailed, message);
  } catch (...) {
    return NoMemory();
  }
}

}  // namespace

void ApplyMsgAllArguments(SkinMessageDialog& dialog, std::string_view text,
                          std::string_view caption, std::int32_t icon_kind, std::int32_t style,
                          std::int32_t buttons) {
  dialog.SetText(std::string(text));
  dialog.SetCaption(std::string(caption));
  switch (style) {
    case 0:
      dialog.SetUIStyle(SkinStyle::WinXP);
      break;
    case 1:
      dialog.SetUIStyle(SkinStyle::MacOS);
      break;
    case 2:
      dialog.SetUIStyle(SkinStyle::DeepBlue);
      break;
    case 3:
      dialog.SetUIStyle(SkinStyle::Protein);
      break;
    case 4:
      dialog.SetUIStyle(SkinStyle::BlueGlass);
      break;
    default:
      break;  // keeps the default look
  }
  // Only the low 8 bits count, as an unsigned number.
  dialog.SetButtonCount(static_cast<std::int32_t>(static_cast<std::uint32_t>(buttons) & 0xFFu));
  dialog.SetButton1Caption("Ya");
  dialog.SetButton2Caption("Tidak");
  switch (icon_kind) {
    case 0:
      dialog.SetIconType(SkinIconType::iconNone);
      break;
    case 1:
      dialog.SetIconType(SkinIconType::iconInformation);
      break;
    case 3:
      dialog.SetIconType(SkinIconType::iconWarning);
      break;
    case 4:
      dialog.SetIconType(SkinIconType::iconStop);
      break;
    default:
      break;  // keeps no icon
  }
}

Status ShowMsgAllWith(HostOpener open_host, std::string_view text, std::string_view caption,
                      std::int32_t icon_kind, std::int32_t style, std::int32_t buttons,
                      std::int32_t& result, BeforeShow before, void* context) noexcept {
  result = 0;
  // Whatever the model, the looks or a shell throw ends here: the answer is a Status.
  try {
    // A fresh dialog per call, with no owner, released before the call returns.
    const auto dialog = std::make_unique<SkinMessageDialog>(nullptr);
    ApplyMsgAllArguments(*dialog, text, caption, icon_kind, style, buttons);
    std::string why;
    const std::unique_ptr<ModalHost> host = open_host(&why);
    if (!host) return Status(StatusCode::kNoDisplay, why.empty() ? "no display" : why);
    if (before != nullptr) before(*dialog, *host, context);
    const std::int32_t shown = dialog->ShowModal(*host);
    // Every button that closes the box has a result; 0 is a shell that could not show it.
    if (shown == SkinMessageDialog::kNoResult) {
      const std::string reason = host->FailureReason();
      return Status(StatusCode::kFailed,
                    reason.empty() ? "the dialog ended without an answer" : reason);
    }
    result = shown;
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return NoMemory();
  } catch (const std::length_error&) {
    return NoMemory();
  } catch (const std::exception& e) {
    return Failed(e.what());
  } catch (...) {
    return Failed("an unexpected failure");
  }
}

Status ShowMsgAll(std::string_view text, std::string_view caption, std::int32_t icon_kind,
                  std::int32_t style, std::int32_t buttons, std::int32_t& result) noexcept {
  return ShowMsgAllWith(&OpenPlatformHost, text, caption, icon_kind, style, buttons, result);
}

}  // namespace enk::dialog
