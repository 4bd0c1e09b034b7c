// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/algorithms/ice/ice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <latch>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "algorithms/ice/internal.h"
#include "cpu/features.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

using test::ReadVecSection;
using test::ToHex;
using test::VecRecord;
using Block = BlockCipher64::Block;

Block ToBlock(const std::vector<std::uint8_t>& bytes) {
  Block b{};
  EXPECT_EQ(bytes.size(), b.size());
  std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
  return b;
}

bool AllZero(const CustomIce::KeySchedule& schedule) {
  return std::all_of(schedule.begin(), schedule.end(),
                     [](const CustomIce::Subkey& k) { return k == CustomIce::Subkey{}; });
}

// Keys the cipher from a vector record without an IV, as the library does.
template <class C>
void InitFrom(C& c, const VecRecord& r) {
  const auto key = r.Bytes("Key");
  c.Init(key.data(), static_cast<std::uint32_t>(r.Number("KeyBits")), nullptr);
}

// Known answers both ways, with separate buffers and with one buffer as input and output, on
// every kernel this machine runs.
template <class C>
void CheckKnownAnswers(const std::string& section) {
  for (Kernel kernel : ice::kKernels.Available()) {
    for (const VecRecord& r : ReadVecSection("ice.vec", section)) {
      SCOPED_TRACE(section + " record at line " + std::to_string(r.line) + ", kernel " +
                   KernelName(kernel));
      C c;
      ASSERT_TRUE(ice::SetKernel(c, kernel));
      InitFrom(c, r);
      const Block plain = ToBlock(r.Bytes("In"));
      const Block cipher = ToBlock(r.Bytes("Out"));

      Block out{};
      c.EncryptBlock(plain.data(), out.data());
      EXPECT_EQ(ToHex(out), ToHex(cipher));
      c.DecryptBlock(cipher.data(), out.data());
      EXPECT_EQ(ToHex(out), ToHex(plain));

      Block in_place = plain;
      c.EncryptBlock(in_place.data(), in_place.data());
      EXPECT_EQ(ToHex(in_place), ToHex(cipher));
      c.DecryptBlock(in_place.data(), in_place.data());
      EXPECT_EQ(ToHex(in_place), ToHex(plain));

      // The same answers from the kernel's batches (the one-block path above is shared by every
      // kernel): CBC decryption of copies of the ciphertext from a zero IV decrypts every block
      // through the bulk path, and block-CFB decryption of copies of the plaintext from the
      // plaintext as IV encrypts every block. The counts take one and two sets of the wide
      // kernels, whole and in part.
      for (std::size_t count : {16u, 100u, 168u}) {
        SCOPED_TRACE(std::to_string(count) + " blocks");
        const Block zero{};
        std::vector<std::uint8_t> batch(8 * count), out_batch(8 * count);
        for (std::size_t j = 0; j < count; ++j)
          std::copy(cipher.begin(), cipher.end(), &batch[8 * j]);
        InitFrom(c, r);
        c.SetIV(zero.data());
        c.DecryptCBC(batch.data(), out_batch.data(), static_cast<std::uint32_t>(batch.size()));
        for (std::size_t j = 0; j < count; ++j) {
          Block want = plain;
          if (j > 0) {
            for (std::size_t i = 0; i < 8; ++i) want[i] ^= cipher[i];
          }
          ASSERT_EQ(ToHex(ToBlock({&out_batch[8 * j], &out_batch[8 * j + 8]})), ToHex(want))
              << "CBC decryption, block " << j;
        }
        for (std::size_t j = 0; j < count; ++j)
          std::copy(plain.begin(), plain.end(), &batch[8 * j]);
        c.SetIV(plain.data());
        c.DecryptCFBblock(batch.data(), out_batch.data(), static_cast<std::uint32_t>(batch.size()));
        Block want = plain;
        for (std::size_t i = 0; i < 8; ++i) want[i] ^= cipher[i];
        for (std::size_t j = 0; j < count; ++j) {
          ASSERT_EQ(ToHex(ToBlock({&out_batch[8 * j], &out_batch[8 * j + 8]})), ToHex(want))
              << "block-CFB decryption, block " << j;
        }
      }
    }
  }
}

