// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/block_cipher64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "algorithms/ice/internal.h"
#include "crypto/algorithms/ice/ice.h"
#include "crypto/base64.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ModeOp = void (BlockCipher::*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);
using test::FromHex;
using test::ToHex;

// Puts a 64-bit block cipher through five chaining modes, mostly by looping over a table of
// member-function pointers so that the same checks meet each mode. Input comes from recorded
// vectors or fixed-seed generators and goes through Ice2 objects, which have to be keyed first. An
// operation moves its object's chaining value on, so a test that needs the starting point again
// takes a second object or calls Reset. Results are compared with a record, a direct call or the
// plain kernel, often together with the chaining value left behind. A small probe cipher exposes
// the base class's own fields.
struct Mode {
  const char* name;  // also the section of modes.vec
  ChainingMode mode;
  ModeOp encrypt;
  ModeOp decrypt;
};
const Mode kModes[] = {
    {"CBC", ChainingMode::cmCBC, &BlockCipher::EncryptCBC, &BlockCipher::DecryptCBC},
    {"CFB8bit", ChainingMode::cmCFB8bit, &BlockCipher::EncryptCFB8bit,
     &BlockCipher::DecryptCFB8bit},
    {"CFBblock", ChainingMode::cmCFBblock, &BlockCipher::EncryptCFBblock,
     &BlockCipher::DecryptCFBblock},
    {"OFB", ChainingMode::cmOFB, &BlockCipher::EncryptOFB, &BlockCipher::DecryptOFB},
    {"CTR", ChainingMode::cmCTR, &BlockCipher::EncryptCTR, &BlockCipher::DecryptCTR},
};

// Splits at commas, so "8,3,5" gives {8, 3, 5}. An empty text gives no chunks, and RunChunks then
// makes no call. std::stoul throws on a part that holds no number.
std::vector<std::uint32_t> Chunks(const std::string& list) {
  std::vector<std::uint32_t> out;
  std::stringstream s(list);
  for (std::string part; std::getline(s, part, ',');) out.push_back(std::stoul(part));
  return out;
}

// Keys c with 128 bits, so the record's Key has to hold 16 bytes. A missing or empty IV goes in as
// a null pointer, and Init then derives the IV by encrypting the zero block.
void KeyFrom(Ice2& c, const test::VecRecord& r) {
  const Bytes iv = r.Has("IV") ? r.Bytes("IV") : Bytes{};
  c.Init(r.Bytes("Key").data(), 128, iv.empty() ? nullptr : iv.data());
}

// Feeds one object in consecutive calls, so its chaining value carries over each cut. The sizes
// must add up to in.size(): a shorter sum leaves 0xAB filler at the end of the result, a longer
// one would run past both buffers.
Bytes RunChunks(Ice2& c, ModeOp op, const Bytes& in, const std::vector<std::uint32_t>& chunks) {
  Bytes out(in.size(), 0xAB);
  std::uint32_t pos = 0;
  for (std::uint32_t n : chunks) {
    (c.*op)(in.data() + pos, out.data() + pos, n);
    pos += n;
  }
  return out;
}

Bytes CurrentCv(BlockCipher& c) {
  Bytes cv(8);
  c.GetIV(cv.data());
  return cv;
}

