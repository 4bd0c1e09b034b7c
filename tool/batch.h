// Line-by-line and whole-text work for the command-line tool, in bounded memory whatever the
// input.
//
// RunBatch is a pipeline: a reader thread fills chunks of whole lines, a persistent pool of
// worker threads turns pieces of each chunk into output side by side, and the calling thread
// writes the pieces' output in input order. At most a few chunks are in flight, so memory stays
// flat; a line longer than a chunk is never held whole but streamed through, part by part, in
// order. RunText streams one text (a whole file, or one line) the same way.
//
// Both stop at the first failure: a line that cannot be processed, a read error or a write
// error (with SIGPIPE ignored, a closed pipe is a write error like any other).
#pragma once

#include <cstdint>
#include <cstdio>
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

// The tool's workers: each line (or text) encrypted into Base64, or Base64 decrypted, as one
// enkripsi export call would under key_text (keyed once per worker, every text from the IV).
// Raises CipherError or std::bad_alloc when the key cannot be derived.
std::unique_ptr<LineWorker> MakeTextWorker(std::string_view key_text, bool encrypt);

struct BatchOptions {
  unsigned jobs = 1;              // worker threads
  bool progress = false;          // draw a progress bar on stderr
  std::uint64_t total_bytes = 0;  // size of the input if known, for the bar; 0 when unknown
  // Input read at a time; a longer line is streamed through in parts of this size.
  std::size_t chunk_bytes = std::size_t{2} << 20;
  // Chunks in flight (being read, worked on or written); memory is about this many chunks and
  // their output.
  std::size_t chunks = 4;
  // Bytes of a chunk that one worker takes at a time.
  std::size_t piece_bytes = std::size_t{16} << 10;
};

// Reads lines (LF or CRLF ended; a last line without its end counts) from in, writes each result
// followed by LF to out. Returns 0, or 1 after the first failure, reported on stderr: a line
// that failed, with its line number (the lines before it are written, and of a line longer than
// a chunk the output of its parts so far), an error reading the input, or an error writing the
// output.
int RunBatch(std::FILE* in, std::FILE* out, const WorkerFactory& make_worker,
             const BatchOptions& options);

enum class TextInput : std::uint8_t {
  kWhole,              // every byte of the input
  kWithoutLineBreaks,  // every byte but CR and LF (a Base64 text in lines, as base64 -d reads it)
  kOneLine,            // exactly one line (its LF or CRLF removed), nothing after it
};

struct TextOptions {
  TextInput input = TextInput::kWhole;
  bool line_end = true;  // write LF after the text's output
  std::string name;      // how messages name the input ("data.b64"); empty: "the input"
  std::string not_one_line = "the input is not one line";  // kOneLine's message for the input
  bool progress = false;
  std::uint64_t total_bytes = 0;
  std::size_t read_bytes = std::size_t{192} << 10;  // read at a time
};

// Streams the text of in through worker's Part into out. Returns 0, or 1 after a failure
// reported on stderr: the text cannot be processed, a read or write error, or for kOneLine an
// input of no line or more than one (found after the first line's output, if any, is written).
int RunText(std::FILE* in, std::FILE* out, LineWorker& worker, const TextOptions& options);

// A one-line bar on stderr for inputs of a megabyte or more; total 0 when the size is unknown.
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
