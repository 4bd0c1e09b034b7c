// SPDX-License-Identifier: BSD-2-Clause
// The export from many threads at once, starting cold: the first call of the process is among
// them, so KeyText, the kernel choice and the shared S-box table are all first reached
// concurrently. Each test runs in a process of its own (one ctest test per test case).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "algorithms/ice/internal.h"
#include "enkripsi.h"
#include "entry/host_text.h"
#include "tests/support/vec_file.h"

namespace enk::test {
namespace {

using entry::NativeLayout;

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 40;

struct Case {
  std::string input, output;
};

// The known answers under the key text of this test's environment (ENKRIPSI_KEY_TEXT=example).
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const auto& r : ReadVecSection("enkripsi.vec", "Enkripsi")) {
    const auto key = r.Bytes("KeyText");
    if (std::string(key.begin(), key.end()) != "example") continue;
    const auto in = r.Bytes("Input");
    cases.push_back({std::string(in.begin(), in.end()), r.Text("Output")});
  }
  return cases;
}

// A constant host text (reference count -1) over the bytes of s.
std::vector<std::uint64_t> ConstantText(const std::string& s) {
  std::vector<std::uint64_t> block((NativeLayout::kRecordBytes + s.size() + 1 + 7) / 8 + 1);
  char* chars = reinterpret_cast<char*>(block.data()) + NativeLayout::kRecordBytes;
  const std::uint16_t element_size = 1;
  const NativeLayout::Count refs = -1, length = static_cast<NativeLayout::Count>(s.size());
  std::memcpy(chars + NativeLayout::kElementSizeAt, &element_size, 2);
  std::memcpy(chars + NativeLayout::kRefCountAt, &refs, sizeof refs);
  std::memcpy(chars + NativeLayout::kLengthAt, &length, sizeof length);
  std::memcpy(chars, s.data(), s.size());
  return block;
}
char* CharsOf(std::vector<std::uint64_t>& block) {
  return reinterpret_cast<char*>(block.data()) + NativeLayout::kRecordBytes;
}

// The key text of the known answers, set before the first call reads it.
void UseExampleKeyText() { setenv("ENKRIPSI_KEY_TEXT", "example", 1); }

TEST(Threads, SixteenThreadsFromAColdStartAllGetTheKnownAnswers) {
  UseExampleKeyText();
  ASSERT_EQ(ice::SBoxBuildCount(), 0) << "this test must be the first use in its process";
  ASSERT_FALSE(ice::SBoxesReady());
  const std::vector<Case> cases = Cases();
  ASSERT_GE(cases.size(), 8u);
  std::vector<std::vector<std::uint64_t>> inputs;
  for (const auto& c : cases) inputs.push_back(ConstantText(c.input));

  // Per thread: how many outputs were wrong, and the errno values seen.
  std::vector<int> wrong(kThreads, 0), errors(kThreads, 0);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      char* out = nullptr;  // each thread's own host variable, released by its next call
      start.arrive_and_wait();
      for (int i = 0; i < kCallsPerThread; ++i) {
        const std::size_t c = static_cast<std::size_t>(t + i) % cases.size();
        errno = 0;
        ::enkripsi(&out, CharsOf(inputs[c]));
        if (errno != 0) ++errors[static_cast<std::size_t>(t)];
        if (std::string(entry::TextView<NativeLayout>(out)) != cases[c].output) {
          ++wrong[static_cast<std::size_t>(t)];
        }
      }
      entry::LibraryTexts().Release(out);
    });
  }
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
  }
  EXPECT_EQ(ice::SBoxBuildCount(), 1);
  EXPECT_TRUE(ice::SBoxesReady());
}

TEST(Threads, ConcurrentCallsThatReplaceEachOthersTextsKeepTheRecordConsistent) {
  // Many threads storing and releasing library texts at once: every text is released exactly
  // once, and a text still held by one thread is never touched by another's release.
  UseExampleKeyText();
  const std::vector<Case> cases = Cases();
  std::vector<std::vector<std::uint64_t>> inputs;
  for (const auto& c : cases) inputs.push_back(ConstantText(c.input));
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  std::vector<char*> kept(kThreads, nullptr);
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      char* out = nullptr;
      start.arrive_and_wait();
      for (int i = 0; i < kCallsPerThread; ++i) {
        const std::size_t c = static_cast<std::size_t>(i * 7 + t) % cases.size();
        // Half of the calls encrypt the thread's previous result: the input is the very text
        // the output variable holds.
        char* in = (i % 2 == 1 && out) ? out : CharsOf(inputs[c]);
        const std::string expected_input(entry::TextView<NativeLayout>(in));
        ::enkripsi(&out, in);
        if (!entry::LibraryTexts().Owns(out) || entry::TextRefCount<NativeLayout>(out) != 1 ||
            entry::TextView<NativeLayout>(out).size() != 4 * ((expected_input.size() + 2) / 3)) {
          ++wrong[static_cast<std::size_t>(t)];
        }
      }
      kept[static_cast<std::size_t>(t)] = out;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_TRUE(entry::LibraryTexts().Owns(kept[static_cast<std::size_t>(t)]));
    entry::LibraryTexts().Release(kept[static_cast<std::size_t>(t)]);
    EXPECT_FALSE(entry::LibraryTexts().Owns(kept[static_cast<std::size_t>(t)]));
  }
}

}  // namespace
}  // namespace enk::test