// Uses the low byte of one draw per byte. std::mt19937 gives the same numbers on each platform for
// a given seed, so a failure repeats; an added draw shifts the data that follows it.
Bytes Random(std::mt19937& rng, std::size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Whole-block runs, tails, cuts between calls and the chaining value left behind, against the
// independent reference, in both directions.
TEST(BlockCipher64, ModesMatchTheReference) {
  for (const Mode& mode : kModes) {
    for (const auto& r : test::ReadVecSection("modes.vec", mode.name)) {
      SCOPED_TRACE(std::string(mode.name) + " record at line " + std::to_string(r.line));
      const auto chunks = Chunks(r.Text("Chunks"));
      Ice2 enc, dec;
      KeyFrom(enc, r);
      KeyFrom(dec, r);
      EXPECT_EQ(ToHex(RunChunks(enc, mode.encrypt, r.Bytes("In"), chunks)), r.Text("Out"));
      EXPECT_EQ(ToHex(CurrentCv(enc)), r.Text("CvAfter"));
      EXPECT_EQ(ToHex(RunChunks(dec, mode.decrypt, r.Bytes("Out"), chunks)), r.Text("In"));
      // Decryption must end on the same chaining value as encryption, because the chain is fed by
      // cipher text, key stream or counter, which are equal in both directions.
      EXPECT_EQ(ToHex(CurrentCv(dec)), r.Text("CvAfter"));
    }
  }
}

TEST(BlockCipher64, CounterIsOneBigEndianNumber) {
  for (const auto& r : test::ReadVecSection("modes.vec", "CTR counter")) {
    Ice2 c;
    KeyFrom(c, r);
    // 17 bytes are two blocks and a tail of one byte, and the tail uses up a counter value too.
    // From an IV of 00000000000000FF the three steps would end at 0000000000000102, with the carry
    // going into the next byte.
    EXPECT_EQ(ToHex(RunChunks(c, &BlockCipher::EncryptCTR, r.Bytes("In"), {17})), r.Text("Out"));
    EXPECT_EQ(ToHex(CurrentCv(c)), r.Text("CvAfter")) << r.Text("IV");
  }
}

// Encrypt/Decrypt follow CipherMode; the text operations ignore it and always use 8-bit CFB.
TEST(BlockCipher64, TextOperationsAlwaysUse8BitCfb) {
  for (const auto& r : test::ReadVecSection("modes.vec", "Text")) {
    const Bytes key = r.Bytes("Key");
    const std::string plain = [&] {
      Bytes b = r.Bytes("In");
      return std::string(b.begin(), b.end());
    }();
    Ice2 c;
    c.Init(key.data(), 128, nullptr);
    ASSERT_EQ(c.CipherMode(), ChainingMode::cmCBC);
    EXPECT_EQ(c.EncryptText(plain), r.Text("Out")) << "line " << r.line;

    Ice2 d;
    d.Init(key.data(), 128, nullptr);
    d.SetCipherMode(ChainingMode::cmOFB);
    EXPECT_EQ(d.DecryptText(r.Text("Out")), plain);

    // The third object ties the record to 8-bit CFB: with that mode selected, Encrypt followed by
    // Base64 has to give the same text.
    Ice2 e;
    e.Init(key.data(), 128, nullptr);
    e.SetCipherMode(ChainingMode::cmCFB8bit);
    std::string raw(plain.size(), '\0');
    e.Encrypt(reinterpret_cast<const std::uint8_t*>(plain.data()),
              reinterpret_cast<std::uint8_t*>(raw.data()), static_cast<std::uint32_t>(raw.size()));
    EXPECT_EQ(EncodeBase64Text(raw), r.Text("Out"));
  }
}

TEST(BlockCipher64, EncryptAndDecryptRouteToTheSelectedMode) {
  std::mt19937 rng(7);
  const Bytes key = Random(rng, 16), data = Random(rng, 29);
  for (const Mode& mode : kModes) {
    Ice2 direct, routed;
    direct.Init(key.data(), 128, nullptr);
    routed.Init(key.data(), 128, nullptr);
    routed.SetCipherMode(mode.mode);
    Bytes a(data.size()), b(data.size());
    (direct.*mode.encrypt)(data.data(), a.data(), 29);
    routed.Encrypt(data.data(), b.data(), 29);
    EXPECT_EQ(a, b) << mode.name;
    // Encrypt has moved the chaining value on; without Reset, Decrypt would not start from the IV
    // and would not give data back.
    routed.Reset();
    routed.Decrypt(b.data(), b.data(), 29);
    EXPECT_EQ(b, data) << mode.name;
  }
}

TEST(BlockCipher64, InPlaceGivesTheSameBytesAsSeparateBuffers) {
  std::mt19937 rng(11);
  for (const Mode& mode : kModes) {
    // In-place decryption is the delicate case: CBC and the CFB modes need the cipher text as
    // chaining input after the plain text has been written over it, so it has to be kept somewhere
    // first.
    for (ModeOp op : {mode.encrypt, mode.decrypt}) {
      const Bytes key = Random(rng, 16), iv = Random(rng, 8), data = Random(rng, 37);
      Ice2 a, b;
      a.Init(key.data(), 128, iv.data());
      b.Init(key.data(), 128, iv.data());
      Bytes separate(data.size()), in_place = data;
      (a.*op)(data.data(), separate.data(), 37);
      (b.*op)(in_place.data(), in_place.data(), 37);
      EXPECT_EQ(separate, in_place) << mode.name;
      EXPECT_EQ(CurrentCv(a), CurrentCv(b)) << mode.name;
    }
  }
}

TEST(BlockCipher64, ResetReturnsToTheIvAndModeChangesContinue) {
  std::mt19937 rng(13);
  const Bytes key = Random(rng, 16), data = Random(rng, 16);
  for (const Mode& mode : kModes) {
    Ice2 c;
    c.Init(key.data(), 128, nullptr);
    Bytes first(16), second(16), third(16);
    (c.*mode.encrypt)(data.data(), first.data(), 16);
    (c.*mode.encrypt)(data.data(), second.data(), 16);
    c.Reset();
    (c.*mode.encrypt)(data.data(), third.data(), 16);
    EXPECT_NE(first, second) << mode.name;
    EXPECT_EQ(first, third) << mode.name;
  }
  // Switching mode keeps the chaining value: OFB after CBC starts from the last CBC block.
  Ice2 switched, fresh;
  switched.Init(key.data(), 128, nullptr);
  Bytes cbc(8), ofb(8), expected(8);
  switched.EncryptCBC(data.data(), cbc.data(), 8);
  switched.SetCipherMode(ChainingMode::cmOFB);
  switched.Encrypt(data.data(), ofb.data(), 8);
  // The single CBC block just made is the chaining value, so OFB started with it as the IV must
  // give the same bytes.
  fresh.Init(key.data(), 128, cbc.data());
  fresh.EncryptOFB(data.data(), expected.data(), 8);
  EXPECT_EQ(ofb, expected);
}

// A 64-bit cipher of our own whose fields the test can see.
class ProbeCipher final : public BlockCipher64 {
 public:
  const Block& iv() const { return iv_; }
  const Block& cv() const { return cv_; }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    Block x;
    std::copy(in, in + 8, x.begin());  // in and out may be the same block
    // Rotates the block left by one byte and adds 1 + key0_ to each byte, modulo 256. With key0_ =
    // 0 the bytes 0, 1, ..., 7 become 2, 3, ..., 8, 1.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(x[(i + 1) % 8] + 1 + key0_);
  }
  Bytes setup_key_;
  std::uint32_t setup_bits_ = 0;
  bool initialized_at_setup_ = false;

 protected:
  void SetupKey(const std::uint8_t* key, std::uint32_t bits) override {
    // Rounds the bits up to whole bytes: 20 bits give (20 + 7) / 8 = 3, so the half-used third
    // byte is copied too.
    setup_key_.assign(key, key + (bits + 7) / 8);
    setup_bits_ = bits;
    initialized_at_setup_ = initialized_;
    // Init without an IV encrypts the zero block, and EncryptBlock adds key0_, so the key has to
    // be set up before that.
    key0_ = key[0];
  }

 private:
  std::uint8_t key0_ = 0;
};

