#include "tool/batch.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace enk::tool {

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

int Report(const std::string& message) {
  std::fprintf(stderr, "enkripsi: %s\n", message.c_str());
  return 1;
}

std::string Reason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// Writes every byte of data; false on a write error, with errno saying why.
bool WriteAll(std::FILE* out, std::string_view data) {
  return data.empty() || std::fwrite(data.data(), 1, data.size(), out) == data.size();
}

int WriteFailed() { return Report("error writing the output: " + Reason(errno)); }

// The lines through the worker; when it throws, again one at a time to find the line.
std::size_t RunLines(LineWorker& worker, std::span<const std::string_view> lines, std::string& out,
                     std::string& error) {
  const std::size_t mark = out.size();
  try {
    return worker.Lines(lines, out, error);
  } catch (const std::exception&) {
    out.resize(mark);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = out.size();
    try {
      if (worker.Lines(lines.subspan(i, 1), out, error) == 1) continue;
    } catch (const std::exception& e) {
      error = e.what();
    }
    out.resize(at);
    return i;
  }
  return lines.size();
}

bool RunPart(LineWorker& worker, std::string_view part, bool last, std::string& out,
             std::string& error) {
  try {
    return worker.Part(part, last, out, error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// A line's end: LF, with a CR before it removed. Only a line that has its LF loses a CR: a CR
// at the very end of the input, with no LF after it, is a byte of the last line.
std::string_view WithoutCR(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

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
  piece.lines = RunLines(worker, lines, piece.out, piece.error);
  piece.failed = piece.lines < lines.size();
}

struct FreeBytes {
  void operator()(char* p) const noexcept { std::free(p); }
};
using InputBuffer = std::unique_ptr<char[], FreeBytes>;

// A chunk's input buffer: never zeroed, since the reader fills what it uses. On Linux it is
// asked for in huge pages, where a fresh 2 MiB buffer costs one page fault instead of 512, the
// reader's largest cost after the copy itself while the buffers are new; without them it is
// memory like any other.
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
        out_(out),
        options_(options),
        chunk_bytes_(std::max<std::size_t>(options.chunk_bytes, 2)),
        piece_bytes_(std::max<std::size_t>(options.piece_bytes, 1)),
        workers_(std::move(workers)),
        streamer_(std::move(streamer)),
        chunks_(std::max<std::size_t>(options.chunks, 2)) {
    for (Chunk& c : chunks_) free_.push_back(&c);
  }

  int Run() {
    std::vector<std::thread> threads;
    int status = 0;
    try {
      threads.reserve(workers_.size() + 1);
      // The reader first, so that the first chunk is read while the pool's threads are made.
      threads.emplace_back([this] { Read(); });
      for (auto& worker : workers_) threads.emplace_back([this, &worker] { Work(*worker); });
    } catch (const std::exception& e) {  // no more threads to be had
      status = Report(std::string("cannot start the worker threads: ") + e.what());
      std::lock_guard lock(mutex_);
      input_done_ = true;  // in case the reader is not running
    }
    try {
      if (status == 0) status = Write();
    } catch (const std::exception& e) {  // out of memory on the writer's side
      status = Report(e.what());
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
        if (end && std::ferror(in_)) throw ReadError(Reason(errno));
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
  int Write() {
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
          const bool ok = RunPart(*streamer_, p.text, p.last, part_out, error);
          if (ok && p.last) part_out += '\n';
          if (!WriteAll(out_, part_out)) return WriteFailed();
          if (!ok) return LineFailed(line, error);
          line += p.last ? 1 : 0;
          continue;
        }
        {
          std::unique_lock lock(mutex_);
          ready_cv_.wait(lock, [&p] { return p.done; });
        }
        if (!WriteAll(out_, p.out)) return WriteFailed();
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
    if (!read_error_.empty()) return Report("error reading the input: " + read_error_);
    if (std::fflush(out_) != 0 || std::ferror(out_)) return WriteFailed();
    return 0;
  }

  int LineFailed(std::uint64_t line, const std::string& error) {
    if (std::fflush(out_) != 0) return WriteFailed();
    return Report("line " + std::to_string(line) + ": " + error);
  }

  std::FILE* in_;
  std::FILE* out_;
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

int RunBatch(std::FILE* in, std::FILE* out, const WorkerFactory& make_worker,
             const BatchOptions& options) {
  std::vector<std::unique_ptr<LineWorker>> workers;
  std::unique_ptr<LineWorker> streamer;
  try {
    workers.resize(std::max(options.jobs, 1u));
    for (auto& worker : workers) worker = make_worker();
    streamer = make_worker();
  } catch (const std::exception& e) {
    return Report(e.what());
  }
  return Pipeline(in, out, options, std::move(workers), std::move(streamer)).Run();
}

int RunText(std::FILE* in, std::FILE* out, LineWorker& worker, const TextOptions& options) {
  const std::string name = options.name.empty() ? "the input" : options.name;
  ProgressBar bar(options.progress, options.total_bytes);
  std::vector<char> buffer(std::max<std::size_t>(options.read_bytes, 2));
  std::string held, result, error;  // held: input not yet passed on
  std::uint64_t done = 0;
  bool any = false;
  for (bool end = false, last = false; !last;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    end = n < buffer.size();
    if (end && std::ferror(in)) return Report("error reading " + name + ": " + Reason(errno));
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
          if (lf + 1 < part.size()) return Report(options.not_one_line);  // a second line
          part = WithoutCR(part.substr(0, lf));
          last = true;
        } else if (end && !any) {
          return Report(options.not_one_line);  // no line at all
        } else if (!last && !part.empty() && part.back() == '\r') {
          keep = 1;  // the CR of a CRLF, unless the input ends after it
        }
        break;
    }
    part.remove_suffix(keep);
    result.clear();
    if (!RunPart(worker, part, last, result, error)) return Report(name + ": " + error);
    if (last && options.line_end) result += '\n';
    if (!WriteAll(out, result)) return WriteFailed();
    held.erase(0, held.size() - keep);
    if (last && options.input == TextInput::kOneLine && !end) {
      // Only the end of the input may follow the line.
      if (std::fread(buffer.data(), 1, 1, in) != 0) return Report(options.not_one_line);
      if (std::ferror(in)) return Report("error reading " + name + ": " + Reason(errno));
    }
  }
  if (std::fflush(out) != 0 || std::ferror(out)) return WriteFailed();
  return 0;
}

// ---- The tool's workers ----

namespace {

class TextLines final : public LineWorker {
 public:
  TextLines(std::string_view key_text, bool encrypt)
      : cipher_(key_text),
        encrypt_(encrypt),
        encryption_(cipher_.Cipher()),
        decryption_(cipher_.Cipher()) {}

  std::size_t Lines(std::span<const std::string_view> lines, std::string& out,
                    std::string& error) override {
    // Every line's output in place, LF after each, the lot made in one batch.
    const std::size_t at = out.size();
    std::size_t total = 0;
    for (const std::string_view line : lines) total += OutputSize(line) + 1;
    out.resize(at + total);
    outs_.clear();
    char* p = out.data() + at;
    for (const std::string_view line : lines) {
      outs_.push_back(p);
      p += OutputSize(line);
      *p++ = '\n';
    }
    if (encrypt_) {
      cipher_.EncryptMany(lines, outs_);
      return lines.size();
    }
    try {
      cipher_.DecryptMany(lines, outs_);
      return lines.size();
    } catch (const NotBase64Error& e) {
      // Nothing was written: the lines before the faulty one again, alone.
      const std::size_t good = e.Index();
      out.resize(static_cast<std::size_t>(outs_[good] - out.data()));
      cipher_.DecryptMany(lines.first(good), std::span<char* const>(outs_).first(good));
      error = e.what();
      return good;
    }
  }

  bool Part(std::string_view part, bool last, std::string& out, std::string& error) override {
    if (!in_text_) {
      cipher_.Restart();
      encryption_.Restart();
      decryption_.Restart();
      in_text_ = true;
    }
    in_text_ = !last;
    const std::size_t at = out.size();
    try {
      if (encrypt_) {
        out.resize(at + TextEncryption::MaxOutput(part.size()) + 4);
        std::size_t n = encryption_.Update(part, out.data() + at);
        if (last) n += encryption_.Final(out.data() + at + n);
        out.resize(at + n);
      } else {
        out.resize(at + TextDecryption::MaxOutput(part.size()));
        out.resize(at + decryption_.Update(part, out.data() + at));
        if (last) decryption_.Final();
      }
    } catch (const NotBase64Error& e) {
      out.resize(at);
      in_text_ = false;
      error = e.what();
      return false;
    }
    return true;
  }

 private:
  std::size_t OutputSize(std::string_view line) const noexcept {
    return encrypt_ ? Base64EncodedSize(line.size()) : Base64DecodedSize(line);
  }

  TextCipher cipher_;
  bool encrypt_;
  TextEncryption encryption_;
  TextDecryption decryption_;
  bool in_text_ = false;
  std::vector<char*> outs_;
};

}  // namespace

std::unique_ptr<LineWorker> MakeTextWorker(std::string_view key_text, bool encrypt) {
  return std::make_unique<TextLines>(key_text, encrypt);
}

}  // namespace enk::tool
