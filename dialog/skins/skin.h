// SPDX-License-Identifier: BSD-2-Clause
// The five looks by their SkinStyle. Each is a SkinDescription filled with data (one file per
// look); none holds code of its own.
#pragma once

#include "dialog/model/skin_description.h"
#include "dialog/model/skin_message_dialog.h"

namespace enk::dialog {

// The description of a look; FromThemeFile and unknown values give DeepBlue.
const SkinDescription& SkinFor(SkinStyle style);

}  // namespace enk::dialog