TEST(BlockCipher64, WipedStateAndInitOrder) {
  const BlockCipher64::Block ff = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ProbeCipher c;
  EXPECT_EQ(c.iv(), ff);
  EXPECT_EQ(c.cv(), ff);
  EXPECT_EQ(c.BlockSize(), 64);
  EXPECT_EQ(BlockCipher64::GetBlockSize(), 64);

  const std::uint8_t key[3] = {9, 8, 7};
  c.Init(key, 20, nullptr);
  EXPECT_EQ(c.setup_key_, (Bytes{9, 8, 7}));
  EXPECT_EQ(c.setup_bits_, 20u);
  EXPECT_TRUE(c.initialized_at_setup_);
  // No IV: the encryption of the zero block, each byte 0 + 1 + key[0].
  const BlockCipher64::Block ten = {10, 10, 10, 10, 10, 10, 10, 10};
  EXPECT_EQ(c.iv(), ten);
  EXPECT_EQ(c.cv(), ten);

  c.Wipe();
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(c.iv(), ff);
  EXPECT_EQ(c.cv(), ff);
}

// Before any byte is read or written, every operation that needs a key says so.
TEST(BlockCipher64, NotInitializedFailsFirstAndTouchesNothing) {
  std::mt19937 rng(17);
  const Bytes key = Random(rng, 16);
  Ice2 never;
  Ice2 wiped;
  wiped.Init(key.data(), 128, nullptr);
  wiped.Wipe();
  for (Ice2* c : {&never, &wiped}) {
    const Bytes in(16, 0x11);
    Bytes out(16, 0xAB);
    // Runs the call and expects a BlockCipherError with the not-initialized message. The check of
    // out comes after each call, so a stray write is reported under the name of the operation that
    // made it.
    auto expect_refused = [&](auto&& call, const char* what) {
      try {
        call();
        ADD_FAILURE() << what << " did not raise";
      } catch (const BlockCipherError& e) {
        EXPECT_STREQ(e.what(), messages::kCipherNotInitialized) << what;
      }
      EXPECT_EQ(out, Bytes(16, 0xAB)) << what;
    };
    for (const Mode& mode : kModes) {
      // Size 0 has no bytes to process and must still be refused; 3 is a partial block and 16 two
      // whole ones.
      for (std::uint32_t size : {0u, 3u, 16u}) {
        expect_refused([&] { ((*c).*mode.encrypt)(in.data(), out.data(), size); }, mode.name);
        expect_refused([&] { ((*c).*mode.decrypt)(in.data(), out.data(), size); }, mode.name);
      }
      c->SetCipherMode(mode.mode);
      expect_refused([&] { c->Encrypt(in.data(), out.data(), 16); }, "Encrypt");
      expect_refused([&] { c->Decrypt(in.data(), out.data(), 16); }, "Decrypt");
    }
    expect_refused([&] { c->Reset(); }, "Reset");
    expect_refused([&] { c->SetIV(in.data()); }, "SetIV");
    expect_refused([&] { c->GetIV(out.data()); }, "GetIV");
    expect_refused([&] { c->EncryptText("abc"); }, "EncryptText");
    expect_refused([&] { c->EncryptText(""); }, "EncryptText of the empty text");
    // "YWJj" is valid Base64 for "abc", so the refusal cannot come from the text.
    expect_refused([&] { c->DecryptText("YWJj"); }, "DecryptText");
  }
}

}  // namespace
}  // namespace enk

