// SPDX-License-Identifier: BSD-2-Clause
// The tool's batch machinery with a worker of the test's own: lines cut at every chunk and piece
// border, lines longer than a chunk among them, give the same output, in order, as lines taken one
// by one; a failure stops the output at its line and names the line; a write error stops the run.
// Then the tool's text workers through the same machinery.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crypto/text_cipher.h"
#include "tool/line_worker.h"
#include "tool/messages.h"
#include "tool/pipeline.h"
#include "tool/text_run.h"
#include "tool/text_workers.h"

namespace enk::tool {
namespace {

char Shifted(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>('a' + (c - 'a' + 1) % 26) : c;
}

// Output: each letter moved one on ('z' to 'a'), then ':' and the line's length; fails on a
// line holding '!'. Streams, so a line may come in parts. Notes when two threads use one worker
// at the same time.
class ShiftLines final : public LineWorker {
 public:
  std::size_t Lines(std::span<const std::string_view> lines, std::string& out,
                    std::string& error) override {
    Enter();
    std::size_t done = 0;
    for (const std::string_view line : lines) {
      if (!Shift(line, out, error)) break;
      out += ':' + std::to_string(line.size()) + '\n';
      ++done;
    }
    busy_ = false;
    return done;
  }
  bool Part(std::string_view part, bool last, std::string& out, std::string& error) override {
    Enter();
    const bool ok = Shift(part, out, error);
    length_ += part.size();
    if (ok && last) out += ':' + std::to_string(length_);
    if (last || !ok) length_ = 0;
    busy_ = false;
    return ok;
  }
  static inline std::atomic<bool> shared_{false};

 private:
  void Enter() {
    if (busy_.exchange(true)) shared_ = true;
    std::this_thread::yield();  // widens the window in which a second user would be seen
  }
  static bool Shift(std::string_view text, std::string& out, std::string& error) {
    if (text.find('!') != std::string_view::npos) {
      error = "no exclamations";
      return false;
    }
    for (const char c : text) out += Shifted(c);
    return true;
  }
  std::atomic<bool> busy_{false};
  std::size_t length_ = 0;
};

std::string Expected(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    for (const char c : line) out += Shifted(c);
    out += ':' + std::to_string(line.size()) + '\n';
  }
  return out;
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs run over input in a temporary file, output into another, its answer reported as the tool
// reports a command's and stderr captured.
Outcome RunWith(const std::string& input,
                const std::function<Status(std::FILE*, std::FILE*)>& run) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  testing::internal::CaptureStderr();
  const int status = Report(run(in, out));
  Outcome r{status, {}, testing::internal::GetCapturedStderr()};
  std::rewind(out);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) r.out.append(buffer, n);
  std::fclose(in);
  std::fclose(out);
  return r;
}

Outcome RunOn(
    const std::string& input, const BatchOptions& options,
    const WorkerFactory& make_worker = [] { return std::make_unique<ShiftLines>(); }) {
  return RunWith(input, [&](std::FILE* in, std::FILE* out) {
    return RunBatch(in, out, make_worker, options);
  });
}

// Lines of 0 to 300 bytes (some far longer than a chunk), LF or CRLF, the last without its end.
void MakeInput(std::mt19937& rng, int count, std::string& input, std::vector<std::string>& lines) {
  for (int i = 0; i < count; ++i) {
    std::string line(rng() % 4 == 0 ? rng() % 300 : rng() % 12, '\0');
    for (auto& c : line) c = static_cast<char>('a' + rng() % 26);
    if (i + 1 == count && line.empty()) line = "z";  // an empty last line without LF is none
    lines.push_back(line);
    input += line + (i + 1 == count ? "" : rng() % 3 == 0 ? "\r\n" : "\n");
  }
}

struct Sizes {
  std::size_t chunk, piece;
} const kSizes[] = {{64, 16}, {1000, 7}, {4096, 1 << 20}, {std::size_t{1} << 20, 1024}};

TEST(RunBatch, GivesEveryLineInOrderAcrossChunksPiecesAndThreads) {
  std::mt19937 rng(11);
  std::string input;
  std::vector<std::string> lines;
  MakeInput(rng, 3000, input, lines);
  const std::string want = Expected(lines);
  for (const Sizes& sizes : kSizes) {
    for (unsigned jobs : {1u, 3u, 8u, 64u}) {
      SCOPED_TRACE("chunk " + std::to_string(sizes.chunk) + ", piece " +
                   std::to_string(sizes.piece) + ", jobs " + std::to_string(jobs));
      BatchOptions options;
      options.jobs = jobs;
      options.chunk_bytes = sizes.chunk;
      options.piece_bytes = sizes.piece;
      ShiftLines::shared_ = false;
      const Outcome r = RunOn(input, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == want);
      EXPECT_FALSE(ShiftLines::shared_) << "a worker was used by two threads";
    }
  }
}

