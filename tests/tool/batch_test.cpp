// The tool's batch machinery with a worker of the test's own: lines cut at every chunk and piece
// border give the same output, in order, as lines taken one by one; a failure stops the output
// before its line and names the line.
#include "tool/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace enkripsi::tool {
namespace {

// Output: the line reversed and its length; fails on a line holding '!'. Notes when two
// threads use one worker at the same time.
class ReverseLines final : public LineWorker {
 public:
  bool Line(std::string_view line, std::string& out, std::string& error) override {
    if (busy_.exchange(true)) shared_ = true;
    std::this_thread::yield();  // widens the window in which a second user would be seen
    const bool ok = line.find('!') == std::string_view::npos;
    if (ok) {
      out.append(line.rbegin(), line.rend());
      out += ':' + std::to_string(line.size());
    } else {
      error = "no exclamations";
    }
    busy_ = false;
    return ok;
  }
  static inline std::atomic<bool> shared_{false};

 private:
  std::atomic<bool> busy_{false};
};

std::string Expected(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out.append(line.rbegin(), line.rend());
    out += ':' + std::to_string(line.size()) + '\n';
  }
  return out;
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunOn(const std::string& input, const BatchOptions& options) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  testing::internal::CaptureStderr();
  const int status = RunBatch(
      in, out, [] { return std::make_unique<ReverseLines>(); }, options);
  Outcome r{status, {}, testing::internal::GetCapturedStderr()};
  std::rewind(out);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) r.out.append(buffer, n);
  std::fclose(in);
  std::fclose(out);
  return r;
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
    for (unsigned jobs : {1u, 3u, 8u}) {
      SCOPED_TRACE("chunk " + std::to_string(sizes.chunk) + ", piece " +
                   std::to_string(sizes.piece) + ", jobs " + std::to_string(jobs));
      BatchOptions options;
      options.jobs = jobs;
      options.chunk_bytes = sizes.chunk;
      options.piece_bytes = sizes.piece;
      ReverseLines::shared_ = false;
      const Outcome r = RunOn(input, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == want);
      EXPECT_FALSE(ReverseLines::shared_) << "a worker was used by two threads";
    }
  }
}

TEST(RunBatch, EdgesOfTheInput) {
  struct Case {
    std::string input, out;
  } const cases[] = {
      {"", ""},
      {"\n", ":0\n"},
      {"\r\n\r\n", ":0\n:0\n"},
      {"ab", "ba:2\n"},
      {"ab\r", "ba:2\n"},
      {"a\rb\n", "b\ra:3\n"},  // a CR inside a line is the line's
      {"ab\n\ncd\r\n", "ba:2\n:0\ndc:2\n"},
  };
  for (const auto& c : cases) {
    for (const Sizes& sizes : kSizes) {
      BatchOptions options;
      options.jobs = 2;
      options.chunk_bytes = sizes.chunk;
      options.piece_bytes = sizes.piece;
      const Outcome r = RunOn(c.input, options);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, c.out) << "input " << testing::PrintToString(c.input);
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
        EXPECT_TRUE(r.out == Expected(before));
        EXPECT_EQ(r.err, "enkripsi: line " + std::to_string(bad + 1) + ": no exclamations\n");
      }
    }
  }
}

}  // namespace
}  // namespace enkripsi::tool