TEST(Ice2Test, KnownAnswersBothWays) {
  for (const char* section : {"ICE2/Published", "ICE2/Random", "ICE2/ShortKey"}) {
    CheckKnownAnswers<Ice2>(section);
  }
}

TEST(IceLevel1Test, KnownAnswersBothWays) {
  for (const char* section : {"ICE/Published", "ICE/Random"}) CheckKnownAnswers<Ice>(section);
}

TEST(Ice2Test, SelfTestPasses) {
  EXPECT_TRUE(Ice2::SelfTest());
  EXPECT_TRUE(Ice::SelfTest());
}

TEST(Ice2Test, ShortKeyHasTheScheduleOfItsZeroPaddedForm) {
  for (const VecRecord& r : ReadVecSection("ice.vec", "ICE2/ShortKey")) {
    const auto bits = static_cast<std::uint32_t>(r.Number("KeyBits"));
    SCOPED_TRACE("KeyBits = " + std::to_string(bits));
    const auto key = r.Bytes("Key");
    std::array<std::uint8_t, 16> padded{};
    std::copy_n(key.begin(), bits / 8, padded.begin());

    Ice2 short_key, full_key;
    short_key.Init(key.data(), bits, nullptr);
    full_key.Init(padded.data(), 128, nullptr);
    EXPECT_TRUE(short_key.Schedule() == full_key.Schedule());
  }

  // Four bits are less than a byte: nothing of the key is used.
  const std::uint8_t nibble[1] = {0xFF};
  const std::array<std::uint8_t, 16> zero{};
  Ice2 four_bits, all_zero;
  four_bits.Init(nibble, 4, nullptr);
  all_zero.Init(zero.data(), 128, nullptr);
  EXPECT_TRUE(four_bits.Schedule() == all_zero.Schedule());
  EXPECT_FALSE(AllZero(all_zero.Schedule()));  // the zero key still gives non-zero subkeys
}

// An object never keyed and one keyed then wiped refuse blocks alike, writing nothing.
TEST(Ice2Test, UnkeyedObjectRaisesAndLeavesOutputUntouched) {
  const auto r = ReadVecSection("ice.vec", "ICE2/Published").at(0);
  Ice2 fresh;
  Ice2 wiped;
  InitFrom(wiped, r);
  EXPECT_EQ(wiped.Rounds(), 32u);
  wiped.Wipe();

  for (Ice2* c : {&fresh, &wiped}) {
    EXPECT_FALSE(c->Initialized());
    EXPECT_EQ(c->Rounds(), 0u);
    EXPECT_TRUE(AllZero(c->Schedule()));

    const Block in = {1, 2, 3, 4, 5, 6, 7, 8};
    Block out;
    out.fill(0xA5);
    for (bool encrypt : {true, false}) {
      try {
        encrypt ? c->EncryptBlock(in.data(), out.data()) : c->DecryptBlock(in.data(), out.data());
        ADD_FAILURE() << "no exception, encrypt = " << encrypt;
      } catch (const BlockCipherError& e) {
        EXPECT_STREQ(e.what(), "Cipher not initialized");
      }
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
    }
  }
}

TEST(Ice2Test, SBoxColumnsArePermutationsInEveryBoxAndRow) {
  const ice::SBoxes& table = ice::SBoxTable();
  for (int box = 0; box < 4; ++box) {
    for (std::uint32_t row = 0; row < 4; ++row) {
      std::vector<std::uint32_t> entries;
      for (std::uint32_t column = 0; column < 256; ++column) {
        // Row bits are the outer bits (9 and 0) of the 10-bit input.
        const std::uint32_t v = (row >> 1) << 9 | column << 1 | (row & 1);
        entries.push_back(table[box][v]);
        // Each entry is an 8-bit S-box output spread over the permuted bits of its box.
        EXPECT_LE(std::bitset<32>(table[box][v]).count(), 8u);
      }
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end())
          << "box " << box << " row " << row;
    }
  }
  // The benchmark hook computes the same table as the shared build, and both agree with the
  // entry-by-entry build of the definition.
  ice::SBoxes own{}, plain{};
  ice::BuildSBoxes(own);
  ice::BuildSBoxesPlain(plain);
  EXPECT_TRUE(own == table);
  EXPECT_TRUE(plain == table);
}