TEST(RunBatch, EdgesOfTheInput) {
  const std::string a62(62, 'a'), a63(63, 'a'), a64(64, 'a'), c200(200, 'c'), d127(127, 'd'),
      e999(999, 'e'), e1000(1000, 'e');
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } const cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"ab", {"ab"}},
      {"a\rb\n", {"a\rb"}},  // a CR inside a line is the line's
      // Only LF or CRLF ends a line: a CR at the very end of the input is the last line's.
      {"ab\r", {"ab\r"}},
      {"\r", {"\r"}},
      {"\r\r", {"\r\r"}},
      {"a\r\n", {"a"}},
      {"a\nb\r", {"a", "b\r"}},
      {"a\r\n\r", {"a", "\r"}},
      {"ab\n\ncd\r\n", {"ab", "", "cd"}},
      // Lines as long as a chunk and longer, their line ends on and beside the chunk borders.
      {a64 + "\r\nb", {a64, "b"}},
      {a63 + "\r\n", {a63}},
      {a63 + "\rb\n", {a63 + "\rb"}},
      {a63 + "\r\r\n", {a63 + "\r"}},
      {c200, {c200}},
      {c200 + "\r", {c200 + "\r"}},
      // The CR that a chunk holds back in case an LF follows in the next, at the input's end.
      {a63 + "\r", {a63 + "\r"}},
      {a64 + "\r", {a64 + "\r"}},
      {d127 + "\r", {d127 + "\r"}},
      {"x\n" + a62 + "\r", {"x", a62 + "\r"}},
      {"x\n" + a63 + "\r", {"x", a63 + "\r"}},
      {e999 + "\r", {e999 + "\r"}},
      {e1000 + "\r", {e1000 + "\r"}},
      {"x\n" + e999 + "\r\n" + e1000 + "\r", {"x", e999, e1000 + "\r"}},
      {"x\n" + d127 + "\r\r\n" + c200 + "\n\n", {"x", d127 + "\r", c200, ""}},
  };
  for (const auto& c : cases) {
    for (const Sizes& sizes : kSizes) {
      BatchOptions options;
      options.jobs = 2;
      options.chunk_bytes = sizes.chunk;
      options.piece_bytes = sizes.piece;
      const Outcome r = RunOn(c.input, options);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, Expected(c.lines))
          << "input " << testing::PrintToString(c.input) << ", chunk " << sizes.chunk;
    }
  }
}

// An empty input (a script's empty file, a closed pipe) is done before any worker is keyed or
// any thread started; one byte is a line as ever, read again after the look for it.
TEST(RunBatch, AnEmptyInputKeysNoWorker) {
  for (unsigned jobs : {1u, 15u}) {
    for (const char* input : {"", "x"}) {
      int made = 0;
      BatchOptions options;
      options.jobs = jobs;
      const Outcome r = RunOn(input, options, [&made] {
        ++made;
        return std::make_unique<ShiftLines>();
      });
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out,
                Expected(*input ? std::vector<std::string>{"x"} : std::vector<std::string>{}));
      EXPECT_EQ(made == 0, *input == '\0')
          << "jobs " << jobs << ", input '" << input << "': " << made << " workers";
    }
  }
}

TEST(RunBatch, AFailedLineStopsTheOutputBeforeItAndIsNamed) {
  std::mt19937 rng(5);
  std::string input;
  std::vector<std::string> lines;
  MakeInput(rng, 2000, input, lines);
  for (const std::size_t bad : {std::size_t{0}, std::size_t{777}, std::size_t{1999}}) {
    std::string with_bad;
    std::vector<std::string> before(lines.begin(), lines.begin() + static_cast<long>(bad));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // A second bad line later on must not be the one reported.
      with_bad += (i == bad || i == bad + 5 ? lines[i] + "!" : lines[i]) + "\n";
    }
    for (const Sizes& sizes : kSizes) {
      for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE("bad line " + std::to_string(bad + 1) + ", chunk " +
                     std::to_string(sizes.chunk) + ", jobs " + std::to_string(jobs));
        BatchOptions options;
        options.jobs = jobs;
        options.chunk_bytes = sizes.chunk;
        options.piece_bytes = sizes.piece;
        const Outcome r = RunOn(with_bad, options);
        EXPECT_EQ(r.status, 1);
        // A line longer than a chunk streams: the output of its parts before the fault is out.
        const std::string want = Expected(before);
        EXPECT_TRUE(r.out.compare(0, want.size(), want) == 0);
        EXPECT_EQ(r.out.find('\n', want.size()), std::string::npos);
        if (lines[bad].size() + 2 < sizes.chunk) {
          EXPECT_EQ(r.out.size(), want.size());
        }
        EXPECT_EQ(r.err, "enkripsi: line " + std::to_string(bad + 1) + ": no exclamations\n");
      }
    }
  }
}

