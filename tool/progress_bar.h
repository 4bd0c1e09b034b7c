// SPDX-License-Identifier: BSD-2-Clause
// The progress bar of long runs: one line on standard error, redrawn in place and cleared at the
// end, so that it never stays among the messages or mixes into the output.
#pragma once

#include <cstdint>

namespace enk::tool {

// Drawn only for inputs of a megabyte or more, which take long enough for a bar to help; total 0
// when the size is unknown (a pipe), when the bar shows the bytes done without a share.
class ProgressBar {
 public:
  ProgressBar(bool enabled, std::uint64_t total) : enabled_(enabled), total_(total) {}
  ~ProgressBar();  // clears the bar's line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  void Show(std::uint64_t done);

 private:
  static constexpr std::uint64_t kWorthABar = 1 << 20;
  static constexpr int kWidth = 40;
  bool enabled_;
  std::uint64_t total_;
  bool drawn_ = false;
};

}  // namespace enk::tool
