// SPDX-License-Identifier: BSD-2-Clause
// The outline of the dialog's window, for the shells to shape their windows with: the look's
// rounded corners cut away.
#pragma once

#include <vector>

#include "dialog/model/geometry.h"
#include "dialog/model/skin_description.h"

namespace enk::dialog {

// The pixels of a window of the given size that its frame covers at least half, as one
// rectangle (one pixel high) per run of such pixels in a row, from the top.
std::vector<Rect> WindowShape(const SkinDescription& skin, Size window);

}  // namespace enk::dialog
