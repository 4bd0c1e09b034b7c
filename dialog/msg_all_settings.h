// SPDX-License-Identifier: BSD-2-Clause
// ShowMsgAll's steps below its public call: how it sets up its dialog from the host's
// arguments, and the call with the shell given, for the dialog's own tests and the driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dialog/model/skin_message_dialog.h"
#include "platform/status.h"

namespace enk::dialog {

// Text and caption as given; style 0..4 picks WinXP, MacOS, DeepBlue, Protein, BlueGlass and
// any other value keeps the dialog's look; the low 8 bits of buttons give the count; the first
// two buttons read "Ya" and "Tidak"; icon kind 0, 1, 3, 4 gives no icon, information, warning,
// stop and any other value keeps the dialog's icon.
void ApplyMsgAllArguments(SkinMessageDialog& dialog, std::string_view text,
                          std::string_view caption, std::int32_t icon_kind, std::int32_t style,
                          std::int32_t buttons);

// Connects a shell to its display: null when there is none, with the reason in *why.
using HostOpener = std::unique_ptr<ModalHost> (*)(std::string* why);

// Called with the dialog set up from the arguments and its shell open, just before the box is
// shown: a caller may change the dialog (the screenshots' help icon) or measure it with the
// shell's fonts on the connection the box will use. What it throws is answered as a shell's
// failure would be.
using BeforeShow = void (*)(SkinMessageDialog& dialog, ModalHost& host, void* context);

// ShowMsgAll through the shell that open_host gives (ShowMsgAll itself: OpenPlatformHost), with
// before, when not null, called as BeforeShow says.
Status ShowMsgAllWith(HostOpener open_host, std::string_view text, std::string_view caption,
                      std::int32_t icon_kind, std::int32_t style, std::int32_t buttons,
                      std::int32_t& result, BeforeShow before = nullptr,
                      void* context = nullptr) noexcept;

}  // namespace enk::dialog
