// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/algorithms/sha512/sha512.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "algorithms/sha512/internal.h"
#include "tests/support/vec_file.h"

namespace enk {
namespace {

using test::ReadVecFile;
using test::ToHex;
using test::VecRecord;
using Digest = std::array<std::uint8_t, 64>;

// FIPS 180-4 §5.3.5.
constexpr std::array<std::uint64_t, 8> kInitialValue = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// A record holds either the message itself or a length and one byte repeated that often.
std::vector<std::uint8_t> Message(const VecRecord& r) {
  // "In" takes precedence: when a record has it, "Len" and "Pattern" are never read.
  if (r.Has("In")) return r.Bytes("In");
  // Parentheses select the count-and-value constructor; braces would ask for a list of two
  // elements. at(0) throws on an empty "Pattern" instead of reading past its end.
  return std::vector<std::uint8_t>(static_cast<std::size_t>(r.Number("Len")),
                                   r.Bytes("Pattern").at(0));
}

// Because 7 is odd, the bytes repeat only after 256 positions, so neighbouring 128-byte blocks
// differ: byte 0 is 1 and byte 128 is 897 mod 256 = 129. A block that is skipped, repeated or
// swapped with its neighbour therefore changes the input.
std::vector<std::uint8_t> Patterned(std::size_t n) {
  std::vector<std::uint8_t> m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return m;
}

// The compression function by one kernel of sha512::kKernels (one this machine runs).
void Compress(Kernel kernel, sha512::State& state, const std::uint8_t* blocks, std::size_t count) {
  const sha512::Implementation* found = sha512::kKernels.Find(kernel);
  // A fatal assertion leaves only this function, and it needs a void return type, which is why the
  // result comes back through state. After a failure the caller carries on with state unchanged.
  ASSERT_NE(found, nullptr) << KernelName(kernel);
  found->compress(state, blocks, count);
}

Digest DigestOf(const std::vector<std::uint8_t>& message, Kernel kernel = Kernel::kPlain) {
  Sha512 h;
  // EXPECT rather than ASSERT, since this function returns a value. A refused kernel is reported,
  // and the digest is still computed with the kernel the object already had. The cast below limits
  // messages to less than 2^32 bytes.
  EXPECT_TRUE(sha512::SetKernel(h, kernel)) << KernelName(kernel);
  Digest d{};
  h.Init();
  h.Update(message.data(), static_cast<std::uint32_t>(message.size()));
  h.Final(d.data());
  return d;
}

// Checks every observable part of the running digest, but not the chosen kernel, which is meant to
// survive Final and Wipe.
void ExpectWiped(const Sha512& h) {
  EXPECT_FALSE(h.Initialized());
  EXPECT_EQ(h.LengthHigh(), 0u);
  EXPECT_EQ(h.LengthLow(), 0u);
  EXPECT_EQ(h.BufferFill(), 0u);
  EXPECT_EQ(h.State(), (std::array<std::uint64_t, 8>{}));
  EXPECT_EQ(h.BlockBuffer(), (std::array<std::uint8_t, Sha512::kBlockBytes>{}));
}

void ExpectNotInitializedError(auto&& call) {
  try {
    call();
    ADD_FAILURE() << "no HashError raised";
  } catch (const HashError& e) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses. Only HashError is caught, so an exception of an unrelated type leaves the helper
    // and fails the test.
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
}

TEST(Sha512Test, KnownAnswersInOneUpdate) {
  const auto records = ReadVecFile("sha512.vec");
  // Without this minimum, an empty record list would let the loops below pass with nothing
  // checked.
  ASSERT_GE(records.size(), 20u);
  for (Kernel kernel : sha512::kKernels.Available()) {
    for (const auto& r : records) {
      SCOPED_TRACE(testing::Message()
                   << "sha512.vec line " << r.line << ", kernel " << KernelName(kernel));
      const Digest d = DigestOf(Message(r), kernel);
      EXPECT_EQ(ToHex(d), r.Text("Out"));
    }
  }
}

TEST(Sha512Test, KernelSelection) {
  EXPECT_EQ(sha512::kKernels.Available().front(), Kernel::kPlain);
  Sha512 h;
  // A new object starts with the best kernel, so a test that needs a particular one has to call
  // SetKernel first.
  EXPECT_EQ(sha512::CurrentKernel(h), sha512::kKernels.Best());
  for (Kernel k : {Kernel::kPlain, Kernel::kScalar, Kernel::kAvx2, Kernel::kGather}) {
    // Read again on each pass, because an accepted kernel becomes the current one. If kScalar is
    // accepted and kAvx2 then refused, the object must still report kScalar.
    const Kernel before = sha512::CurrentKernel(h);
    EXPECT_EQ(sha512::SetKernel(h, k), sha512::kKernels.Supported(k)) << KernelName(k);
    EXPECT_EQ(sha512::CurrentKernel(h), sha512::kKernels.Supported(k) ? k : before)
        << KernelName(k);
  }
  // The choice outlives the digest: Final and Wipe clear the state, not the kernel.
  ASSERT_TRUE(sha512::SetKernel(h, Kernel::kPlain));
  h.Init();
  Digest d{};
  h.Final(d.data());
  h.Wipe();
  EXPECT_EQ(sha512::CurrentKernel(h), Kernel::kPlain);
}

TEST(Sha512Test, ChunkedUpdatesGiveTheSameDigest) {
  // The fixed seed makes a failing split repeatable with the same standard library. The generator
  // runs on across records and kernels, so each of them is cut differently.
  std::mt19937 rng(1804);
  // Sizes from 0 to past two blocks; one call in four is empty.
  std::uniform_int_distribution<std::uint32_t> size_of(0, 300);
  std::bernoulli_distribution empty(0.25);
  for (Kernel kernel : sha512::kKernels.Available()) {
    for (const auto& r : ReadVecFile("sha512.vec")) {
      SCOPED_TRACE(testing::Message()
                   << "sha512.vec line " << r.line << ", kernel " << KernelName(kernel));
      const auto message = Message(r);
      Sha512 h;
      ASSERT_TRUE(sha512::SetKernel(h, kernel));
      h.Init();
      std::size_t at = 0;
      while (at < message.size()) {
        // An empty piece leaves the position where it was and the loop simply draws again; min
        // keeps the last piece inside the message.
        const std::size_t n =
            std::min<std::size_t>(empty(rng) ? 0 : size_of(rng), message.size() - at);
        h.Update(message.data() + at, static_cast<std::uint32_t>(n));
        at += n;
      }
      // An empty Update after the last byte must change nothing. For an empty message the loop
      // never runs, and this is the only Update before Final.
      h.Update(message.data() + at, 0);
      Digest d{};
      h.Final(d.data());
      EXPECT_EQ(ToHex(d), r.Text("Out"));
    }
  }
}

// Update compresses whole blocks straight from the caller's buffer; a buffer at any alignment,
// fed in pieces that span several blocks, must give the published digests.
TEST(Sha512Test, MisalignedBuffersAndLongPiecesGiveTheSameDigest) {
  std::mt19937 rng(5120);
  std::uniform_int_distribution<std::uint32_t> size_of(0, 1100);
  for (Kernel kernel : sha512::kKernels.Available()) {
    for (const auto& r : ReadVecFile("sha512.vec")) {
      SCOPED_TRACE(testing::Message()
                   << "sha512.vec line " << r.line << ", kernel " << KernelName(kernel));
      const auto message = Message(r);
      // Gives the offsets 1, 8 and 15 from the start of storage: two odd ones and one that is a
      // multiple of the 8-byte word.
      for (std::size_t offset = 1; offset < 16; offset += 7) {
        std::vector<std::uint8_t> storage(message.size() + offset);
        std::copy(message.begin(), message.end(), storage.begin() + offset);
        const std::uint8_t* in = storage.data() + offset;
        Sha512 h;
        ASSERT_TRUE(sha512::SetKernel(h, kernel));
        h.Init();
        for (std::size_t at = 0; at < message.size();) {
          // Pieces reach 1100 bytes, which is eight whole blocks and 76 bytes more, so one call
          // can hand the kernel a long run of blocks.
          const std::size_t n = std::min<std::size_t>(size_of(rng), message.size() - at);
          h.Update(in + at, static_cast<std::uint32_t>(n));
          at += n;
        }
        Digest d{};
        h.Final(d.data());
        EXPECT_EQ(ToHex(d), r.Text("Out")) << "offset " << offset;
      }
    }
  }
}

// Every other kernel this processor runs against the plain one: random chaining values, runs of
// 1 to 9 blocks at every alignment, blocks of random bytes and blocks that hold every byte value.
TEST(Sha512Test, FastCompressionMatchesThePlainOne) {
  // Puts the number of kernels into the test report, which shows whether this machine had anything
  // besides kPlain to compare.
  testing::Test::RecordProperty("kernels", std::to_string(sha512::kKernels.Available().size()));
  for (Kernel kernel : sha512::kKernels.Available()) {
    SCOPED_TRACE(KernelName(kernel));
    // Seeded anew for each kernel, so all of them meet the same trials. The 64-bit generator fills
    // a whole chaining word with one call.
    std::mt19937_64 rng(6442);
    // The furthest read is offset 15 plus 9 blocks of 128 bytes, 1167 in all, which fits the 1168
    // bytes here.
    std::vector<std::uint8_t> storage(9 * Sha512::kBlockBytes + 16);
    for (int trial = 0; trial < 300; ++trial) {
      SCOPED_TRACE(trial);
      for (std::size_t i = 0; i < storage.size(); ++i) {
        // In every third trial the bytes count upwards and wrap, so any two adjacent blocks hold
        // all 256 values once. In trial 3, index 253 gives 256, stored as 0.
        storage[i] = trial % 3 == 0 ? static_cast<std::uint8_t>(i + trial)
                                    : static_cast<std::uint8_t>(rng());
      }
      sha512::State plain;
      for (auto& word : plain) word = rng();
      sha512::State fast = plain;
      // As 3 and 16 share no factor, the counting trials also pass through all 16 offsets, not
      // just the random ones.
      const std::size_t offset = static_cast<std::size_t>(trial % 16);
      const std::size_t blocks = 1 + static_cast<std::size_t>(rng() % 9);
      Compress(Kernel::kPlain, plain, storage.data() + offset, blocks);
      Compress(kernel, fast, storage.data() + offset, blocks);
      EXPECT_EQ(fast, plain) << blocks << " blocks at offset " << offset;
    }
  }
}

TEST(Sha512Test, SelfTestPasses) { EXPECT_TRUE(Sha512::SelfTest()); }

TEST(Sha512Test, IdentityStaticAndThroughBase) {
  EXPECT_EQ(Sha512::GetId(), 30);
  EXPECT_EQ(Sha512::GetAlgorithm(), "SHA512");
  // The size is in bits: 512 matches the 64 bytes of Digest.
  EXPECT_EQ(Sha512::GetHashSize(), 512);
  Sha512 h;
  const Hash& base = h;
  EXPECT_EQ(base.Id(), 30);
  EXPECT_EQ(base.Algorithm(), "SHA512");
  EXPECT_EQ(base.HashSize(), 512);
}

TEST(Sha512Test, NotInitializedRaisesAndChangesNothing) {
  const std::uint8_t byte = 0x61;
  Digest d{};
  // A nonzero fill makes any write to the output visible, even one that only clears it.
  d.fill(0x5a);
  const Digest untouched = d;

  Sha512 fresh;
  ExpectWiped(fresh);
  // A zero length must raise too, so the initialization check cannot be skipped for empty input.
  ExpectNotInitializedError([&] { fresh.Update(&byte, 0); });
  ExpectNotInitializedError([&] { fresh.Update(&byte, 1); });
  ExpectNotInitializedError([&] { fresh.Final(d.data()); });
  ExpectWiped(fresh);
  EXPECT_EQ(d, untouched);

  // After Final: a second Final and a further Update both raise.
  Sha512 h;
  h.Init();
  h.Update(&byte, 1);
  h.Final(d.data());
  const Digest first = d;
  ExpectNotInitializedError([&] { h.Final(d.data()); });
  ExpectNotInitializedError([&] { h.Update(&byte, 1); });
  ExpectWiped(h);
  EXPECT_EQ(d, first);
}

TEST(Sha512Test, FinalLeavesEveryFieldZero) {
  // 200 bytes are one compressed block and 72 waiting ones, 1600 bits, so state, buffer and count
  // all have something to clear.
  const auto message = Patterned(200);  // leaves a partial block and a nonzero count
  Sha512 h;
  h.Init();
  h.Update(message.data(), static_cast<std::uint32_t>(message.size()));
  Digest d{};
  h.Final(d.data());
  ExpectWiped(h);
}

TEST(Sha512Test, WipeClearsARunningDigest) {
  const auto message = Patterned(130);
  Sha512 h;
  h.Init();
  h.Update(message.data(), static_cast<std::uint32_t>(message.size()));
  h.Wipe();
  ExpectWiped(h);
}

TEST(Sha512Test, InitDiscardsWhatWasAbsorbed) {
  const auto junk = Patterned(300);
  const std::vector<std::uint8_t> message = {'a', 'b', 'c'};
  Sha512 h;
  h.Init();
  h.Update(junk.data(), static_cast<std::uint32_t>(junk.size()));
  h.Init();
  EXPECT_EQ(h.LengthLow(), 0u);
  EXPECT_EQ(h.BufferFill(), 0u);
  EXPECT_EQ(h.State(), kInitialValue);
  h.Update(message.data(), static_cast<std::uint32_t>(message.size()));
  Digest d{};
  h.Final(d.data());
  // The 300 junk bytes left 44 in the buffer. Any that survived the second Init beyond "abc" would
  // end up in the padding and alter this digest.
  EXPECT_EQ(d, DigestOf(message));
}

// Init after Final (or on a new object) starts from the initial value with nothing else left.
TEST(Sha512Test, InitAfterFinalStartsClean) {
  const auto junk = Patterned(300);
  Sha512 h;
  Digest d{};
  // The first round covers a new object, the second one that Final has just cleared.
  for (int round = 0; round < 2; ++round) {
    h.Init();
    EXPECT_EQ(h.LengthHigh(), 0u);
    EXPECT_EQ(h.LengthLow(), 0u);
    EXPECT_EQ(h.BufferFill(), 0u);
    EXPECT_EQ(h.State(), kInitialValue);
    EXPECT_EQ(h.BlockBuffer(), (std::array<std::uint8_t, Sha512::kBlockBytes>{}));
    h.Update(junk.data(), static_cast<std::uint32_t>(junk.size()));
    h.Final(d.data());
  }
  EXPECT_EQ(d, DigestOf(junk));
}

// Partial blocks wait in the buffer with a zero tail (which Final uses as padding); a block that
// becomes full is compressed inside Update.
TEST(Sha512Test, BufferHoldsOnlyAPartialBlock) {
  struct Case {
    std::size_t size;
    std::uint32_t fill;
    bool compressed;
  };
  // With 111 bytes, the 0x80 marker and the 16-byte length still fit in the same block; with 112
  // they no longer do. That matters only to Final, so Update must leave both waiting. 127 and 128
  // lie on either side of the first compression.
  for (const Case c :
       {Case{111, 111, false}, Case{112, 112, false}, Case{127, 127, false}, Case{128, 0, true},
        Case{129, 1, true}, Case{256, 0, true}, Case{300, 44, true}}) {
    SCOPED_TRACE(c.size);
    const auto message = Patterned(c.size);
    Sha512 h;
    h.Init();
    h.Update(message.data(), static_cast<std::uint32_t>(message.size()));
    EXPECT_EQ(h.LengthLow(), 8 * c.size);
    EXPECT_EQ(h.BufferFill(), c.fill);
    EXPECT_EQ(h.State() != kInitialValue, c.compressed);
    const auto& buffer = h.BlockBuffer();
    // The remainder after whole blocks: 300 - 2 * 128 = 44. Those must be the last 44 bytes of the
    // message.
    const std::size_t kept = c.size - (c.size / 128) * 128;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kept, message.end() - kept));
    EXPECT_TRUE(std::all_of(buffer.begin() + kept, buffer.end(), [](auto b) { return b == 0; }));
  }
}

