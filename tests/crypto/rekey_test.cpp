// SPDX-License-Identifier: BSD-2-Clause
// The re-key against the export's known answers (tests/data/enkripsi.vec, made by the independent
// references in tests/gen: the same inputs under several key texts) and against decrypting and
// encrypting again; its guard both ways; and a batch with a text that is not Base64.
#include "crypto/rekey.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

// Moves stored cipher texts from one key text to another and checks the results against recorded
// answers and a pair of TextCipher objects. A TextRekey takes both key texts and a list of guard
// pairs; its constructor checks the pairs and throws KeyMismatchError before a text is touched,
// after which RekeyMany may be called repeatedly. That call returns new strings or writes into
// places the caller gives, which works because a new text is as long as the old one. The views
// passed in borrow from strings that have to outlive the call.
std::string AsText(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// Known answers by key text: input -> output.
std::map<std::string, std::map<std::string, std::string>> KnownAnswers() {
  std::map<std::string, std::map<std::string, std::string>> by_key;
  for (const auto& r : test::ReadVecSection("enkripsi.vec", "Enkripsi")) {
    // The maps order by key text and then by input, both as raw bytes; a repeated pair keeps the
    // later record's output.
    by_key[AsText(r.Bytes("KeyText"))][AsText(r.Bytes("Input"))] = r.Text("Output");
  }
  return by_key;
}

TEST(TextRekey, GivesTheNewKeyTextsKnownAnswersForEveryPairOfKeyTexts) {
  const auto by_key = KnownAnswers();
  ASSERT_GE(by_key.size(), 4u);
  int pairs = 0;
  for (const auto& [old_key, old_answers] : by_key) {
    for (const auto& [new_key, new_answers] : by_key) {
      if (old_key == new_key) continue;
      std::vector<std::string> stored, expected;
      for (const auto& [input, output] : old_answers) {
        const auto there = new_answers.find(input);
        // Takes just the inputs recorded under both key texts, since the others have no known
        // answer under the new one.
        if (there == new_answers.end()) continue;
        stored.push_back(output);
        expected.push_back(there->second);
      }
      ASSERT_GE(stored.size(), 6u);
      SCOPED_TRACE(testing::PrintToString(old_key) + " -> " + testing::PrintToString(new_key));
      const auto& [known_input, known_output] = *old_answers.begin();
      const KnownText guard[] = {{known_output, known_input}};
      TextRekey rekey(old_key, new_key, guard);
      EXPECT_EQ(rekey.RekeyMany(Views(stored)), expected);
      // In place: each text's characters overwritten by its new text.
      std::vector<std::string> in_place = stored;
      std::vector<char*> outs;
      for (auto& t : in_place) outs.push_back(t.data());
      rekey.RekeyMany(Views(in_place), outs);
      EXPECT_EQ(in_place, expected);
      ++pairs;
    }
  }
  // Four key texts give 4 * 3 = 12 ordered pairs. A fifth in the vector file would make it 20, so
  // this number has to follow the data.
  EXPECT_EQ(pairs, 12);
}

TEST(TextRekey, EqualsDecryptingAndEncryptingAgain) {
  std::mt19937 rng(29);
  std::vector<std::string> values;
  // Every length from 0 to 100, twice, and many short texts: more texts than a round takes.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t n = 0; n <= 100; ++n) values.push_back(RandomBytes(rng, n));
  }
  for (int i = 0; i < 5000; ++i) values.push_back(RandomBytes(rng, rng() % 120));
  // Long texts among them: a batch's group and a round exceeded, alone and side by side.
  for (const std::size_t n : {32769u, 65537u, 262145u}) {
    values.insert(values.begin() + rng() % values.size(), RandomBytes(rng, n));
  }
  values.push_back(RandomBytes(rng, 65536));
  TextCipher old_cipher("old key text"), new_cipher("new key text");
  const std::vector<std::string> stored = old_cipher.EncryptMany(Views(values));
  const std::vector<std::string> expected = new_cipher.EncryptMany(Views(values));

  TextRekey rekey("old key text", "new key text", {});
  const std::vector<std::string> rekeyed = rekey.RekeyMany(Views(stored));
  ASSERT_EQ(rekeyed.size(), expected.size());
  // Compared one by one with the length in the message, since a failed comparison of the whole
  // vectors would print long binary texts.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(rekeyed[i] == expected[i])
        << "text " << i << " of " << values[i].size() << " bytes";
  }
  // Each text alone, and back under the new key text.
  for (std::size_t i = 0; i <= 100; ++i) {
    // A batch of one has to give what the large batch gave, so a text's result does not depend on
    // its neighbours.
    EXPECT_EQ(rekey.RekeyMany(std::vector<std::string_view>{stored[i]})[0], expected[i]);
  }
  EXPECT_TRUE(new_cipher.DecryptMany(Views(rekeyed)) == values);
  // An empty batch gives an empty result and no error.
  EXPECT_TRUE(rekey.RekeyMany(std::span<const std::string_view>()).empty());
}