// A worker that throws instead of returning the count: the line is still found and named.
TEST(RunBatch, AWorkerThatThrowsStillNamesTheLine) {
  class Throwing final : public LineWorker {
   public:
    std::size_t Lines(std::span<const std::string_view> lines, std::string& out,
                      std::string& error) override {
      for (const std::string_view line : lines) {
        if (line == "bad") throw std::runtime_error("thrown");
      }
      return inner_.Lines(lines, out, error);
    }
    bool Part(std::string_view part, bool last, std::string& out, std::string& error) override {
      return inner_.Part(part, last, out, error);
    }

   private:
    ShiftLines inner_;
  };
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fputs("a\nb\nbad\nc\n", in);
  std::rewind(in);
  testing::internal::CaptureStderr();
  BatchOptions options;
  options.jobs = 3;
  EXPECT_EQ(Report(RunBatch(
                in, out, [] { return std::make_unique<Throwing>(); }, options)),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "enkripsi: line 3: thrown\n");
  std::rewind(out);
  char buffer[64] = {};
  EXPECT_STREQ(std::fgets(buffer, sizeof buffer, out), "b:1\n");
  std::fclose(in);
  std::fclose(out);
}

// The message a write error gives: the output file as the user named it, or standard output.
struct OutputNaming {
  const char* output_name;
  std::string message;
} const kOutputNamings[] = {
    {"", "enkripsi: error writing standard output: " + std::string(std::strerror(ENOSPC)) + "\n"},
    {"out.b64", "enkripsi: cannot write out.b64: " + std::string(std::strerror(ENOSPC)) + "\n"},
};

// Output that cannot be written ends the run at once: the reader stops too, so an input of any
// size is not worked through to its end first.
TEST(RunBatch, AWriteErrorStopsTheRunAtOnce) {
  for (const OutputNaming& naming : kOutputNamings) {
    SCOPED_TRACE(naming.output_name);
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    std::FILE* in = std::tmpfile();
    const std::string line = "0123456789abcdef\n";
    for (int i = 0; i < 200000; ++i) std::fwrite(line.data(), 1, line.size(), in);  // 3.4 MB
    std::rewind(in);
    BatchOptions options;
    options.jobs = 2;
    options.chunk_bytes = 64 << 10;
    options.output_name = naming.output_name;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Report(RunBatch(
                  in, full, [] { return std::make_unique<ShiftLines>(); }, options)),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), naming.message);
    // A few chunks in flight at most were read.
    EXPECT_LE(std::ftell(in), static_cast<long>((options.chunks + 2) * options.chunk_bytes));
    std::fclose(in);
    std::fclose(full);
  }
}

// A whole text that cannot be written, in its first piece or at the end, where only the flush
// finds it.
TEST(RunText, AWriteErrorNamesTheOutput) {
  for (const OutputNaming& naming : kOutputNamings) {
    for (const std::size_t size : {std::size_t{10}, std::size_t{300000}}) {
      SCOPED_TRACE(std::string(naming.output_name) + ", " + std::to_string(size) + " bytes");
      std::FILE* full = std::fopen("/dev/full", "w");
      if (!full) GTEST_SKIP() << "no /dev/full here";
      std::FILE* in = std::tmpfile();
      const std::string text(size, 'a');
      std::fwrite(text.data(), 1, text.size(), in);
      std::rewind(in);
      TextOptions options;
      options.name = "data.txt";
      options.output_name = naming.output_name;
      ShiftLines worker;
      testing::internal::CaptureStderr();
      EXPECT_EQ(Report(RunText(in, full, worker, options)), 1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), naming.message);
      std::fclose(in);
      std::fclose(full);
    }
  }
}

Outcome TextOn(const std::string& input, const TextOptions& options) {
  ShiftLines worker;
  return RunWith(input,
                 [&](std::FILE* in, std::FILE* out) { return RunText(in, out, worker, options); });
}

