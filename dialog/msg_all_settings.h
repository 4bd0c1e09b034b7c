// How MsgAll sets up its dialog from the host's arguments, apart from showing it.
#pragma once

#include <cstdint>
#include <string_view>

namespace enkripsi::dialog {

class SkinMessageDialog;

// Text and caption as given; style 0..4 picks WinXP, MacOS, DeepBlue, Protein, BlueGlass and
// any other value keeps the dialog's look; the low 8 bits of buttons give the count; the first
// two buttons read "Ya" and "Tidak"; icon kind 0, 1, 3, 4 gives no icon, information, warning,
// stop and any other value keeps the dialog's icon.
void ApplyMsgAllArguments(SkinMessageDialog& dialog, std::string_view text,
                          std::string_view caption, std::int32_t icon_kind, std::int32_t style,
                          std::int32_t buttons);

}  // namespace enkripsi::dialog
