// SPDX-License-Identifier: BSD-2-Clause
// The work the batch machinery hands out: lines, or a text too long to hold, turned into output
// by a worker of the caller's. The pipeline and the whole-text run call a worker only through
// LinesOf and PartOf, which turn whatever it throws into a failure of the line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace enk::tool {

// The work of one thread: never used by two threads at once, so it may keep state from line to
// line (a keyed cipher, say) without a lock.
class LineWorker {
 public:
  virtual ~LineWorker() = default;
  // Appends the output of each line (given without its line end), each followed by LF, to out.
  // Returns the number of lines that went well; fewer than lines.size() means that the next one
  // failed, with the reason in error and nothing of it appended. It may also throw for a failed
  // line; the caller then finds the line.
  virtual std::size_t Lines(std::span<const std::string_view> lines, std::string& out,
                            std::string& error) = 0;
  // One text too long to be held whole, part by part in order; last ends the text and the next
  // part starts a new one. Appends the output of the part so far (no line end). Returns false
  // with the reason in error when the text cannot be processed.
  virtual bool Part(std::string_view part, bool last, std::string& out, std::string& error) = 0;
};

// Makes the worker of one thread; called on the calling thread before any work starts.
using WorkerFactory = std::function<std::unique_ptr<LineWorker>()>;

// worker.Lines, which may throw: then the lines again one at a time, to find the one that fails.
// Returns how many lines went well, the output of exactly those in out.
std::size_t LinesOf(LineWorker& worker, std::span<const std::string_view> lines, std::string& out,
                    std::string& error);

// worker.Part, a throw taken as the part's failure.
bool PartOf(LineWorker& worker, std::string_view part, bool last, std::string& out,
            std::string& error);

// A line without its end. Only LF ends a line, and a CR before it goes with it; a CR at the very
// end of the input, with no LF after it, is a byte of the last line, as in an argument.
inline std::string_view WithoutCR(std::string_view line_before_lf) {
  if (!line_before_lf.empty() && line_before_lf.back() == '\r') line_before_lf.remove_suffix(1);
  return line_before_lf;
}

}  // namespace enk::tool