TEST(RunText, OneTextInPiecesOfEverySize) {
  const std::string long_line(1000, 'q');
  const std::string kNotOneLine = "enkripsi: the input is not one line\n";
  const std::string kFault = "enkripsi: data.txt: no exclamations\n";
  struct Case {
    TextInput input;
    std::string in;
    std::string text;  // what the worker must see, or
    std::string err;   // the failure reported
  } const cases[] = {
      {TextInput::kWhole, "", "", ""},
      {TextInput::kWhole, "ab\r\ncd\n", "ab\r\ncd\n", ""},
      {TextInput::kWithoutLineBreaks, "", "", ""},
      {TextInput::kWithoutLineBreaks, "ab\n", "ab", ""},
      {TextInput::kWithoutLineBreaks, "ab\r\n", "ab", ""},
      {TextInput::kWithoutLineBreaks, "a\nb\r\nc\n\n", "abc", ""},
      {TextInput::kWithoutLineBreaks, long_line + "\r\n" + long_line, long_line + long_line, ""},
      {TextInput::kOneLine, "ab", "ab", ""},
      {TextInput::kOneLine, "ab\r\n", "ab", ""},
      // A CR with no LF after it is the line's, also where a read ends after it.
      {TextInput::kOneLine, "ab\r", "ab\r", ""},
      {TextInput::kOneLine, "\r", "\r", ""},
      {TextInput::kOneLine, "ab\r\r", "ab\r\r", ""},
      {TextInput::kOneLine, "ab\r\r\n", "ab\r", ""},
      {TextInput::kOneLine, long_line + "\r", long_line + "\r", ""},
      {TextInput::kOneLine, "\n", "", ""},
      {TextInput::kOneLine, "a\rb\n", "a\rb", ""},
      {TextInput::kOneLine, long_line + "\n", long_line, ""},
      {TextInput::kOneLine, "", "", kNotOneLine},
      {TextInput::kOneLine, "ab\ncd", "", kNotOneLine},
      {TextInput::kOneLine, "ab\n\n", "", kNotOneLine},
      {TextInput::kOneLine, long_line + "\n" + long_line, "", kNotOneLine},
      {TextInput::kWhole, "ab!", "", kFault},
      {TextInput::kOneLine, long_line + "!", "", kFault},
  };
  for (const auto& c : cases) {
    for (const std::size_t read :
         {std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
      for (const bool line_end : {true, false}) {
        SCOPED_TRACE(testing::PrintToString(c.in) + ", read " + std::to_string(read));
        TextOptions options;
        options.input = c.input;
        options.read_bytes = read;
        options.line_end = line_end;
        options.name = "data.txt";
        const Outcome r = TextOn(c.in, options);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.err, c.err);
        if (c.err.empty()) {
          std::string want = Expected({c.text});
          if (!line_end) want.pop_back();
          EXPECT_EQ(r.out, want);
        }
      }
    }
  }
}

// The tool's own workers through the pipeline: every line as the text cipher makes it alone,
// lines longer than a chunk included, and back.
TEST(TextWorkers, LinesThroughThePipelineEqualTheTextCipher) {
  std::mt19937 rng(17);
  std::string input;
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) {
    std::string line(rng() % 10 == 0 ? rng() % 3000 : rng() % 40, '\0');
    for (auto& c : line) {
      c = static_cast<char>(rng());
      if (c == '\n') c = 'n';
    }
    if (!line.empty() && line.back() == '\r') line.back() = 'r';  // the CR of a CRLF otherwise
    lines.push_back(line);
    input += line + (rng() % 3 == 0 ? "\r\n" : "\n");
  }
  TextCipher cipher("example");
  std::string want;
  for (const auto& line : lines) want += cipher.Encrypt(line) + '\n';
  for (const Sizes& sizes : {Sizes{1000, 100}, Sizes{std::size_t{1} << 20, 1024}}) {
    for (unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE("chunk " + std::to_string(sizes.chunk) + ", jobs " + std::to_string(jobs));
      BatchOptions options;
      options.jobs = jobs;
      options.chunk_bytes = sizes.chunk;
      options.piece_bytes = sizes.piece;
      const Outcome enc = RunOn(input, options, [] { return MakeTextWorker("example", true); });
      EXPECT_EQ(enc.status, 0) << enc.err;
      EXPECT_TRUE(enc.out == want);
      const Outcome dec = RunOn(want, options, [] { return MakeTextWorker("example", false); });
      EXPECT_EQ(dec.status, 0) << dec.err;
      std::string back;
      for (const auto& line : lines) back += line + '\n';
      EXPECT_TRUE(dec.out == back);

      // A fault in a short line, and in one longer than a chunk, named by its line.
      std::size_t long_line = 1200;
      while (lines[long_line].size() < 1500) ++long_line;
      for (const std::size_t bad : {std::size_t{10}, long_line}) {
        std::string broken;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          std::string b64 = cipher.Encrypt(lines[i]);
          if (i == bad) b64.insert(b64.size() / 2, "*");
          broken += b64 + '\n';
        }
        const Outcome r = RunOn(broken, options, [] { return MakeTextWorker("example", false); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "enkripsi: line " + std::to_string(bad + 1) + ": not a Base64 text\n");
      }
    }
  }
}

}  // namespace
}  // namespace enk::tool
