// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/cipher_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

using test::FromHex;

template <class F>
void ExpectThrowWithMessage(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "expected an exception: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// A cipher that keeps the key it was given and XORs every byte with 0x5A.
class RecordingCipher final : public Cipher {
 public:
  using Cipher::Cipher;
  static std::int32_t GetMaxKeySize() noexcept { return 64; }
  std::int32_t MaxKeySize() const noexcept override { return GetMaxKeySize(); }
  void Init(const std::uint8_t* key, std::uint32_t bits, const std::uint8_t* iv) override {
    Cipher::Init(key, bits, iv);
    key_.assign(key, key + bits / 8);
    bits_ = bits;
    had_iv_ = iv != nullptr;
  }
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) override {
    for (std::uint32_t i = 0; i < n; ++i) out[i] = in[i] ^ 0x5A;
  }
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) override {
    Encrypt(in, out, n);
  }
  std::vector<std::uint8_t> key_;
  std::uint32_t bits_ = 0;
  bool had_iv_ = true;
};

// A hash of BITS bits whose digest is the text's first bytes, zero-padded; it counts its
// live instances and can be told to fail in Final.
template <int BITS, bool FAIL = false>
class PrefixHash final : public Hash {
 public:
  explicit PrefixHash(platform::Component* owner) : Hash(owner) { ++live; }
  ~PrefixHash() override { --live; }
  static std::int32_t GetHashSize() noexcept { return BITS; }
  std::int32_t HashSize() const noexcept override { return BITS; }
  void Init() override {
    initialized_ = true;
    seen_.clear();
  }
  void Update(const void* p, std::uint32_t n) override {
    seen_.append(static_cast<const char*>(p), n);
  }
  void Final(std::uint8_t* digest) override {
    if (FAIL) throw std::runtime_error("hash broke");
    std::memset(digest, 0, BITS / 8);
    std::memcpy(digest, seen_.data(), std::min<std::size_t>(seen_.size(), BITS / 8));
    initialized_ = false;
  }
  static inline int live = 0;
  std::string seen_;
};

TEST(CipherBase, BasesAnswerNone) {
  EXPECT_EQ(Cipher::GetId(), -1);
  EXPECT_EQ(Cipher::GetAlgorithm(), "");
  EXPECT_EQ(Cipher::GetMaxKeySize(), -1);
  EXPECT_FALSE(Cipher::SelfTest());
  EXPECT_EQ(Hash::GetId(), -1);
  EXPECT_EQ(Hash::GetAlgorithm(), "");
  EXPECT_EQ(Hash::GetHashSize(), -1);
  EXPECT_FALSE(Hash::SelfTest());
  EXPECT_EQ(BlockCipher::GetBlockSize(), -1);
  Cipher c;
  Hash h;
  BlockCipher b;
  EXPECT_EQ(c.Id(), -1);
  EXPECT_EQ(c.MaxKeySize(), -1);
  EXPECT_EQ(h.HashSize(), -1);
  EXPECT_EQ(b.BlockSize(), -1);
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(b.CipherMode(), ChainingMode::cmCBC);
}

TEST(CipherBase, KeySizeRule) {
  const std::uint8_t key[16] = {};
  RecordingCipher limited;  // at most 64 bits
  for (std::uint32_t bits = 4; bits <= 64; bits += 4) {
    EXPECT_NO_THROW(limited.Init(key, bits, nullptr)) << bits;
    EXPECT_TRUE(limited.Initialized());
  }
  Cipher unlimited;  // -1 compares as the largest unsigned value
  EXPECT_NO_THROW(unlimited.Init(key, 0xFFFFFFFCu, nullptr));
  for (std::uint32_t bits : {0u, 1u, 2u, 6u, 63u, 66u, 68u, 0xFFFFFFFFu}) {
    limited.Init(key, 8, nullptr);
    ExpectThrowWithMessage([&] { limited.Init(key, bits, nullptr); }, messages::kInvalidKeySize);
    // A failed re-initialisation leaves the cipher wiped, not with its old key.
    EXPECT_FALSE(limited.Initialized()) << bits;
  }
  EXPECT_THROW(unlimited.Init(key, 6, nullptr), CipherError);
}

