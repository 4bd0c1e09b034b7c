// The C++ side of the msgAll export: builds a SkinMessageDialog from the host's arguments, shows it
// modally and returns the modal result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace enkripsi::dialog {
// Shows the message box as the msgAll export does and returns its modal result; returns 0 at once
// when no display can be opened, with the reason in *why when why is not null.
std::int32_t MsgAll(std::string_view text, std::string_view caption, std::int32_t icon_kind,
                    std::int32_t style, std::int32_t buttons, std::string* why = nullptr);
}  // namespace enkripsi::dialog
