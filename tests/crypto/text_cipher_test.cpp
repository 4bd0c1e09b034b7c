// SPDX-License-Identifier: BSD-2-Clause
// The text cipher against the export's known answers (tests/data/enkripsi.vec, made by the
// independent references in tests/gen), and its three ways of working against each other: one
// text whole, the same text in pieces cut anywhere, and many texts in one batch.
#include "crypto/text_cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

std::string AsText(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Sizes around the staging buffers (3 KiB groups, 32 KiB batches) and the Base64 group.
const std::size_t kSizes[] = {0, 1, 2, 3, 4, 3071, 3072, 3073, 6145, 20000, 32768, 32769, 70001};

TEST(TextCipher, KnownAnswersThroughEveryPath) {
  for (const auto& r : test::ReadVecSection("enkripsi.vec", "Enkripsi")) {
    SCOPED_TRACE("line " + std::to_string(r.line));
    const std::string key = AsText(r.Bytes("KeyText")), in = AsText(r.Bytes("Input"));
    const std::string& out = r.Text("Output");
    TextCipher cipher(key);
    EXPECT_EQ(cipher.Encrypt(in), out);
    EXPECT_EQ(cipher.Decrypt(out), in);
    // The framework's text operations run the same pipeline.
    Ice2 ice;
    ice.InitFromText(key, HashClass::Of<Sha512>());
    EXPECT_EQ(ice.EncryptText(in), out);
    ice.Reset();
    EXPECT_EQ(ice.DecryptText(out), in);
    // And so does a batch, one text among others.
    const std::vector<std::string_view> texts = {"", in, "x"};
    EXPECT_EQ(cipher.EncryptMany(texts)[1], out);
    const std::vector<std::string_view> base64 = {out, ""};
    EXPECT_EQ(cipher.DecryptMany(base64)[0], in);
  }
}

TEST(TextCipher, PiecesCutAnywhereGiveTheWholeText) {
  std::mt19937 rng(7);
  TextCipher cipher("example");
  for (const std::size_t n : kSizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    const std::string data = RandomBytes(rng, n);
    const std::string whole = cipher.Encrypt(data);
    for (int round = 0; round < 4; ++round) {
      // Encryption in pieces of 0 to 5000 bytes, the small ones inside a Base64 group.
      cipher.Restart();
      TextEncryption encryption(cipher.Cipher());
      std::string out;
      for (std::size_t at = 0; at < n;) {
        const std::size_t piece =
            std::min<std::size_t>(n - at, round == 0 ? rng() % 4 : rng() % 5000);
        std::string part(TextEncryption::MaxOutput(piece), '\0');
        part.resize(encryption.Update(std::string_view(data).substr(at, piece), part.data()));
        out += part;
        at += piece;
      }
      char last[4];
      out.append(last, encryption.Final(last));
      EXPECT_TRUE(out == whole);

      // Decryption in pieces cut inside quads as well.
      cipher.Restart();
      TextDecryption decryption(cipher.Cipher());
      std::string back;
      for (std::size_t at = 0; at < whole.size();) {
        const std::size_t piece =
            std::min<std::size_t>(whole.size() - at, round == 0 ? rng() % 6 : rng() % 7000);
        std::string part(TextDecryption::MaxOutput(piece), '\0');
        part.resize(decryption.Update(std::string_view(whole).substr(at, piece), part.data()));
        back += part;
        at += piece;
      }
      decryption.Final();
      EXPECT_TRUE(back == data);
    }
  }
}

// Without Reset a second text continues from the register the first one left: its ciphertext
// bytes are those that follow the first text's in one long text.
TEST(TextCipher, TextOperationsContinueTheFeedbackRegister) {
  std::mt19937 rng(3);
  const std::string a = RandomBytes(rng, 5), b = RandomBytes(rng, 19);
  Ice2 ice;
  ice.InitFromText("example", HashClass::Of<Sha512>());
  const std::string first = ice.EncryptText(a), second = ice.EncryptText(b);
  EXPECT_EQ(DecodeBase64Text(first) + DecodeBase64Text(second),
            DecodeBase64Text(TextCipher("example").Encrypt(a + b)));
  ice.Reset();
  const std::string back = ice.DecryptText(first);
  EXPECT_EQ(back + ice.DecryptText(second), a + b);
}

TEST(TextCipher, OnlyCanonicalBase64IsDecryptedAndTheFaultIsNamed) {
  struct Case {
    const char* text;
    bool canonical;
  } const cases[] = {
      {"", true},         {"Y2BP", true},      {"Y2A=", true},      {"Yw==", true},
      {"Y2BPUg==", true}, {"+/+/", true},      {"Y", false},        {"Y2B", false},
      {"Y2BPU", false},   {"Y===", false},     {"====", false},     {"Y=A=", false},
      {"Y2=P", false},    {"Yw==Y2BP", false}, {"Y2BP====", false}, {"Y2B\n", false},
      {"Y2 P", false},    {"Y2BP\r\n", false}, {"Y2-_", false},     {"Yw=", false},
  };
  TextCipher cipher("example");
  for (const auto& c : cases) {
    const std::string_view text = c.text;
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(IsBase64Text(text), c.canonical);
    // Streamed in two pieces cut at every place, the verdict is the same.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      cipher.Restart();
      TextDecryption decryption(cipher.Cipher());
      std::string out(TextDecryption::MaxOutput(text.size()) + 3, '\0');
      bool refused = false;
      try {
        const std::size_t n = decryption.Update(text.substr(0, cut), out.data());
        decryption.Update(text.substr(cut), out.data() + n);
        decryption.Final();
      } catch (const NotBase64Error&) {
        refused = true;
      }
      EXPECT_EQ(refused, !c.canonical) << "cut at " << cut;
    }
    if (c.canonical) {
      EXPECT_EQ(cipher.Encrypt(cipher.Decrypt(text)), text);
    } else {
      EXPECT_THROW(cipher.Decrypt(text), NotBase64Error);
      // The framework reads it leniently, as DecodeBase64Text does.
      Ice2 ice;
      ice.InitFromText("example", HashClass::Of<Sha512>());
      std::string want = DecodeBase64Text(text);
      auto* bytes = reinterpret_cast<std::uint8_t*>(want.data());
      ice.DecryptCFB8bit(bytes, bytes, static_cast<std::uint32_t>(want.size()));
      ice.Reset();
      EXPECT_EQ(ice.DecryptText(text), want);
    }
  }
}

