// Line-by-line work for the command-line tool: standard input is read in bounded chunks, each
// chunk's lines are shared out over worker threads, and the results are written in input order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace enkripsi::tool {

// Turns one input line into one output line (without its line end). Returns false with the
// reason in out when the line cannot be processed. Called from several threads at once.
using LineFunction = std::function<bool(std::string_view line, std::string& out)>;

struct BatchOptions {
  unsigned jobs = 1;
  bool progress = false;          // draw a progress bar on stderr
  std::uint64_t total_bytes = 0;  // size of the input if known, for the bar; 0 when unknown
  // Bounds of one chunk in memory; the tool keeps at most one chunk and its results.
  std::size_t chunk_bytes = std::size_t{8} << 20;
  std::size_t chunk_lines = 1 << 16;
};

// Reads lines (LF or CRLF ended; a last line without its end counts) from in, writes each result
// followed by LF to out. Returns 0, or 1 after the first line that failed (reported on stderr
// with its line number; the lines before it are written).
int RunBatch(std::FILE* in, std::FILE* out, const LineFunction& fn, const BatchOptions& options);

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