// The word-at-a-time subkey build against the bit-by-bit one of the definition, for both
// levels, every whole-byte key length and random keys.
TEST(Ice2Test, KeyScheduleMatchesTheBitwiseBuild) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 200; ++trial) {
    std::array<std::uint8_t, 16> key;
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    if (trial == 0) key.fill(0);
    if (trial == 1) key.fill(0xFF);
    const std::uint32_t level = 1 + trial % 2;
    const std::uint32_t bits = 4 + 4 * static_cast<std::uint32_t>(rng() % (16 * level));
    SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(bits) + " bits, key " +
                 ToHex(key));
    Ice2 ice2;
    Ice ice1;
    CustomIce& c = level == 2 ? static_cast<CustomIce&>(ice2) : ice1;
    c.Init(key.data(), bits, nullptr);
    EXPECT_TRUE(c.Schedule() == ice::PlainKeySchedule(key.data(), bits, level));
  }
}

// The kernels to hold against kPlain: every other one this machine runs.
std::vector<Kernel> FastKernels() {
  std::vector<Kernel> kernels = ice::kKernels.Available();
  kernels.erase(kernels.begin());  // kPlain
  return kernels;
}

// Where the processor and the system offer what the GF(2^8) kernel needs, it is among the
// kernels every test runs and the one a new object takes; elsewhere the tests cannot run it,
// and this says so.
TEST(Ice2Test, TheGfniKernelRunsWhereTheProcessorHasIt) {
  if (!cpu::Detected().gfni_avx512) {
    GTEST_SKIP() << "no GFNI with AVX-512 F/BW/VL here (or not in this build): the gfni kernel "
                    "is not tested on this machine";
  }
  EXPECT_TRUE(ice::kKernels.Supported(Kernel::kGfni));
  EXPECT_EQ(ice::kKernels.Best(), Kernel::kGfni);
  EXPECT_EQ(ice::kKernels.Available().back(), Kernel::kGfni);
}

// The same for its 256-bit form, which needs GFNI and AVX2 only (and so runs, and is tested,
// wherever the 512-bit form does too).
TEST(Ice2Test, TheGfni256KernelRunsWhereTheProcessorHasIt) {
  if (!cpu::Detected().gfni_avx2) {
    GTEST_SKIP() << "no GFNI with AVX2 here (or not in this build): the gfni256 kernel is not "
                    "tested on this machine";
  }
  EXPECT_TRUE(ice::kKernels.Supported(Kernel::kGfni256));
  if (!cpu::Detected().gfni_avx512) {
    EXPECT_EQ(ice::kKernels.Best(), Kernel::kGfni256);
  }
}

TEST(Ice2Test, KernelSelection) {
  EXPECT_TRUE(ice::kKernels.Supported(Kernel::kPlain));
  EXPECT_TRUE(ice::kKernels.Supported(Kernel::kScalar));
  EXPECT_FALSE(ice::kKernels.Supported(Kernel::kAvx2));
  EXPECT_TRUE(ice::kKernels.Supported(ice::kKernels.Best()));
  EXPECT_EQ(ice::kKernels.Available().front(), Kernel::kPlain);
  Ice2 c;
  EXPECT_EQ(ice::CurrentKernel(c), ice::kKernels.Best());
  // kAvx2 is a kernel of other algorithms, never of ICE.
  for (Kernel k : {Kernel::kPlain, Kernel::kScalar, Kernel::kGather, Kernel::kMixed,
                   Kernel::kGfni256, Kernel::kGfni, Kernel::kAvx2}) {
    const Kernel before = ice::CurrentKernel(c);
    EXPECT_EQ(ice::SetKernel(c, k), ice::kKernels.Supported(k)) << KernelName(k);
    EXPECT_EQ(ice::CurrentKernel(c), ice::kKernels.Supported(k) ? k : before) << KernelName(k);
  }
}

