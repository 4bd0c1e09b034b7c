// SPDX-License-Identifier: BSD-2-Clause
#include "tool/line_worker.h"

#include <exception>

namespace enk::tool {

// Turns a std::exception from a worker into a returned failure with its text in error: LinesOf
// retries line by line to place it, PartOf gives up at once.
std::size_t LinesOf(LineWorker& worker, std::span<const std::string_view> lines, std::string& out,
                    std::string& error) {
  const std::size_t mark = out.size();
  try {
    return worker.Lines(lines, out, error);
  } catch (const std::exception&) {
    // The throw leaves no count of finished lines, so their partial output goes before the retry
    // appends it again.
    out.resize(mark);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = out.size();
    try {
      if (worker.Lines(lines.subspan(i, 1), out, error) == 1) continue;
    } catch (const std::exception& e) {
      error = e.what();
    }
    out.resize(at);
    return i;
  }
  // The batch threw, yet no line failed alone, so all count as done.
  return lines.size();
}

bool PartOf(LineWorker& worker, std::string_view part, bool last, std::string& out,
            std::string& error) {
  try {
    return worker.Part(part, last, out, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace enk::tool
