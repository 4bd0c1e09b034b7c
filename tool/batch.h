// Line-by-line work for the command-line tool: standard input is read in bounded chunks of whole
// lines, each chunk is cut into pieces that worker threads turn into output side by side, and
// the pieces' output is written in input order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace enkripsi::tool {

// The work of one thread: never used by two threads at once (each chunk's threads take one
// worker each and are joined before the next chunk), so it may keep state from line to line
// (a keyed cipher, say) without a lock.
class LineWorker {
 public:
  virtual ~LineWorker() = default;
  // Appends the output line for one input line (without line ends) to out. Returns false with
  // the reason in error when the line cannot be processed; it may throw for the same.
  virtual bool Line(std::string_view line, std::string& out, std::string& error) = 0;
};

// Makes the worker of one thread; called on the reading thread, at most once per job.
using WorkerFactory = std::function<std::unique_ptr<LineWorker>()>;

struct BatchOptions {
  unsigned jobs = 1;
  bool progress = false;          // draw a progress bar on stderr
  std::uint64_t total_bytes = 0;  // size of the input if known, for the bar; 0 when unknown
  // Input held in memory at a time (a longer line is held whole); the tool keeps one chunk and
  // its output.
  std::size_t chunk_bytes = std::size_t{8} << 20;
  // Bytes of a chunk that one worker takes at a time.
  std::size_t piece_bytes = std::size_t{16} << 10;
};

// Reads lines (LF or CRLF ended; a last line without its end counts) from in, writes each result
// followed by LF to out. Returns 0, or 1 after the first line that failed (reported on stderr
// with its line number; the lines before it are written).
int RunBatch(std::FILE* in, std::FILE* out, const WorkerFactory& make_worker,
             const BatchOptions& options);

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

// Reads one line ending at LF (CR before it removed) from a buffered stream.
class LineReader {
 public:
  explicit LineReader(std::FILE* in) : in_(in) {}
  // False at the end of the input; bytes_read counts every byte consumed, line ends included.
  bool Next(std::string& line);
  std::uint64_t BytesRead() const noexcept { return bytes_read_; }
  bool Failed() const noexcept { return std::ferror(in_) != 0; }

 private:
  bool Fill();

  std::FILE* in_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::uint64_t bytes_read_ = 0;
  bool eof_ = false;
};

}  // namespace enkripsi::tool
