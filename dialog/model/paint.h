// SPDX-License-Identifier: BSD-2-Clause
// How the dialog looks in one state: the skin's shapes and colours over the layout, as a
// display list.
#pragma once

#include "dialog/model/display_list.h"
#include "dialog/model/layout.h"
#include "dialog/model/skin_description.h"
#include "dialog/model/skin_message_dialog.h"

namespace enk::dialog {

// The state of the buttons that the picture shows; -1 for none.
struct PaintState {
  int default_button = -1;
  int focused_button = -1;
  int pressed_button = -1;  // looks pressed
  int hot_button = -1;      // under the pointer
  bool close_pressed = false;
  bool close_hot = false;
  bool access_keys = false;  // underline each button's access key
};

DisplayList PaintDialog(const SkinDescription& skin, const Layout& layout, SkinIconType icon,
                        const PaintState& state);

}  // namespace enk::dialog
