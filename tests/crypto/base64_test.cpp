// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base64/internal.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

using test::FromHex;

std::string AsText(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The buffer forms by one kernel, as texts.
std::string Encode(const std::string& bytes, Kernel kernel) {
  std::string text(Base64EncodedSize(bytes.size()), '\0');
  base64::EncodeBuffer(bytes.data(), text.data(), static_cast<std::int32_t>(bytes.size()), kernel);
  return text;
}
std::string Decode(const std::string& text, Kernel kernel) {
  std::string bytes(3 * (text.size() / 4), '\0');
  bytes.resize(static_cast<std::size_t>(base64::DecodeBuffer(
      text.data(), bytes.data(), static_cast<std::int32_t>(text.size()), kernel)));
  return bytes;
}

// The kernels to hold against kPlain: every other one this machine runs.
std::vector<Kernel> FastKernels() {
  std::vector<Kernel> kernels = base64::kKernels.Available();
  kernels.erase(kernels.begin());  // kPlain
  return kernels;
}

TEST(Base64, KnownAnswersBothWays) {
  for (const char* section : {"RFC 4648 section 10", "Random"}) {
    for (const auto& r : test::ReadVecSection("base64.vec", section)) {
      const std::string bytes = AsText(r.Bytes("In"));
      EXPECT_EQ(EncodeBase64Text(bytes), r.Text("Out")) << "line " << r.line;
      EXPECT_EQ(DecodeBase64Text(r.Text("Out")), bytes) << "line " << r.line;
      for (Kernel kernel : base64::kKernels.Available()) {
        EXPECT_EQ(Encode(bytes, kernel), r.Text("Out")) << "line " << r.line << KernelName(kernel);
        EXPECT_EQ(Decode(r.Text("Out"), kernel), bytes) << "line " << r.line << KernelName(kernel);
      }
    }
  }
}

TEST(Base64, KernelSelection) {
  EXPECT_EQ(base64::kKernels.Available().front(), Kernel::kPlain);
  EXPECT_TRUE(base64::kKernels.Supported(Kernel::kScalar));
  EXPECT_FALSE(base64::kKernels.Supported(Kernel::kGather));
  EXPECT_TRUE(base64::kKernels.Supported(base64::kKernels.Best()));
  // A kernel the codec has not (or the machine cannot run) is refused, as ICE and SHA-512 refuse
  // one: the buffer forms write nothing and answer -1, and no other kernel runs in its place.
  const std::string bytes(100, '\x5A');
  const std::string text = EncodeBase64Text(bytes);
  for (Kernel k :
       {Kernel::kPlain, Kernel::kScalar, Kernel::kAvx2, Kernel::kGather, Kernel::kMixed}) {
    SCOPED_TRACE(KernelName(k));
    std::string out(text.size(), '#');
    std::string back(bytes.size(), '#');
    const std::int32_t encoded =
        base64::EncodeBuffer(bytes.data(), out.data(), static_cast<std::int32_t>(bytes.size()), k);
    const std::int32_t decoded =
        base64::DecodeBuffer(text.data(), back.data(), static_cast<std::int32_t>(text.size()), k);
    if (base64::kKernels.Supported(k)) {
      EXPECT_EQ(encoded, static_cast<std::int32_t>(text.size()));
      EXPECT_EQ(out, text);
      EXPECT_EQ(decoded, static_cast<std::int32_t>(bytes.size()));
      EXPECT_EQ(back, bytes);
    } else {
      EXPECT_EQ(encoded, -1);
      EXPECT_EQ(out, std::string(text.size(), '#'));
      EXPECT_EQ(decoded, -1);
      EXPECT_EQ(back, std::string(bytes.size(), '#'));
    }
  }
}

TEST(Base64, BufferFormsReportTheirCounts) {
  const std::uint8_t in[5] = {0, 1, 2, 3, 4};
  char text[8];
  EXPECT_EQ(EncodeBase64Buffer(in, text, 0), 0);
  EXPECT_EQ(EncodeBase64Buffer(in, text, 5), 8);
  EXPECT_EQ(std::string(text, 8), "AAECAwQ=");
  std::uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(DecodeBase64Buffer(text, out, 8), 5);
  EXPECT_EQ(out[4], 4);
  EXPECT_EQ(out[5], 0xEE);  // nothing beyond the count is written
  EXPECT_EQ(DecodeBase64Buffer(text, out, 3), 0);
  EXPECT_EQ(DecodeBase64Buffer(text, out, -4), 0);
}

TEST(Base64, EncodesToOneLineAndRoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::mt19937 rng(1);
  for (std::size_t n : {0u, 1u, 2u, 3u, 255u, 256u, 257u, 4096u, 100001u}) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i) data += all[rng() & 255];
    const std::string text = EncodeBase64Text(data);
    EXPECT_EQ(text.size(), Base64EncodedSize(n));
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeBase64Text(text), data) << n;
  }
  EXPECT_EQ(DecodeBase64Text(EncodeBase64Text(all)), all);
}