TEST(CipherBase, InitFromTextKeysWithTheDigestPrefix) {
  RecordingCipher c;  // 64 bits < 96: the key is the first 8 digest bytes, and no IV
  c.InitFromText(std::string("0123456789ABCDEF", 16), HashClass::Of<PrefixHash<96>>());
  EXPECT_TRUE(c.Initialized());
  EXPECT_EQ(c.bits_, 64u);
  EXPECT_EQ(std::string(c.key_.begin(), c.key_.end()), "01234567");
  EXPECT_FALSE(c.had_iv_);
  EXPECT_EQ(c.ComponentCount(), 0u);  // the transient hash has been released
  EXPECT_EQ(PrefixHash<96>::live, 0);

  c.InitFromText(std::string("k\0y", 3), HashClass::Of<PrefixHash<32>>());  // 32 < 64
  EXPECT_EQ(c.bits_, 32u);
  EXPECT_EQ(c.key_, (std::vector<std::uint8_t>{'k', 0, 'y', 0}));
}

TEST(CipherBase, InitFromTextReportsEveryFailureAsDigestMemory) {
  RecordingCipher c;
  c.InitFromText("x", HashClass::Of<PrefixHash<96>>());
  {
    RecordingCipher failing;
    ExpectThrowWithMessage(
        [&] { failing.InitFromText("abc", HashClass::Of<PrefixHash<96, true>>()); },
        messages::kNoMemoryForDigest);
    EXPECT_FALSE(failing.Initialized());
    // The hash that failed is still owned by the cipher, and goes with it.
    EXPECT_EQ(failing.ComponentCount(), 1u);
    EXPECT_EQ((PrefixHash<96, true>::live), 1);
  }
  EXPECT_EQ((PrefixHash<96, true>::live), 0);
  // A 10-bit digest makes a key size that Init refuses; that too is reported the same way.
  ExpectThrowWithMessage([&] { c.InitFromText("abc", HashClass::Of<PrefixHash<10>>()); },
                         messages::kNoMemoryForDigest);
  EXPECT_FALSE(c.Initialized());
}

TEST(CipherBase, DefaultTextOperationsUseEncryptAndBase64) {
  RecordingCipher c;
  // "abc" XOR 0x5A = 3B 38 39, whose Base64 is "Ozg5" (Python's base64).
  EXPECT_EQ(c.EncryptText("abc"), "Ozg5");
  EXPECT_EQ(c.DecryptText("Ozg5"), "abc");
  EXPECT_EQ(c.EncryptText(""), "");
  EXPECT_EQ(c.DecryptText("Oz"), "");
}

TEST(CipherBase, UpdateTextHashesTheCountedLength) {
  PrefixHash<128> h(nullptr);
  h.Init();
  h.UpdateText(std::string("a\0b", 3));
  h.UpdateText("");
  EXPECT_EQ(h.seen_, std::string("a\0b", 3));
}

// The key derivation end to end: SHA-512 of the empty text starts
// cf83e1357eefb8bdf1542850d66d8007 (FIPS 180-4; Python's hashlib), and ICE2 takes 128 bits of it.
TEST(CipherBase, InitFromTextWithSha512KeysIce2FromTheDigest) {
  Ice2 from_text, from_key;
  from_text.InitFromText("", HashClass::Of<Sha512>());
  from_key.Init(FromHex("CF83E1357EEFB8BDF1542850D66D8007").data(), 128, nullptr);
  BlockCipher64::Block a{}, b{};
  from_text.GetIV(a.data());
  from_key.GetIV(b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(from_text.ComponentCount(), 0u);
}

}  // namespace
}  // namespace enk