namespace enk {
namespace {

// Every block kernel of ICE2 against the plain one-block path, in every mode and direction:
// random keys, IVs and lengths (across the runs of blocks the bulk hooks take at a time, with
// and without tails), random cuts into calls, in place and at misaligned addresses. Bytes and
// the chaining value left behind must agree after every call.
TEST(BlockCipher64, FastKernelsGiveThePlainBytes) {
  std::mt19937 rng(31);
  std::vector<Kernel> kernels = ice::kKernels.Available();
  // Available must list kPlain first, or this would drop a kernel that needs testing. Where it is
  // the sole entry, the loops below do not run.
  kernels.erase(kernels.begin());  // kPlain, the reference
  const std::uint32_t kLengths[] = {0, 1, 7, 8, 9, 63, 64, 65, 127, 136, 511, 512, 513, 1029, 4100};
  for (Kernel kernel : kernels) {
    for (const Mode& mode : kModes) {
      for (bool encrypt : {true, false}) {
        const ModeOp op = encrypt ? mode.encrypt : mode.decrypt;
        for (std::uint32_t length : kLengths) {
          SCOPED_TRACE(std::string(KernelName(kernel)) + " " + mode.name +
                       (encrypt ? " encrypt " : " decrypt ") + std::to_string(length));
          const Bytes key = Random(rng, 16), iv = Random(rng, 8);
          const Bytes data = Random(rng, length);
          Ice2 plain, fast;
          ASSERT_TRUE(ice::SetKernel(plain, Kernel::kPlain));
          ASSERT_TRUE(ice::SetKernel(fast, kernel));
          plain.Init(key.data(), 128, iv.data());
          fast.Init(key.data(), 128, iv.data());

          // The fast object works in place at an odd offset, the plain one between separate
          // buffers; both take the same random cuts.
          const std::size_t offset = 1 + rng() % 7;
          // Holds 1 to 7 guard bytes, the data and 8 more guard bytes; the guards' 0xEE is checked
          // once the loop is done.
          Bytes work(offset + length + 8, 0xEE);
          std::copy(data.begin(), data.end(), work.begin() + static_cast<std::ptrdiff_t>(offset));
          Bytes want(length, 0xAB);
          std::uint32_t pos = 0;
          while (pos < length) {
            std::uint32_t n = 1 + static_cast<std::uint32_t>(rng() % (length - pos));
            // Rounds up to a multiple of 8, capped by what is left: 13 becomes 16 with 100 bytes
            // left, but 15 with 15 left. Since n is at least 1, the loop ends.
            if (rng() % 2 == 0) n = std::min(length - pos, 8 * (1 + n / 8));  // whole blocks
            (plain.*op)(data.data() + pos, want.data() + pos, n);
            (fast.*op)(work.data() + offset + pos, work.data() + offset + pos, n);
            pos += n;
            ASSERT_EQ(ToHex(Bytes(work.begin() + static_cast<std::ptrdiff_t>(offset),
                                  work.begin() + static_cast<std::ptrdiff_t>(offset + pos))),
                      ToHex(Bytes(want.begin(), want.begin() + pos)));
            ASSERT_EQ(CurrentCv(fast), CurrentCv(plain));
          }
          // Nothing outside the buffer was touched.
          EXPECT_TRUE(std::all_of(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(offset),
                                  [](std::uint8_t b) { return b == 0xEE; }));
          EXPECT_TRUE(
              std::all_of(work.end() - 8, work.end(), [](std::uint8_t b) { return b == 0xEE; }));
        }
      }
    }
  }
}

// The counter wraps from FF...FF to 00...00 inside one run of blocks handed to a kernel.
TEST(BlockCipher64, FastCounterWrapsLikeThePlainOne) {
  const Bytes key(16, 0x42);
  // The 323 bytes take 41 counter values, the last for the 3-byte tail. From F0 in the low byte,
  // 16 steps reach zero and the other 25 give 0x19, the literal checked below.
  const Bytes iv = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
  const Bytes data(8 * 40 + 3, 0x00);
  for (Kernel kernel : ice::kKernels.Available()) {
    Ice2 plain, fast;
    ice::SetKernel(plain, Kernel::kPlain);
    ice::SetKernel(fast, kernel);
    plain.Init(key.data(), 128, iv.data());
    fast.Init(key.data(), 128, iv.data());
    Bytes want(data.size()), got(data.size());
    plain.EncryptCTR(data.data(), want.data(), static_cast<std::uint32_t>(data.size()));
    fast.EncryptCTR(data.data(), got.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(got, want) << KernelName(kernel);
    EXPECT_EQ(ToHex(CurrentCv(fast)), "0000000000000019") << KernelName(kernel);
  }
}

}  // namespace
}  // namespace enk
