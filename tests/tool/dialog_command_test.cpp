// SPDX-License-Identifier: BSD-2-Clause
// The dialog command's texts: typed in the locale's encoding, shown through code page 1252.
#include "tool/dialog_command.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/support/vec_file.h"

namespace enk::tool {
namespace {

std::string Text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

class LocaleToCp1252Test : public testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(LocaleToCp1252Test, EveryCp1252CharacterTypedInUtf8ComesBackAsItsByte) {
  // The plain C locale is taken for UTF-8, as the terminal that typed the text is.
  for (const char* locale : {"C.UTF-8", "C"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    for (const auto& r : test::ReadVecSection("cp1252.vec", "Bytes")) {
      EXPECT_EQ(LocaleToCp1252(Text(r.Bytes("Utf8"))), Text(r.Bytes("In")))
          << locale << ", line " << r.line;
    }
  }
}

TEST_F(LocaleToCp1252Test, WhatCp1252CannotShowIsReplacedVisibly) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const struct {
    std::string typed, shown;
  } cases[] = {
      {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xe9 \x80"},  // "Café €"
      {"\xc4\x80", "?"},                             // U+0100, not in the code page
      {"\xe4\xb8\xad!", "?!"},                       // U+4E2D
      {"\xf0\x9f\x98\x80", "?"},                     // U+1F600
      {"a\xff"
       "b",
       "a?b"},             // no UTF-8 at all
      {"\xe2\x82", "??"},  // cut short
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(LocaleToCp1252(c.typed), c.shown) << c.typed;
}

}  // namespace
}  // namespace enk::tool