// The same holds when Update first completes a waiting partial block and then compresses whole
// blocks from the caller's buffer.
TEST(Sha512Test, BufferKeepsItsZeroTailAcrossUpdates) {
  const auto message = Patterned(7 + 300 + 100);
  Sha512 h;
  h.Init();
  std::size_t at = 0;
  // The second piece uses 121 bytes to complete the waiting 7, then one whole block, and leaves
  // 51. The third completes that block with 77 and leaves 23.
  for (const std::size_t n : {7u, 300u, 100u}) {
    h.Update(message.data() + at, static_cast<std::uint32_t>(n));
    at += n;
    const std::size_t kept = at % 128;
    SCOPED_TRACE(at);
    EXPECT_EQ(h.BufferFill(), kept);
    const auto& buffer = h.BlockBuffer();
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kept, message.begin() + (at - kept)));
    EXPECT_TRUE(std::all_of(buffer.begin() + kept, buffer.end(), [](auto b) { return b == 0; }));
  }
  Digest d{};
  h.Final(d.data());
  EXPECT_EQ(d, DigestOf(message));
}

// A Sha512Base whose bit count can be set, to reach the carry into the high half without
// hashing 2^61 bytes.
class CountProbe : public Sha512Base {
 public:
  // Stands in for Init, without which Update would raise. It sets no initial chaining value, so
  // only the counters are meaningful afterwards.
  void Start(std::uint64_t low) {
    initialized_ = true;
    length_low_ = low;
  }
};

TEST(Sha512Test, BitCountCarriesIntoHighHalfAndIsWiped) {
  const std::array<std::uint8_t, 3> bytes = {1, 2, 3};
  CountProbe h;
  constexpr std::uint64_t kTop = ~std::uint64_t{0} - 7;  // 2^64 - 8: one byte below the wrap
  // Starts at 2^64 - 16 bits. One byte brings the low half to 2^64 - 8 without a carry; two more
  // add 16 and pass the wrap, so the high half becomes 1 and the low half keeps the remainder 8.
  h.Start(kTop - 8);
  h.Update(bytes.data(), 1);
  EXPECT_EQ(h.LengthHigh(), 0u);
  EXPECT_EQ(h.LengthLow(), kTop);
  h.Update(bytes.data(), 2);  // 2^64 + 8
  EXPECT_EQ(h.LengthHigh(), 1u);
  EXPECT_EQ(h.LengthLow(), 8u);
  // Here the high half is 1 before Wipe, so the check shows that it is really cleared; the short
  // messages of the other wipe tests leave it at 0 anyway.
  h.Wipe();
  EXPECT_EQ(h.LengthHigh(), 0u);
}

}  // namespace
}  // namespace enk
