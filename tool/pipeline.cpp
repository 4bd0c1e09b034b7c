// SPDX-License-Identifier: BSD-2-Clause
#include "tool/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tool/messages.h"
#include "tool/output_stream.h"
#include "tool/progress_bar.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace enk::tool {
namespace {

// Where the first line that starts at or after offset begins (the chunk's end if none does).
std::size_t LineStartFrom(std::string_view chunk, std::size_t offset) {
  if (offset == 0) return 0;
  if (offset >= chunk.size()) return chunk.size();
  const void* lf = std::memchr(chunk.data() + offset - 1, '\n', chunk.size() - offset + 1);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk.data()) + 1
            : chunk.size();
}

// One piece of a chunk: whole lines for a worker of the pool, or a part of a line longer than a
// chunk, which the writer streams itself in input order.
struct Piece {
  std::string_view text;
  bool part = false;
  bool last = false;  // of a part: it ends its line
  // Output, written by one worker; the writer reads it once done is set under the lock.
  std::string out;
  std::size_t lines = 0;
  bool failed = false;
  std::string error;
  bool done = false;
};

// Every line of piece.text (whole lines; only the input's last one may lack its LF) through
// worker, up to the first that fails.
void RunPiece(LineWorker& worker, Piece& piece, std::vector<std::string_view>& lines) {
  lines.clear();
  const std::string_view text = piece.text;
  for (std::size_t pos = 0; pos < text.size();) {
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const std::string_view line = text.substr(pos, end - pos);
    lines.push_back(lf ? WithoutCR(line) : line);
    pos = end + 1;
  }
  piece.out.clear();
  piece.lines = LinesOf(worker, lines, piece.out, piece.error);
  piece.failed = piece.lines < lines.size();
}

struct FreeBytes {
  void operator()(char* p) const noexcept { std::free(p); }
};
using InputBuffer = std::unique_ptr<char[], FreeBytes>;

// A chunk's input buffer: never zeroed, since the reader fills what it uses. On Linux it is
// asked for in huge pages: a fresh 2 MiB buffer then costs one page fault, not one per 4 KiB
// page, and while the buffers are new those faults are the reader's largest cost after the copy
// itself. Without huge pages it is memory like any other.
InputBuffer NewInputBuffer(std::size_t bytes) {
#if defined(__linux__)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (void* p = std::aligned_alloc(kHugePage, rounded)) {
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint; its failure leaves ordinary pages
    return InputBuffer(static_cast<char*>(p));
  }
#endif
  void* p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return InputBuffer(static_cast<char*>(p));
}

// Input bytes and the pieces they are cut into.
struct Chunk {
  InputBuffer in;        // chunk_bytes_ of them, made on first use
  std::size_t size = 0;  // bytes of in that belong to this chunk
  std::vector<Piece> pieces;
  std::size_t count = 0;  // pieces in use
};

class Pipeline {
 public:
  Pipeline(std::FILE* in, std::FILE* out, const BatchOptions& options,
           std::vector<std::unique_ptr<LineWorker>> workers, std::unique_ptr<LineWorker> streamer)
      : in_(in),
        out_(out, options.output_name),
        options_(options),
        chunk_bytes_(std::max<std::size_t>(options.chunk_bytes, 2)),
        piece_bytes_(std::max<std::size_t>(options.piece_bytes, 1)),
        workers_(std::move(workers)),
        streamer_(std::move(streamer)),
        chunks_(std::max<std::size_t>(options.chunks, 2)) {
    for (Chunk& c : chunks_) free_.push_back(&c);
  }

  Status Run() {
    std::vector<std::thread> threads;
    Status status;
    try {
      threads.reserve(workers_.size() + 1);
      // The reader first, so that the first chunk is read while the pool's threads are made.
      threads.emplace_back([this] { Read(); });
      for (auto& worker : workers_) threads.emplace_back([this, &worker] { Work(*worker); });
    } catch (const std::exception& e) {  // no more threads to be had
      status =
          Status(StatusCode::kFailed, std::string("cannot start the worker threads: ") + e.what());
      std::lock_guard lock(mutex_);
      input_done_ = true;  // in case the reader is not running
    }
    try {
      if (status.ok()) status = Write();
    } catch (const std::exception& e) {  // out of memory on the writer's side
      status = StatusOf(e);
    }
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    free_cv_.notify_all();
    work_cv_.notify_all();
    for (auto& t : threads) t.join();
    return status;
  }

