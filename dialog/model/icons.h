// SPDX-License-Identifier: BSD-2-Clause
// The message icons as vector drawings, the same in every look; only the gloss on them is the
// look's choice.
#pragma once

#include <vector>

#include "dialog/model/display_list.h"
#include "dialog/model/skin_message_dialog.h"

namespace enk::dialog {

// The icon drawn in the given square; iconNone gives no shapes.
std::vector<Shape> IconShapes(SkinIconType icon, double x, double y, double size, bool gloss);

}  // namespace enk::dialog
