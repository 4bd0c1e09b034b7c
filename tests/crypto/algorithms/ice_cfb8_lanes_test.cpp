// SPDX-License-Identifier: BSD-2-Clause
// 8-bit CFB of many texts at once: every kernel and lane count against the one-text path, the
// independent reference's known answers through a batch, and the staging left wiped.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "algorithms/ice/internal.h"
#include "crypto/algorithms/ice/ice.h"
#include "tests/support/vec_file.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace enk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Text = BlockCipher64::Cfb8Text;

std::vector<Kernel> Kernels() { return ice::kKernels.Available(); }

Bytes Random(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Each text alone from the IV, through the plain path: what a batch must give.
std::vector<Bytes> OneAtATime(const Bytes& key, const std::vector<Bytes>& plain) {
  Ice2 c;
  ice::SetKernel(c, Kernel::kPlain);
  c.Init(key.data(), 128, nullptr);
  std::vector<Bytes> out;
  for (const Bytes& p : plain) {
    c.Reset();
    Bytes o(p.size());
    c.EncryptCFB8bit(p.data(), o.data(), static_cast<std::uint32_t>(p.size()));
    out.push_back(o);
  }
  return out;
}

std::vector<Text> Batch(const std::vector<Bytes>& in, std::vector<Bytes>& out) {
  std::vector<Text> texts;
  for (std::size_t i = 0; i < in.size(); ++i)
    texts.push_back({in[i].data(), out[i].data(), in[i].size()});
  return texts;
}

// Ragged batches: empty texts anywhere, short ones of every length around a block, long ones
// first, in the middle and last (a long text left alone at the end runs on the one-text chain
// from where the lanes left it).
std::vector<std::vector<std::size_t>> Shapes(std::mt19937& rng) {
  std::vector<std::size_t> ragged;
  for (int i = 0; i < 150; ++i) ragged.push_back(rng() % 5 == 0 ? 0 : rng() % 41);
  std::vector<std::size_t> long_ones = ragged;
  long_ones.insert(long_ones.begin(), 3000);
  long_ones.insert(long_ones.begin() + 70, 1200);
  long_ones.push_back(5000);
  return {{}, {0, 0, 0}, {1}, {16}, {5000}, {0, 9, 0, 0, 1, 8, 7, 0}, ragged, long_ones};
}

TEST(Cfb8Texts, EveryKernelAndLaneCountMatchesEachTextAlone) {
  std::mt19937 rng(13);
  const Bytes key = Random(rng, 16);
  for (const auto& shape : Shapes(rng)) {
    std::vector<Bytes> plain;
    for (std::size_t n : shape) plain.push_back(Random(rng, n));
    const std::vector<Bytes> want = OneAtATime(key, plain);
    for (Kernel kernel : Kernels()) {
      for (std::uint32_t lanes : {0u, 1u, 2u, 3u, 8u, 17u, 32u, 64u, 100u, 128u}) {
        SCOPED_TRACE(std::string(KernelName(kernel)) + ", lanes " + std::to_string(lanes) + ", " +
                     std::to_string(shape.size()) + " texts");
        Ice2 c;
        ASSERT_TRUE(ice::SetKernel(c, kernel));
        ASSERT_TRUE(ice::SetCfb8Lanes(c, lanes));
        c.Init(key.data(), 128, nullptr);
        Bytes iv(8), after(8);
        c.GetIV(iv.data());

        std::vector<Bytes> got;
        for (const Bytes& p : plain) got.emplace_back(p.size(), 0xAB);
        c.EncryptCFB8bitTexts(Batch(plain, got));
        EXPECT_TRUE(got == want);
        c.GetIV(after.data());
        EXPECT_EQ(test::ToHex(after), test::ToHex(iv)) << "the chaining value is the IV";

        // In place, and back again through the decrypting batch.
        std::vector<Bytes> in_place = plain;
        c.EncryptCFB8bitTexts(Batch(in_place, in_place));
        EXPECT_TRUE(in_place == want);
        c.DecryptCFB8bitTexts(Batch(in_place, in_place));
        EXPECT_TRUE(in_place == plain);
        // And into separate buffers, the chaining value left at the IV.
        std::vector<Bytes> back;
        for (const Bytes& p : plain) back.emplace_back(p.size(), 0xAB);
        c.DecryptCFB8bitTexts(Batch(want, back));
        EXPECT_TRUE(back == plain);
        c.GetIV(after.data());
        EXPECT_EQ(test::ToHex(after), test::ToHex(iv)) << "the chaining value is the IV";
      }
    }
  }
}

TEST(Cfb8Texts, LaneCountsOutsideTheRangeAreRefused) {
  Ice2 c;
  EXPECT_TRUE(ice::SetCfb8Lanes(c, 128));
  EXPECT_FALSE(ice::SetCfb8Lanes(c, 129));
  EXPECT_TRUE(ice::SetCfb8Lanes(c, 0));
}

TEST(Cfb8Texts, AnUnkeyedCipherRaisesAndWritesNothing) {
  for (Kernel kernel : Kernels()) {
    Ice2 c;
    ASSERT_TRUE(ice::SetKernel(c, kernel));
    Bytes in(16, 1), out(16, 0xAB);
    const std::vector<Text> texts = {{in.data(), out.data(), in.size()}};
    EXPECT_THROW(c.EncryptCFB8bitTexts(texts), BlockCipherError);
    EXPECT_EQ(out, Bytes(16, 0xAB));
  }
}

// The 8-bit CFB known answers of the independent reference, each record's text several times in
// one batch beside empty ones, so that each copy runs in a lane of its own.
TEST(Cfb8Texts, KnownAnswersThroughABatch) {
  for (const auto& r : test::ReadVecSection("modes.vec", "CFB8bit")) {
    SCOPED_TRACE("record at line " + std::to_string(r.line));
    const Bytes in = r.Bytes("In"), want = r.Bytes("Out");
    for (Kernel kernel : Kernels()) {
      Ice2 c;
      ASSERT_TRUE(ice::SetKernel(c, kernel));
      const Bytes iv = r.Has("IV") ? r.Bytes("IV") : Bytes{};
      c.Init(r.Bytes("Key").data(), 128, iv.empty() ? nullptr : iv.data());
      std::vector<Bytes> plain = {in, {}, in, in, {}, in}, got;
      for (const Bytes& p : plain) got.emplace_back(p.size());
      c.EncryptCFB8bitTexts(Batch(plain, got));
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(test::ToHex(got[i]), test::ToHex(plain[i].empty() ? Bytes{} : want))
            << KernelName(kernel);
      }
    }
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENKRIPSI_TEST_NO_STACK_SCAN 1
#endif
#endif
#else
#define ENKRIPSI_TEST_NO_STACK_SCAN 1
#endif

#if !defined(ENKRIPSI_TEST_NO_STACK_SCAN)
// The batch on a thread whose stack is a buffer of the test's own, scanned afterwards for the
// IV and the keystream blocks of the batch's last steps, which only the staging held. (Not
// under AddressSanitizer, whose redzones in that stack the scan would trip over.)
struct StackRun {
  Ice2* cipher;
  const std::vector<Text>* texts;
};

void* RunOnStack(void* arg) {
  auto* run = static_cast<StackRun*>(arg);
  run->cipher->EncryptCFB8bitTexts(*run->texts);
  return nullptr;
}

bool Contains(const Bytes& memory, const Bytes& pattern) {
  return std::search(memory.begin(), memory.end(), pattern.begin(), pattern.end()) != memory.end();
}

TEST(Cfb8Texts, TheStagingIsWipedOnEveryKernel) {
  std::mt19937 rng(5);
  const Bytes key = Random(rng, 16);
  for (Kernel kernel : Kernels()) {
    if (kernel == Kernel::kPlain) continue;  // the base's path, one block at a time
    SCOPED_TRACE(KernelName(kernel));
    Ice2 c, plain;
    ASSERT_TRUE(ice::SetKernel(c, kernel));
    ASSERT_TRUE(ice::SetKernel(plain, Kernel::kPlain));
    c.Init(key.data(), 128, nullptr);
    plain.Init(key.data(), 128, nullptr);
    // Texts of equal length: their last bytes are encrypted in the same step, from keystream
    // blocks E(register) that this computes again.
    std::vector<Bytes> in(40, Bytes(24)), out(40, Bytes(24));
    for (Bytes& t : in) t = Random(rng, 24);
    const std::vector<Text> texts = Batch(in, out);
    Bytes iv(8);
    c.GetIV(iv.data());

    Bytes stack(1 << 20, 0);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstack(&attr, stack.data(), stack.size()), 0);
    StackRun run{&c, &texts};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunOnStack, &run), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);

    EXPECT_FALSE(Contains(stack, iv)) << "the IV";
    // and as a 64-bit number in the machine's byte order
    const Bytes iv_word =
        std::endian::native == std::endian::big ? iv : Bytes(iv.rbegin(), iv.rend());
    EXPECT_FALSE(Contains(stack, iv_word)) << "the IV as a word";
    for (std::size_t i = 0; i < in.size(); ++i) {
      // The register of the last byte: the eight ciphertext bytes before it.
      Bytes reg(out[i].end() - 9, out[i].end() - 1), keystream(8);
      plain.EncryptBlock(reg.data(), keystream.data());
      ASSERT_EQ(keystream[0] ^ in[i].back(), out[i].back());
      EXPECT_FALSE(Contains(stack, keystream)) << "the last keystream block of text " << i;
    }
  }
}
#endif

}  // namespace
}  // namespace enk
