// SPDX-License-Identifier: BSD-2-Clause
// One whole text streamed through a worker (a whole file, all of standard input, or the one line
// of a raw decryption), in pieces of a bounded size whatever the text's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/status.h"
#include "tool/line_worker.h"

namespace enk::tool {

enum class TextInput : std::uint8_t {
  kWhole,              // every byte of the input
  kWithoutLineBreaks,  // every byte but CR and LF (a Base64 text wrapped in lines)
  kOneLine,            // exactly one line (its LF or CRLF removed), nothing after it
};

struct TextOptions {
  TextInput input = TextInput::kWhole;
  bool line_end = true;  // write LF after the text's output
  std::string name;      // how messages name the input ("data.b64"); empty: "the input"
  std::string not_one_line = "the input is not one line";  // kOneLine's message for the input
  std::string output_name;  // how messages name the output; empty: standard output
  bool progress = false;
  std::uint64_t total_bytes = 0;
  std::size_t read_bytes = std::size_t{192} << 10;  // read at a time
};

// Streams the text of in through worker's Part into out. Fails when the text cannot be
// processed, on a read or write error, or for kOneLine on an input of no line or more than one
// (found after the first line's output, if any, is written).
Status RunText(std::FILE* in, std::FILE* out, LineWorker& worker, const TextOptions& options);

}  // namespace enk::tool
