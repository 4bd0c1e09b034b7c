// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialog/fake_metrics.h"
#include "tests/support/vec_file.h"

namespace enk::dialog {
namespace {

using test::FixedMetrics;

TEST(Cp1252, EveryByteConvertsAsTheCodePageDefinesIt) {
  const auto records = enk::test::ReadVecSection("cp1252.vec", "Bytes");
  // Stops unless there is one record per byte value, since the strings joined below are meant to
  // hold the whole code page.
  ASSERT_EQ(records.size(), 256u);
  std::string all_in;
  std::string all_utf8;
  for (const auto& r : records) {
    const std::vector<std::uint8_t> in = r.Bytes("In");
    const std::vector<std::uint8_t> utf8 = r.Bytes("Utf8");
    const std::string in_text(in.begin(), in.end());
    const std::string expected(utf8.begin(), utf8.end());
    EXPECT_EQ(Cp1252ToUtf8(in_text), expected) << "line " << r.line;
    const std::u16string wide = Cp1252ToUtf16(in_text);
    ASSERT_EQ(wide.size(), 1u);
    // Utf16 is hexadecimal text, hence base 16; the size assertion above guards the read of
    // wide[0].
    EXPECT_EQ(static_cast<long long>(wide[0]), std::stoll(r.Text("Utf16"), nullptr, 16));
    all_in += in_text;
    all_utf8 += expected;
  }
  // Whole strings convert byte by byte, NUL included.
  EXPECT_EQ(Cp1252ToUtf8(all_in), all_utf8);
}

TEST(Cp1252, Latin1KeepsOnlyTheBytesThatMeanTheSame) {
  // 0x80 is the euro sign and 0x9F a letter Latin-1 lacks, so both become question marks; from
  // 0xA0 up the two code pages agree.
  EXPECT_EQ(Cp1252ToLatin1("Caf\xE9 \x80 \x9F\xA0\xFF"), "Caf\xE9 ? ?\xA0\xFF");
}

TEST(CleanForDisplay, LineBreaksTabsAndControls) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Only \r\n counts as one break, so \n\r gives two. The explicit length 5 keeps the NUL in the
  // input. The euro sign contains the byte 0x82, so C1 controls must be dropped by code point, not
  // by byte.
  const Case cases[] = {
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\nb"},
      {"a\n\rb", "a\n\nb"},
      {"a\tb", "a b"},
      {std::string("a\0b\x07\x7F", 5), "ab"},
      {"x\xC2\x81y", "xy"},  // C1 control from an undefined code page byte
      {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanForDisplay(c.in), c.out) << c.in;
}

TEST(WrapText, BreaksAtSpacesThenInsideWords) {
  const FixedMetrics m;
  struct Case {
    std::string text;
    int chars;  // line width in characters of the fixed font
    std::vector<std::string> lines;
  };
  // At width 4, "xy abcdefghij z" puts xy alone, cuts the ten-letter word into abcd and efgh, and
  // lets its rest ij share a line with z. Empty text gives no lines, yet an empty line between two
  // breaks is kept.
  const Case cases[] = {
      {"", 10, {}},
      {"short", 10, {"short"}},
      {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 6, {"aaa", "bbb", "ccc"}},
      {"aaa  bbb", 8, {"aaa  bbb"}},      // inner spaces kept on a line
      {"aaa    bbb", 5, {"aaa", "bbb"}},  // and dropped at a break
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"xy abcdefghij z", 4, {"xy", "abcd", "efgh", "ij z"}},
      {"a\n\nb", 10, {"a", "", "b"}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9",
       2,
       {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},  // by characters, not bytes
      {"abc", 0, {"a", "b", "c"}},         // at least one character per line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.chars * FixedMetrics::kCharWidth, FontRole::Body, m), c.lines)
        << c.text << " at " << c.chars;
  }
}

TEST(WrapText, NoLineIsWiderThanAllowed) {
  const FixedMetrics m;
  std::string text;
  // Words run from 1 to 13 letters, so width 12 must cut the longest, 13 just holds it and 40
  // takes several.
  for (int i = 0; i < 60; ++i) text += std::string(static_cast<std::size_t>(i % 13 + 1), 'w') + " ";
  for (int chars : {1, 5, 12, 13, 40}) {
    const auto lines = WrapText(text, chars * FixedMetrics::kCharWidth, FontRole::Body, m);
    std::string joined;
    for (const auto& line : lines) {
      EXPECT_LE(static_cast<int>(line.size()), chars);
      joined += line;
    }
    // Nothing but spaces is lost.
    std::string letters;
    for (char c : text) {
      if (c != ' ') letters += c;
    }
    std::string joined_letters;
    for (char c : joined) {
      if (c != ' ') joined_letters += c;
    }
    EXPECT_EQ(joined_letters, letters);
  }
}

TEST(Ellipsize, CutsWithAnEllipsisOnlyWhenNeeded) {
  const FixedMetrics m;
  EXPECT_EQ(Ellipsize("Konfirmasi", 10 * 7, FontRole::Title, m), "Konfirmasi");
  // At 7 units a character, ten letters need 70. In 63 the ellipsis takes one place and leaves
  // eight letters; at 0 it still comes back, alone.
  EXPECT_EQ(Ellipsize("Konfirmasi", 9 * 7, FontRole::Title, m), "Konfirma\xE2\x80\xA6");
  EXPECT_EQ(Ellipsize("Konfirmasi", 0, FontRole::Title, m), "\xE2\x80\xA6");
}

}  // namespace
}  // namespace enk::dialog
