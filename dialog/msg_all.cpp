#include "dialog/msg_all.h"

#include <memory>

#include "dialog/model/skin_message_dialog.h"
#include "dialog/msg_all_settings.h"
#include "dialog/platform_host.h"

namespace enkripsi::dialog {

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

std::int32_t MsgAll(std::string_view text, std::string_view caption, std::int32_t icon_kind,
                    std::int32_t style, std::int32_t buttons, std::string* why) {
  // A fresh dialog per call, with no owner, released before the call returns.
  auto dialog = std::make_unique<SkinMessageDialog>(nullptr);
  ApplyMsgAllArguments(*dialog, text, caption, icon_kind, style, buttons);
  const std::unique_ptr<ModalHost> host = OpenPlatformHost(why);
  if (!host) return 0;
  const std::int32_t result = dialog->ShowModal(*host);
  if (result == 0 && why != nullptr && !host->FailureReason().empty()) *why = host->FailureReason();
  return result;
}

}  // namespace enkripsi::dialog
