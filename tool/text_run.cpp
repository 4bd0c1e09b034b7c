// SPDX-License-Identifier: BSD-2-Clause
#include "tool/text_run.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "tool/messages.h"
#include "tool/output_stream.h"
#include "tool/progress_bar.h"

namespace enk::tool {

Status RunText(std::FILE* in, std::FILE* out, LineWorker& worker, const TextOptions& options) {
  const std::string name = options.name.empty() ? "the input" : options.name;
  const OutputStream output(out, options.output_name);
  const auto read_error = [&] {
    return Status(StatusCode::kIo, "error reading " + name + ": " + SystemReason(errno));
  };
  const auto not_one_line = [&] { return Status(StatusCode::kInvalid, options.not_one_line); };
  ProgressBar bar(options.progress, options.total_bytes);
  std::vector<char> buffer(std::max<std::size_t>(options.read_bytes, 2));
  std::string held, result, error;  // held: input not yet passed on
  std::uint64_t done = 0;
  bool any = false;
  for (bool end = false, last = false; !last;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    end = n < buffer.size();
    if (end && std::ferror(in)) return read_error();
    bar.Show(done += n);
    any = any || n > 0;
    held.append(buffer.data(), n);
    std::string_view part = held;
    last = end;
    std::size_t keep = 0;  // bytes at the end that may yet turn out to be a line end
    switch (options.input) {
      case TextInput::kWhole:
        break;
      case TextInput::kWithoutLineBreaks:
        held.erase(
            std::remove_if(held.begin(), held.end(), [](char c) { return c == '\n' || c == '\r'; }),
            held.end());
        part = held;
        break;
      case TextInput::kOneLine:
        if (const std::size_t lf = part.find('\n'); lf != std::string_view::npos) {
          if (lf + 1 < part.size()) return not_one_line();  // a second line
          part = WithoutCR(part.substr(0, lf));
          last = true;
        } else if (end && !any) {
          return not_one_line();  // no line at all
        } else if (!last && !part.empty() && part.back() == '\r') {
          keep = 1;  // the CR of a CRLF, unless the input ends after it
        }
        break;
    }
    part.remove_suffix(keep);
    result.clear();
    if (!PartOf(worker, part, last, result, error)) {
      return {StatusCode::kInvalid, name + ": " + error};
    }
    if (last && options.line_end) result += '\n';
    if (Status written = output.Write(result); !written) return written;
    held.erase(0, held.size() - keep);
    if (last && options.input == TextInput::kOneLine && !end) {
      // Only the end of the input may follow the line.
      if (std::fread(buffer.data(), 1, 1, in) != 0) return not_one_line();
      if (std::ferror(in)) return read_error();
    }
  }
  return output.Flush();
}

}  // namespace enk::tool