// The decoder's lenient rules, worked out by hand from the quad formulas.
TEST(Base64, LenientDecoding) {
  struct Case {
    const char* text;
    const char* bytes_hex;
  } cases[] = {
      {"", ""},
      {"Z", ""},
      {"Zg", ""},
      {"Zg=", ""},          // fewer than four characters
      {"Zm9vY", "666F6F"},  // the partial quad is never read
      {"Zm9vYm", "666F6F"},
      {"Zm9vYmE", "666F6F"},
      {"Zg==Zm8=", "66666F"},  // a pad ends only its own quad
      {"Zg==Zm9v", "66666F6F"},
      {"QQ=x", "41"},  // third character "=": one byte, whatever the fourth
      {"QUI=QQ==", "414241"},
      {"====", "FF"},  // "=" enters the formulas as 255
      {"=A==", "FC"},  // (255 << 2 | 0 >> 4) & 0xFF
      {"A===", "0F"},  // (0 << 2 | 255 >> 4) & 0xFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBase64Text(c.text), AsText(FromHex(c.bytes_hex))) << c.text;
    for (Kernel kernel : base64::kKernels.Available()) {
      EXPECT_EQ(Decode(c.text, kernel), AsText(FromHex(c.bytes_hex)))
          << c.text << KernelName(kernel);
    }
  }
}

// The buffer forms take fast paths over whole steps and fall back on the plain one-group and
// one-quad code; both must give the same characters, bytes and counts for any input, at any
// alignment, and write nothing past the count they return.
constexpr std::uint8_t kGuard = 0xA7;

std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

std::size_t RandomLength(std::mt19937& rng) {
  // Mostly short, around the step sizes, sometimes long.
  return rng() % 4 == 0 ? 1000 + rng() % 5000 : rng() % 80;
}

TEST(Base64, FastEncoderMatchesThePlainOne) {
  for (Kernel kernel : FastKernels()) {
    SCOPED_TRACE(KernelName(kernel));
    std::mt19937 rng(2025);
    for (int trial = 0; trial < 2000; ++trial) {
      const std::size_t n = RandomLength(rng);
      const std::size_t in_offset = rng() % 16, out_offset = rng() % 16;
      std::vector<std::uint8_t> in(in_offset + n);
      for (std::size_t i = 0; i < n; ++i) {
        // Every third trial walks through all 256 byte values; the others are random.
        in[in_offset + i] = static_cast<std::uint8_t>(trial % 3 == 0 ? i + trial : rng());
      }
      const std::size_t chars = Base64EncodedSize(n);
      std::vector<char> fast(out_offset + chars + 16, static_cast<char>(kGuard));
      std::vector<char> plain = fast;
      const auto size = static_cast<std::int32_t>(n);
      const std::int32_t fast_count =
          base64::EncodeBuffer(in.data() + in_offset, fast.data() + out_offset, size, kernel);
      const std::int32_t plain_count = base64::EncodeBuffer(
          in.data() + in_offset, plain.data() + out_offset, size, Kernel::kPlain);
      ASSERT_EQ(fast_count, static_cast<std::int32_t>(chars)) << "trial " << trial;
      ASSERT_EQ(plain_count, fast_count) << "trial " << trial;
      ASSERT_EQ(fast, plain) << "trial " << trial << ", " << n << " bytes";
    }
  }
}

