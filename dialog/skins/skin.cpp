// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/skins/skin.h"

#include "dialog/skins/looks.h"

namespace enk::dialog {

// Maps a style to the shared description of its look; the cases that break, and values outside the
// enum, leave the switch and end at DeepBlue, so a reference always comes back.
const SkinDescription& SkinFor(SkinStyle style) {
  switch (style) {
    case SkinStyle::WinXP:
      return WinXPSkin();
    case SkinStyle::MacOS:
      return MacOSSkin();
    case SkinStyle::Protein:
      return ProteinSkin();
    case SkinStyle::BlueGlass:
      return BlueGlassSkin();
    case SkinStyle::DeepBlue:
    case SkinStyle::FromThemeFile:  // no theme file is ever loaded
      break;
  }
  return DeepBlueSkin();
}

}  // namespace enk::dialog