 private:
  // The reader: fills free chunks with input, cuts them into pieces and hands them on.
  void Read() {
    std::string carry;     // the start of a line that the last chunk did not end
    bool in_line = false;  // the next chunk continues a line longer than a chunk
    for (bool end = false; !end;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock lock(mutex_);
        free_cv_.wait(lock, [this] { return !free_.empty() || stop_; });
        if (stop_) break;
        chunk = free_.front();
        free_.pop_front();
      }
      try {
        if (!chunk->in) chunk->in = NewInputBuffer(chunk_bytes_);
        std::memcpy(chunk->in.get(), carry.data(), carry.size());
        std::size_t held = carry.size();
        carry.clear();
        held += std::fread(chunk->in.get() + held, 1, chunk_bytes_ - held, in_);
        end = held < chunk_bytes_;
        if (end && std::ferror(in_)) throw ReadError(SystemReason(errno));
        const std::string_view data(chunk->in.get(), held);
        bool open = false;  // the chunk ends inside a line
        chunk->size = held;
        if (!end) {
          const std::size_t last_lf = data.rfind('\n');
          if (last_lf != std::string_view::npos) {
            chunk->size = last_lf + 1;
          } else {
            // One line fills the chunk: this part goes on its way; a CR at its end may belong
            // to a CRLF, so it waits for the next chunk.
            open = true;
            if (data.back() == '\r') --chunk->size;
          }
          carry.assign(data.substr(chunk->size));
        }
        Cut(*chunk, in_line, open);
        in_line = open;
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        read_error_ = e.what();
        free_.push_back(chunk);
        break;
      }
      {
        std::lock_guard lock(mutex_);
        ready_.push_back(chunk);
        for (std::size_t i = 0; i < chunk->count; ++i) {
          if (!chunk->pieces[i].part) tasks_.push_back(&chunk->pieces[i]);
        }
      }
      work_cv_.notify_all();
      ready_cv_.notify_all();
    }
    {
      std::lock_guard lock(mutex_);
      input_done_ = true;
    }
    ready_cv_.notify_all();
    work_cv_.notify_all();
  }

  struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  Piece& NextPiece(Chunk& chunk) {
    if (chunk.pieces.size() <= chunk.count) chunk.pieces.resize(chunk.count + 1);
    Piece& p = chunk.pieces[chunk.count++];
    p.part = p.last = p.failed = p.done = false;
    p.lines = 0;
    return p;
  }

  // in_line: the chunk begins inside a line that earlier chunks began; open: it ends inside one.
  void Cut(Chunk& chunk, bool in_line, bool open) {
    chunk.count = 0;
    const std::string_view data(chunk.in.get(), chunk.size);
    std::size_t start = 0;
    if (in_line || open) {
      const std::size_t lf = data.find('\n');
      Piece& p = NextPiece(chunk);
      p.part = true;
      p.last = !open;  // the line ends in this chunk, at its first LF or at the end of the input
      p.text = data.substr(0, lf);
      if (lf == std::string_view::npos) return;
      p.text = WithoutCR(p.text);
      start = lf + 1;
    }
    for (std::size_t pos = start; pos < data.size();) {
      const std::size_t end = LineStartFrom(data, pos + piece_bytes_);
      NextPiece(chunk).text = data.substr(pos, end - pos);
      pos = end;
    }
  }

  // A worker of the pool: pieces in the order the reader handed them on. Once the input has
  // ended and no piece is left to take, it ends, so that the threads wind down while the writer
  // writes the last output.
  void Work(LineWorker& worker) {
    std::vector<std::string_view> lines;
    for (;;) {
      Piece* piece = nullptr;
      bool skip = false;
      {
        std::unique_lock lock(mutex_);
        work_cv_.wait(lock, [this] { return !tasks_.empty() || stop_ || input_done_; });
        if (tasks_.empty()) return;
        piece = tasks_.front();
        tasks_.pop_front();
        skip = stop_;  // the writer has given up: nothing more is written
      }
      if (!skip) {
        try {
          RunPiece(worker, *piece, lines);
        } catch (const std::exception& e) {  // out of memory around the worker's own work
          piece->failed = true;
          piece->error = e.what();
        }
      }
      {
        std::lock_guard lock(mutex_);
        piece->done = true;
      }
      ready_cv_.notify_all();
    }
  }

  // The writer, on the calling thread: every chunk's pieces in input order.
  Status Write() {
    ProgressBar bar(options_.progress, options_.total_bytes);
    std::uint64_t line = 1;  // number of the next line, for messages
    std::uint64_t consumed = 0;
    std::string part_out, error;
    for (;;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock lock(mutex_);
        ready_cv_.wait(lock, [this] { return !ready_.empty() || input_done_; });
        if (ready_.empty()) break;
        chunk = ready_.front();
        ready_.pop_front();
      }
      for (std::size_t i = 0; i < chunk->count; ++i) {
        Piece& p = chunk->pieces[i];
        if (p.part) {
          part_out.clear();
          const bool ok = PartOf(*streamer_, p.text, p.last, part_out, error);
          if (ok && p.last) part_out += '\n';
          if (Status written = out_.Write(part_out); !written) return written;
          if (!ok) return LineFailed(line, error);
          line += p.last ? 1 : 0;
          continue;
        }
        {
          std::unique_lock lock(mutex_);
          ready_cv_.wait(lock, [&p] { return p.done; });
        }
        if (Status written = out_.Write(p.out); !written) return written;
        if (p.failed) return LineFailed(line + p.lines, p.error);
        line += p.lines;
      }
      bar.Show(consumed += chunk->size);
      {
        std::lock_guard lock(mutex_);
        free_.push_back(chunk);
      }
      free_cv_.notify_one();
    }
    if (!read_error_.empty()) return {StatusCode::kIo, "error reading the input: " + read_error_};
    return out_.Flush();
  }

  // The lines before the failed one must have reached the output: if they did not, that is the
  // failure to report.
  Status LineFailed(std::uint64_t line, const std::string& error) {
    if (Status flushed = out_.Flush(); !flushed) return flushed;
    return {StatusCode::kInvalid, "line " + std::to_string(line) + ": " + error};
  }

  std::FILE* in_;
  const OutputStream out_;
  const BatchOptions& options_;
  const std::size_t chunk_bytes_, piece_bytes_;
  std::vector<std::unique_ptr<LineWorker>> workers_;
  std::unique_ptr<LineWorker> streamer_;  // the writer's, for parts of long lines

  std::mutex mutex_;
  std::condition_variable free_cv_;   // a chunk is free, or stop
  std::condition_variable work_cv_;   // a task, or stop
  std::condition_variable ready_cv_;  // a chunk handed on, a piece done, or the input's end
  std::vector<Chunk> chunks_;
  std::deque<Chunk*> free_;   // for the reader to fill
  std::deque<Chunk*> ready_;  // for the writer, in input order
  std::deque<Piece*> tasks_;  // for the pool, in input order
  bool input_done_ = false;
  bool stop_ = false;
  std::string read_error_;
};

}  // namespace

Status RunBatch(std::FILE* in, std::FILE* out, const WorkerFactory& make_worker,
                const BatchOptions& options) {
  // An empty input has no line: nothing to key, no thread to start (a script's empty file, a
  // closed pipe) and nothing to write. Its first byte, if any, goes back for the reader; a read
  // error is the reader's to report.
  if (!options.progress) {
    const int first = std::getc(in);
    if (first == EOF && !std::ferror(in)) return OutputStream(out, options.output_name).Flush();
    if (first != EOF) std::ungetc(first, in);
  }
  std::vector<std::unique_ptr<LineWorker>> workers;
  std::unique_ptr<LineWorker> streamer;
  try {
    workers.resize(std::max(options.jobs, 1u));
    for (auto& worker : workers) worker = make_worker();
    streamer = make_worker();
  } catch (const std::exception& e) {  // a worker's key cannot be derived: out of memory
    return StatusOf(e);
  }
  return Pipeline(in, out, options, std::move(workers), std::move(streamer)).Run();
}

}  // namespace enk::tool
