// SPDX-License-Identifier: BSD-2-Clause
// The dialog module's one public header: the message box of the msgAll export, shown from the
// host's arguments, and the code page its texts are in. Everything else of the dialog (the
// model, the looks, the shells) is internal to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/status.h"

namespace enk::dialog {

// Shows the message box modally on the calling thread and gives its modal result in result:
// 1 for "Ya", 2 for "Tidak", "Cancel" and the close button. Texts are bytes of code page 1252,
// shown as they are; style 0..4 picks WinXP, MacOS, DeepBlue, Protein, BlueGlass (any other
// value: DeepBlue); icon kind 0, 1, 3, 4 gives no icon, information, warning, stop (any other
// value: none); the low 8 bits of buttons give the number of buttons.
//
// The answer tells the failures apart, each with result 0 and a message for a person:
//   kNoDisplay  the box has nowhere to appear (no DISPLAY, a display that cannot be opened),
//               found before any window is made;
//   kNoMemory   an allocation failed;
//   kFailed     the box could not be shown or did not end with an answer (no usable font, the
//               window could not be made, the connection to the display broke while it was open).
// Throws nothing.
Status ShowMsgAll(std::string_view text, std::string_view caption, std::int32_t icon_kind,
                  std::int32_t style, std::int32_t buttons, std::int32_t& result) noexcept;

// The byte of code page 1252 that stands for the character c, none when the code page has no
// byte for it. The five bytes the code page leaves undefined stand for the C1 controls of the
// same value (U+0081 is the byte 0x81).
std::optional<char> Cp1252ByteOf(char32_t c) noexcept;

}  // namespace enk::dialog
