#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/vec_file.h"

namespace enkripsi {
namespace {

using testing::FromHex;

std::string AsText(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(Base64, KnownAnswersBothWays) {
  for (const char* section : {"RFC 4648 section 10", "Random"}) {
    for (const auto& r : testing::ReadVecSection("base64.vec", section)) {
      const std::string bytes = AsText(r.Bytes("In"));
      EXPECT_EQ(EncodeBase64Text(bytes), r.Text("Out")) << "line " << r.line;
      EXPECT_EQ(DecodeBase64Text(r.Text("Out")), bytes) << "line " << r.line;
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
      {"Zg=", ""},                // fewer than four characters
      {"Zm9vY", "666F6F"},        // the partial quad is never read
      {"Zm9vYm", "666F6F"},
      {"Zm9vYmE", "666F6F"},
      {"Zg==Zm8=", "66666F"},     // a pad ends only its own quad
      {"Zg==Zm9v", "66666F6F"},
      {"QQ=x", "41"},             // third character "=": one byte, whatever the fourth
      {"QUI=QQ==", "414241"},
      {"====", "FF"},             // "=" enters the formulas as 255
      {"=A==", "FC"},             // (255 << 2 | 0 >> 4) & 0xFF
      {"A===", "0F"},             // (0 << 2 | 255 >> 4) & 0xFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeBase64Text(c.text), AsText(FromHex(c.bytes_hex))) << c.text;
  }
}

}  // namespace
}  // namespace enkripsi