// Texts are valid encodings with, in some trials, pads and bytes of any value dropped in at
// random places, and lengths that need not be a multiple of four.
TEST(Base64, FastDecoderMatchesThePlainOne) {
  for (Kernel kernel : FastKernels()) {
    SCOPED_TRACE(KernelName(kernel));
    std::mt19937 rng(4648);
    for (int trial = 0; trial < 3000; ++trial) {
      const auto bytes = RandomBytes(rng, RandomLength(rng));
      std::string text = EncodeBase64Text(AsText(bytes));
      const int kind = trial % 4;  // 0: as encoded, 1: pads, 2: any bytes, 3: both
      const std::size_t changes = text.empty() || kind == 0 ? 0 : 1 + rng() % 6;
      for (std::size_t c = 0; c < changes; ++c) {
        const bool pad = kind == 1 || (kind == 3 && rng() % 2 == 0);
        text[rng() % text.size()] = pad ? '=' : static_cast<char>(rng());
      }
      if (!text.empty() && rng() % 3 == 0) text.resize(text.size() - rng() % 4);

      const std::size_t in_offset = rng() % 16, out_offset = rng() % 16;
      std::vector<char> in(in_offset + text.size());
      std::copy(text.begin(), text.end(), in.begin() + in_offset);
      const std::size_t room = 3 * (text.size() / 4);
      std::vector<std::uint8_t> fast(out_offset + room + 16, kGuard);
      std::vector<std::uint8_t> plain = fast;
      const auto size = static_cast<std::int32_t>(text.size());
      const std::int32_t fast_count =
          base64::DecodeBuffer(in.data() + in_offset, fast.data() + out_offset, size, kernel);
      const std::int32_t plain_count = base64::DecodeBuffer(
          in.data() + in_offset, plain.data() + out_offset, size, Kernel::kPlain);
      ASSERT_EQ(fast_count, plain_count) << "trial " << trial << ": " << text;
      ASSERT_EQ(fast, plain) << "trial " << trial << ": " << text;
      EXPECT_TRUE(std::all_of(fast.begin() + static_cast<std::ptrdiff_t>(out_offset) + fast_count,
                              fast.end(), [](std::uint8_t b) { return b == kGuard; }))
          << "trial " << trial;
    }
  }
}

// Every character value in every position of a quad, amid quads that the fast path takes.
TEST(Base64, EveryCharacterInEveryQuadPositionDecodesAsThePlainDecoderDoes) {
  const std::string clean = EncodeBase64Text(std::string(48, '\x5A'));  // 64 alphabet characters
  for (Kernel kernel : FastKernels()) {
    for (int c = 0; c < 256; ++c) {
      for (std::size_t at : {0u, 1u, 2u, 3u, 17u, 22u, 35u, 63u}) {
        std::string text = clean;
        text[at] = static_cast<char>(c);
        std::uint8_t fast[48], plain[48];
        const auto size = static_cast<std::int32_t>(text.size());
        const std::int32_t n = base64::DecodeBuffer(text.data(), fast, size, kernel);
        ASSERT_EQ(n, base64::DecodeBuffer(text.data(), plain, size, Kernel::kPlain))
            << c << " at " << at << ", " << KernelName(kernel);
        ASSERT_TRUE(std::equal(fast, fast + n, plain)) << c << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace enk
