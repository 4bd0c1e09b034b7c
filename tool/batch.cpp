#include "tool/batch.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstring>
#include <exception>
#include <functional>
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

namespace {

// The output of one piece of a chunk: its lines' output, how many lines went well, and why the
// line after them failed, if one did.
struct Piece {
  std::string out;
  std::size_t lines = 0;
  bool failed = false;
  std::string error;
};

// Where the first line that starts at or after offset begins (the chunk's end if none does).
std::size_t LineStartFrom(std::string_view chunk, std::size_t offset) {
  if (offset == 0) return 0;
  if (offset >= chunk.size()) return chunk.size();
  const void* lf = std::memchr(chunk.data() + offset - 1, '\n', chunk.size() - offset + 1);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.data()) + 1
            : chunk.size();
}

// Every line of text (whole lines; only the input's last one may lack its LF) through worker,
// up to the first that fails.
void RunPiece(LineWorker& worker, std::string_view text, Piece& piece) {
  piece.out.clear();
  piece.lines = 0;
  piece.failed = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    std::size_t stop = end;
    if (stop > pos && text[stop - 1] == '\r') --stop;
    const std::size_t mark = piece.out.size();
    bool ok = false;
    try {
      ok = worker.Line(text.substr(pos, stop - pos), piece.out, piece.error);
    } catch (const std::exception& e) {
      piece.error = e.what();
    }
    if (!ok) {
      piece.out.resize(mark);
      piece.failed = true;
      return;
    }
    piece.out += '\n';
    ++piece.lines;
    pos = end + 1;
  }
}

}  // namespace

int RunBatch(std::FILE* in, std::FILE* out, const WorkerFactory& make_worker,
             const BatchOptions& options) {
  ProgressBar bar(options.progress, options.total_bytes);
  const std::size_t chunk_bytes = std::max<std::size_t>(options.chunk_bytes, 1);
  const std::size_t piece_bytes = std::max<std::size_t>(options.piece_bytes, 1);
  const unsigned jobs = std::max(options.jobs, 1u);
  std::vector<std::unique_ptr<LineWorker>> workers;
  std::vector<Piece> pieces;
  std::vector<char> buffer(chunk_bytes);
  std::size_t held = 0;          // bytes in buffer: the rest of the last chunk, then new input
  std::uint64_t first_line = 1;  // number of the chunk's first line, for messages
  std::uint64_t consumed = 0;
  for (bool end_of_input = false; !end_of_input || held > 0;) {
    if (!end_of_input) {
      // A line longer than the buffer is held whole: the buffer grows until its end is in.
      if (held == buffer.size()) buffer.resize(buffer.size() * 2);
      held += std::fread(buffer.data() + held, 1, buffer.size() - held, in);
      end_of_input = held < buffer.size();
      if (std::ferror(in)) {
        std::fprintf(stderr, "enkripsi: error reading the input\n");
        return 1;
      }
    }
    // The chunk is every whole line in the buffer, and at the end of the input the rest too.
    const std::string_view data(buffer.data(), held);
    const std::size_t last_lf = data.rfind('\n');
    const std::size_t size = end_of_input                        ? held
                             : last_lf == std::string_view::npos ? 0
                                                                 : last_lf + 1;
    if (size == 0) continue;
    const std::string_view chunk = data.substr(0, size);

    const std::size_t count = (size + piece_bytes - 1) / piece_bytes;
    if (pieces.size() < count) pieces.resize(count);
    const std::size_t threads_wanted = std::min<std::size_t>(jobs, count);
    try {
      while (workers.size() < threads_wanted) workers.push_back(make_worker());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "enkripsi: %s\n", e.what());
      return 1;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> first_failed{count};  // pieces after a failed one are not needed
    auto work = [&](LineWorker& worker) {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) {
        if (i > first_failed.load(std::memory_order_relaxed)) break;
        const std::size_t begin = LineStartFrom(chunk, i * piece_bytes);
        const std::size_t end = LineStartFrom(chunk, (i + 1) * piece_bytes);
        RunPiece(worker, chunk.substr(begin, end - begin), pieces[i]);
        if (pieces[i].failed) {
          std::size_t seen = first_failed.load();
          while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
          }
        }
      }
    };
    std::vector<std::thread> threads;
    threads.reserve(threads_wanted - 1);
    for (std::size_t t = 1; t < threads_wanted; ++t) {
      threads.emplace_back(work, std::ref(*workers[t]));
    }
    work(*workers[0]);
    for (auto& t : threads) t.join();

    for (std::size_t i = 0; i < count; ++i) {
      const Piece& piece = pieces[i];
      std::fwrite(piece.out.data(), 1, piece.out.size(), out);
      if (piece.failed) {
        std::fflush(out);
        std::fprintf(stderr, "enkripsi: line %" PRIu64 ": %s\n", first_line + piece.lines,
                     piece.error.c_str());
        return 1;
      }
      first_line += piece.lines;
    }
    // The unfinished line moves to the front; a buffer grown for a long line shrinks back.
    std::memmove(buffer.data(), buffer.data() + size, held - size);
    held -= size;
    if (buffer.size() > chunk_bytes && held < chunk_bytes) {
      buffer.resize(chunk_bytes);
      buffer.shrink_to_fit();
    }
    bar.Show(consumed += size);
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(stderr, "enkripsi: error writing the output\n");
    return 1;
  }
  return 0;
}

}  // namespace enkripsi::tool
