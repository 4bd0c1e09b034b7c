#include "tool/batch.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <thread>
#include <vector>

namespace enkripsi::tool {

bool LineReader::Fill() {
  if (eof_) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  const std::size_t old = buffer_.size();
  constexpr std::size_t kRead = 1 << 16;
  buffer_.resize(old + kRead);
  const std::size_t got = std::fread(buffer_.data() + old, 1, kRead, in_);
  buffer_.resize(old + got);
  if (got == 0) eof_ = true;
  return got != 0;
}

bool LineReader::Next(std::string& line) {
  for (std::size_t scanned = pos_;;) {
    const std::size_t lf = buffer_.find('\n', scanned);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      if (end > pos_ && buffer_[end - 1] == '\r') --end;
      line.assign(buffer_, pos_, end - pos_);
      bytes_read_ += lf + 1 - pos_;
      pos_ = lf + 1;
      return true;
    }
    scanned = buffer_.size() - pos_;  // where the search resumes after Fill moves the rest down
    if (!Fill()) break;
  }
  if (pos_ >= buffer_.size()) return false;
  // A last line without its line end.
  std::size_t end = buffer_.size();
  if (buffer_[end - 1] == '\r') --end;
  line.assign(buffer_, pos_, end - pos_);
  bytes_read_ += buffer_.size() - pos_;
  pos_ = buffer_.size();
  return true;
}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fputs("\r\033[K", stderr);
}

void ProgressBar::Show(std::uint64_t done) {
  // Small inputs finish before a bar would help.
  if (!enabled_ || (total_ < kWorthABar && done < kWorthABar)) return;
  drawn_ = true;
  const double mib = static_cast<double>(done) / (1 << 20);
  if (total_ > 0) {
    const int percent = static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total_));
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %.1f MiB", filled,
                 "########################################", kWidth - filled, "", percent, mib);
  } else {
    std::fprintf(stderr, "\r%.1f MiB", mib);
  }
  std::fflush(stderr);
}

int RunBatch(std::FILE* in, std::FILE* out, const LineFunction& fn, const BatchOptions& options) {
  LineReader reader(in);
  ProgressBar bar(options.progress, options.total_bytes);
  std::vector<std::string> lines, results;
  std::vector<std::uint8_t> failed;
  std::uint64_t first_line = 1;  // number of the chunk's first line, for messages
  bool more = true;
  while (more) {
    // One chunk: bounded in lines and in bytes, so memory stays bounded however long the input.
    lines.clear();
    std::size_t bytes = 0;
    std::string line;
    while (lines.size() < options.chunk_lines && bytes < options.chunk_bytes) {
      if (!reader.Next(line)) {
        more = false;
        break;
      }
      bytes += line.size();
      lines.push_back(std::move(line));
    }
    if (reader.Failed()) {
      std::fprintf(stderr, "enkripsi: error reading the input\n");
      return 1;
    }
    if (lines.empty()) break;

    results.assign(lines.size(), std::string());
    failed.assign(lines.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < lines.size();) {
        failed[i] = fn(lines[i], results[i]) ? 0 : 1;
      }
    };
    const unsigned helpers =
        static_cast<unsigned>(std::min<std::size_t>(options.jobs, lines.size())) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();

    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (failed[i]) {
        std::fflush(out);
        std::fprintf(stderr, "enkripsi: line %" PRIu64 ": %s\n", first_line + i,
                     results[i].c_str());
        return 1;
      }
      std::fwrite(results[i].data(), 1, results[i].size(), out);
      std::fputc('\n', out);
    }
    first_line += lines.size();
    bar.Show(reader.BytesRead());
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "enkripsi: error writing the output\n");
    return 1;
  }
  return 0;
}

}  // namespace enkripsi::tool
