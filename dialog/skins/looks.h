// The five looks, one file each.
#pragma once

#include "dialog/skins/skin.h"

namespace enkripsi::dialog {

const SkinDescription& WinXPSkin();
const SkinDescription& MacOSSkin();
const SkinDescription& DeepBlueSkin();
const SkinDescription& ProteinSkin();
const SkinDescription& BlueGlassSkin();

}  // namespace enkripsi::dialog
