// SPDX-License-Identifier: BSD-2-Clause
// The five looks, one file each.
#pragma once

#include "dialog/skins/skin.h"

namespace enk::dialog {

const SkinDescription& WinXPSkin();
const SkinDescription& MacOSSkin();
const SkinDescription& DeepBlueSkin();
const SkinDescription& ProteinSkin();
const SkinDescription& BlueGlassSkin();

}  // namespace enk::dialog
