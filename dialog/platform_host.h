// SPDX-License-Identifier: BSD-2-Clause
// The shell of the platform this library is built for: Win32 on Windows, X11 elsewhere.
#pragma once

#include <memory>
#include <string>

#include "dialog/model/skin_message_dialog.h"

namespace enk::dialog {

// Connects to the display; null when there is none, with the reason in *why when why is not null.
std::unique_ptr<ModalHost> OpenPlatformHost(std::string* why);

}  // namespace enk::dialog
