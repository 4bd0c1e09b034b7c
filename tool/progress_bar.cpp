// SPDX-License-Identifier: BSD-2-Clause
#include "tool/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace enk::tool {

// Redraws one stderr line in place on each Show that passes the size threshold; destruction erases
// it if anything was drawn.
ProgressBar::~ProgressBar() {
  if (drawn_) std::fputs("\r\033[K", stderr);
}

void ProgressBar::Show(std::uint64_t done) {
  if (!enabled_ || (total_ < kWorthABar && done < kWorthABar)) return;
  drawn_ = true;
  const double mib = static_cast<double>(done) / (1 << 20);
  if (total_ > 0) {
    // Capped because input may outgrow total_, which would make the padding width negative; 3 of 4
    // MiB gives 75, so 30 of 40 cells.
    const int percent = static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total_));
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %.1f MiB", filled,
                 "########################################", kWidth - filled, "", percent, mib);
  } else {
    std::fprintf(stderr, "\r%.1f MiB", mib);
  }
  std::fflush(stderr);
}

}  // namespace enk::tool