TEST(TextCipher, BatchesEqualOneTextAtATime) {
  std::mt19937 rng(11);
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; ++i) texts.push_back(RandomBytes(rng, rng() % 5 == 0 ? 0 : rng() % 40));
  for (const std::size_t n : kSizes)
    texts.insert(texts.begin() + rng() % texts.size(), RandomBytes(rng, n));
  const std::vector<std::string_view> views(texts.begin(), texts.end());

  TextCipher cipher("example"), single("example");
  const std::vector<std::string> encrypted = cipher.EncryptMany(views);
  ASSERT_EQ(encrypted.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(encrypted[i] == single.Encrypt(texts[i])) << "text " << i;
  }
  const std::vector<std::string_view> base64(encrypted.begin(), encrypted.end());
  EXPECT_TRUE(cipher.DecryptMany(base64) == texts);
  EXPECT_TRUE(cipher.EncryptMany(std::span<const std::string_view>()).empty());
}

TEST(TextCipher, ABatchWithATextThatIsNotBase64WritesNothingAndNamesIt) {
  TextCipher cipher("example");
  const std::vector<std::string_view> plain = {"one", "two", "three"};
  const std::vector<std::string> encrypted = cipher.EncryptMany(plain);
  for (std::size_t bad = 0; bad < 3; ++bad) {
    std::vector<std::string_view> texts(encrypted.begin(), encrypted.end());
    texts[bad] = "not Base64";
    std::vector<std::string> outs(3, std::string(16, '#'));
    std::vector<char*> out_ptrs = {outs[0].data(), outs[1].data(), outs[2].data()};
    try {
      cipher.DecryptMany(texts, out_ptrs);
      ADD_FAILURE() << "no error for text " << bad;
    } catch (const NotBase64Error& e) {
      EXPECT_EQ(e.Index(), bad);
      EXPECT_STREQ(e.what(), "not a Base64 text");
    }
    EXPECT_EQ(outs, std::vector<std::string>(3, std::string(16, '#')));
  }
}

}  // namespace
}  // namespace enk
