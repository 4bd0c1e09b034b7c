// SPDX-License-Identifier: BSD-2-Clause
// Lines of an input through workers side by side, in bounded memory whatever the input.
//
// RunBatch is a pipeline: a reader thread fills chunks of whole lines, a persistent pool of
// worker threads turns pieces of each chunk into output side by side, and the calling thread
// writes the pieces' output in input order. At most a few chunks are in flight, so memory stays
// flat; a line longer than a chunk is never held whole but streamed through, part by part, in
// order, by a worker of the writer's own.
//
// It stops at the first failure: a line that cannot be processed, a read error or a write error
// (with SIGPIPE ignored, a closed pipe is a write error like any other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/status.h"
#include "tool/line_worker.h"

namespace enk::tool {

struct BatchOptions {
  unsigned jobs = 1;              // worker threads
  bool progress = false;          // draw a progress bar on stderr
  std::uint64_t total_bytes = 0;  // size of the input if known, for the bar; 0 when unknown
  std::string output_name;        // how messages name the output; empty: standard output
  // Input read at a time; a longer line is streamed through in parts of this size.
  std::size_t chunk_bytes = std::size_t{2} << 20;
  // Chunks in flight (being read, worked on or written); memory is about this many chunks and
  // their output.
  std::size_t chunks = 4;
  // Bytes of a chunk that one worker takes at a time.
  std::size_t piece_bytes = std::size_t{16} << 10;
};

// Reads lines (LF or CRLF ended; a last line without its end counts) from in, writes each result
// followed by LF to out. The first failure ends the run: a line that failed, named by its number
// (the lines before it are written, and of a line longer than a chunk the output of its parts so
// far), an error reading the input, or an error writing the output.
Status RunBatch(std::FILE* in, std::FILE* out, const WorkerFactory& make_worker,
                const BatchOptions& options);

}  // namespace enk::tool