TEST(TextRekey, TheGuardPassesTheOldKeyTextAndRefusesAnyOther) {
  const auto by_key = KnownAnswers();
  const auto& example = by_key.at("example");
  const std::string hello = "Hello, enkripsi", a = "A";
  const std::string hello_old = example.at(hello), a_old = example.at(a);
  const std::string hello_new = by_key.at("Rahasia!").at(hello);
  struct Case {
    const char* name;
    std::vector<KnownText> verify;
    std::string old_key;
    long mismatch;  // the pair named, -1 for none
  } const cases[] = {
      {"no pairs", {}, "example", -1},
      {"one pair", {{hello_old, hello}}, "example", -1},
      {"two pairs", {{a_old, a}, {hello_old, hello}}, "example", -1},
      {"the empty value", {{"", ""}}, "example", -1},
      {"a wrong old key text", {{hello_old, hello}}, "Rahasia!", 0},
      {"an old key text that differs by a case", {{hello_old, hello}}, "Example", 0},
      {"the second pair wrong", {{a_old, a}, {a_old, hello}}, "example", 1},
      {"re-keyed already", {{hello_new, hello}}, "example", 0},
      {"a value of another length", {{a_old, "AB"}}, "example", 0},
      {"a stored text with a character changed", {{"Yw=A", a}}, "example", 0},
      {"a stored text that is not Base64", {{"Yw=", a}}, "example", 0},
      {"a value for the empty text", {{"", a}}, "example", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t k = 0; k < c.verify.size(); ++k) {
      // KeyMatches judges one pair, the constructor the whole list. Pairs before the named one
      // must match and the named one must not: with mismatch 1, pair 0 expects 1 > 0, true, and
      // pair 1 expects 1 > 1, false. With -1 each pair has to match.
      EXPECT_EQ(KeyMatches(c.verify[k].stored, c.verify[k].value, c.old_key),
                c.mismatch < 0 || static_cast<std::size_t>(c.mismatch) > k);
    }
    try {
      TextRekey rekey(c.old_key, "Rahasia!", c.verify);
      EXPECT_EQ(c.mismatch, -1) << "the guard let it pass";
      EXPECT_EQ(rekey.RekeyMany(std::vector<std::string_view>{hello_old})[0], hello_new);
    } catch (const KeyMismatchError& e) {
      ASSERT_NE(c.mismatch, -1) << e.what();
      EXPECT_EQ(e.Index(), static_cast<std::size_t>(c.mismatch));
      EXPECT_EQ(std::string(e.what()), std::string(messages::kOldKeyMismatch) + ": verify item " +
                                           std::to_string(c.mismatch));
    }
  }
}

TEST(TextRekey, ASecondRunOverItsOwnResultsFailsTheGuard) {
  TextCipher old_cipher("old");
  const std::vector<std::string_view> values = {"known row", "row 2", "row 3"};
  std::vector<std::string> column = old_cipher.EncryptMany(values);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Built anew in each run from the column as it stands. In run 1 column[0] is already under
    // "new", so reading it with "old" does not give "known row" and the constructor throws.
    const KnownText guard[] = {{column[0], values[0]}};
    if (run == 0) {
      // The column is assigned after RekeyMany has returned, so the views and the guard stay valid
      // while they are read.
      column = TextRekey("old", "new", guard).RekeyMany(Views(column));
      EXPECT_EQ(column, TextCipher("new").EncryptMany(values));
    } else {
      EXPECT_THROW(TextRekey("old", "new", guard), KeyMismatchError);
    }
  }
}

TEST(TextRekey, ATextThatIsNotBase64IsNamedAndNothingIsWritten) {
  std::mt19937 rng(5);
  TextCipher old_cipher("old");
  std::vector<std::string> values;
  for (int i = 0; i < 5000; ++i) values.push_back(RandomBytes(rng, rng() % 100));
  const std::vector<std::string> stored = old_cipher.EncryptMany(Views(values));
  TextRekey rekey("old", "new", {});
  // The first text, one in the first round, the last, far beyond the first round.
  for (const std::size_t bad : {std::size_t{0}, std::size_t{17}, values.size() - 1}) {
    // Three ways to be malformed: a length that is not a multiple of four, a character outside the
    // alphabet, and a line feed after an otherwise valid text.
    for (const char* wrong : {"Yw=", "not Base64", "Y2BP\n"}) {
      SCOPED_TRACE("text " + std::to_string(bad) + " " + testing::PrintToString(wrong));
      std::vector<std::string_view> texts = Views(stored);
      texts[bad] = wrong;
      std::vector<std::string> outs;
      // '#' is not a Base64 character, so a single written byte would show. Each place is as long
      // as its text, the malformed one included.
      for (const auto t : texts) outs.emplace_back(t.size(), '#');
      std::vector<char*> places;
      for (auto& o : outs) places.push_back(o.data());
      try {
        rekey.RekeyMany(texts, places);
        ADD_FAILURE() << "no error";
      } catch (const NotBase64Error& e) {
        EXPECT_EQ(e.Index(), bad);
      }
      for (std::size_t i = 0; i < outs.size(); ++i) {
        // Texts ahead of the bad one must be untouched too, even when it is the last of 5000, so
        // the whole batch has to be checked before the first write.
        ASSERT_EQ(outs[i], std::string(texts[i].size(), '#')) << "text " << i << " was written";
      }
    }
  }
}

}  // namespace
}  // namespace enk