// An object's kernel changed after keying, and its key changed after batches ran, still gives
// the plain bytes in batches both ways: a kernel's own form of the round keys follows the key
// and the kernel, however they come.
TEST(Ice2Test, BatchesFollowKernelAndKeyChanges) {
  std::mt19937 rng(41);
  const auto random_bytes = [&rng](std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  const std::vector<std::uint8_t> data = random_bytes(8 * 150);
  const auto size = static_cast<std::uint32_t>(data.size());
  for (Kernel first : FastKernels()) {
    for (Kernel second : FastKernels()) {
      SCOPED_TRACE(std::string(KernelName(first)) + " then " + KernelName(second));
      Ice2 c, plain;
      ASSERT_TRUE(ice::SetKernel(plain, Kernel::kPlain));
      ASSERT_TRUE(ice::SetKernel(c, first));
      // Each step: key (or not), choose the kernel, then CTR and CBC decryption of the data.
      for (int step = 0; step < 4; ++step) {
        if (step == 0 || step == 2) {
          const std::vector<std::uint8_t> key = random_bytes(16), iv = random_bytes(8);
          c.Init(key.data(), 128, iv.data());
          plain.Init(key.data(), 128, iv.data());
        }
        if (step == 1 || step == 3) {
          ASSERT_TRUE(ice::SetKernel(c, step == 1 ? second : first));
        }
        std::vector<std::uint8_t> got(data.size()), want(data.size());
        c.Reset();
        plain.Reset();
        c.EncryptCTR(data.data(), got.data(), size);
        plain.EncryptCTR(data.data(), want.data(), size);
        EXPECT_EQ(got, want) << "CTR, step " << step;
        c.Reset();
        plain.Reset();
        c.DecryptCBC(data.data(), got.data(), size);
        plain.DecryptCBC(data.data(), want.data(), size);
        EXPECT_EQ(got, want) << "CBC decryption, step " << step;
      }
    }
  }
}

// Single blocks (the IV of Init among them) through every kernel's one-block transform give the
// bytes of the plain transform, both ways, at both levels, in place or not.
TEST(Ice2Test, EveryKernelMatchesThePlainBlockTransform) {
  std::mt19937 rng(29);
  for (Kernel kernel : FastKernels()) {
    SCOPED_TRACE(KernelName(kernel));
    for (int trial = 0; trial < 100; ++trial) {
      std::array<std::uint8_t, 16> key;
      for (auto& b : key) b = static_cast<std::uint8_t>(rng());
      Block block;
      for (auto& b : block) b = static_cast<std::uint8_t>(rng());
      Ice2 plain2, fast2;
      Ice plain1, fast1;
      for (auto [plain, fast, bits] :
           {std::tuple<CustomIce*, CustomIce*, std::uint32_t>{&plain2, &fast2, 128},
            {&plain1, &fast1, 64}}) {
        ASSERT_TRUE(ice::SetKernel(*plain, Kernel::kPlain));
        ASSERT_TRUE(ice::SetKernel(*fast, kernel));
        plain->Init(key.data(), bits, nullptr);
        fast->Init(key.data(), bits, nullptr);
        Block want_iv{}, got_iv{};
        plain->GetIV(want_iv.data());
        fast->GetIV(got_iv.data());
        EXPECT_EQ(ToHex(got_iv), ToHex(want_iv));

        Block want{}, got{};
        plain->EncryptBlock(block.data(), want.data());
        fast->EncryptBlock(block.data(), got.data());
        EXPECT_EQ(ToHex(got), ToHex(want));
        plain->DecryptBlock(block.data(), want.data());
        got = block;
        fast->DecryptBlock(got.data(), got.data());
        EXPECT_EQ(ToHex(got), ToHex(want));

        // Keying again, by Init or by SetupLevelKey alone, must drop what the first key's
        // decryptions derived.
        std::array<std::uint8_t, 16> other = key;
        other[trial % 8] ^= 0x80;
        plain->Init(other.data(), bits, nullptr);
        fast->Init(other.data(), bits, nullptr);
        plain->DecryptBlock(block.data(), want.data());
        fast->DecryptBlock(block.data(), got.data());
        EXPECT_EQ(ToHex(got), ToHex(want));
        plain->SetupLevelKey(key.data(), bits, bits / 64);
        fast->SetupLevelKey(key.data(), bits, bits / 64);
        plain->DecryptBlock(block.data(), want.data());
        fast->DecryptBlock(block.data(), got.data());
        EXPECT_EQ(ToHex(got), ToHex(want));
      }
    }
  }
}

// In a process of its own (as ctest runs each test) this is the very first construction, made
// on several threads at once; either way the table is built exactly once.
TEST(Ice2Test, SBoxTableIsBuiltOnceAcrossThreadsAndObjects) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::array<bool, kThreads> ok{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      ok[t] = Ice2::SelfTest();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(std::all_of(ok.begin(), ok.end(), [](bool b) { return b; }));
  EXPECT_TRUE(ice::SBoxesReady());
  EXPECT_EQ(ice::SBoxBuildCount(), 1);

  Ice2 another;
  Ice level1;
  EXPECT_EQ(ice::SBoxBuildCount(), 1);
}

TEST(Ice2Test, ClassLevelAnswersWithAndWithoutAnObject) {
  EXPECT_EQ(Ice2::GetId(), 22);
  EXPECT_EQ(Ice2::GetAlgorithm(), "Ice2");
  EXPECT_EQ(Ice2::GetMaxKeySize(), 128);
  EXPECT_EQ(Ice2::GetBlockSize(), 64);

  Ice2 ice2;
  const Cipher& cipher = ice2;
  const BlockCipher& block_cipher = ice2;
  EXPECT_EQ(cipher.Id(), 22);
  EXPECT_EQ(cipher.Algorithm(), "Ice2");
  EXPECT_EQ(cipher.MaxKeySize(), 128);
  EXPECT_EQ(block_cipher.BlockSize(), 64);

  Ice ice1;
  const Cipher& level1 = ice1;
  EXPECT_EQ(level1.Id(), -1);
  EXPECT_EQ(level1.Algorithm(), "Ice");
  EXPECT_EQ(level1.MaxKeySize(), 64);
}

template <class C>
void CheckKeySizes(std::uint32_t max_bits) {
  const std::array<std::uint8_t, 32> key{0x5A, 0xC3, 0x17};
  for (std::uint32_t bits = 4; bits <= max_bits; bits += 4) {
    C c;
    c.Init(key.data(), bits, nullptr);
    EXPECT_TRUE(c.Initialized()) << bits;
    EXPECT_EQ(c.Rounds(), max_bits / 4) << bits;
  }
  std::vector<std::uint32_t> refused = {0, max_bits + 4, max_bits + 8, 0xFFFFFFFCu};
  for (std::uint32_t bits = 1; bits <= max_bits + 1; ++bits) {
    if (bits % 4 != 0) refused.push_back(bits);
  }
  for (std::uint32_t bits : refused) {
    C c;
    c.Init(key.data(), max_bits, nullptr);  // a refused re-key must leave it wiped
    try {
      c.Init(key.data(), bits, nullptr);
      ADD_FAILURE() << "accepted " << bits << " bits";
    } catch (const CipherError& e) {
      EXPECT_STREQ(e.what(), "Invalid key size") << bits;
    }
    EXPECT_FALSE(c.Initialized()) << bits;
    EXPECT_EQ(c.Rounds(), 0u) << bits;
    EXPECT_TRUE(AllZero(c.Schedule())) << bits;
  }
}

TEST(Ice2Test, InitAcceptsMultiplesOfFourUpToTheMaximum) {
  CheckKeySizes<Ice2>(128);
  CheckKeySizes<Ice>(64);
}

// Level 0 would leave a cipher of no rounds and level 3 would overrun the 32-subkey schedule.
TEST(Ice2Test, UnsupportedLevelIsRefusedAndLeavesTheObjectWiped) {
  const std::array<std::uint8_t, 16> key{1, 2, 3};
  for (std::uint32_t level : {0u, 3u, 0x10000001u}) {
    Ice2 c;
    c.Init(key.data(), 128, nullptr);
    EXPECT_THROW(c.SetupLevelKey(key.data(), 128, level), std::invalid_argument) << level;
    EXPECT_FALSE(c.Initialized()) << level;
    EXPECT_EQ(c.Rounds(), 0u) << level;
    EXPECT_TRUE(AllZero(c.Schedule())) << level;
  }
}

}  // namespace
}  // namespace enk
