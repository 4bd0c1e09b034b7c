// SPDX-License-Identifier: BSD-2-Clause
// What a mode operation leaves in the stack memory it used: after each kernel has run a mode
// from one call, a sibling call at the same depth copies the stack below it, and the copy is
// searched for what the kernel computed from the key: keystream blocks (and decrypted blocks) as
// bytes and as the kernels hold their words, and the S-box inputs and table words of the last
// round as the mixed kernel stages them. Nothing of it may be there.
//
// The expected bytes come from the plain kernel and from the schedule read through Schedule()
// with the round function of the definition; the kernels under test do not make them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "algorithms/ice/internal.h"
#include "algorithms/sha512/internal.h"
#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "platform/secret.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENKRIPSI_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ENKRIPSI_TEST_ASAN 1
#endif

// What is looked for is what the shipped, optimised code leaves. Unoptimised code keeps every
// temporary in a stack slot of its own, which no wipe of the kernel's state reaches, and calls
// out of line what the optimiser inlines, so its frames also overwrite the control's bytes.
#if !defined(__OPTIMIZE__)
#define ENKRIPSI_TEST_UNOPTIMISED 1
#endif

namespace enk {
namespace {

using Block = BlockCipher64::Block;
using Bytes = std::vector<std::uint8_t>;

// Far more than the deepest mode call uses (its staging is 1 KiB, the kernels' a few
// hundred, the frames a few kilobytes).
constexpr std::size_t kProbeBytes = 64 * 1024;

// A copy of the stack memory just below the caller, as the last call from the same caller left
// it. The array is deliberately not initialised; the empty asm says it may have been written,
// so the compiler neither assumes its contents nor warns.
[[gnu::noinline]] Bytes ReadStackBelow() {
  std::uint8_t probe[kProbeBytes];
  __asm__ __volatile__("" : : "r"(probe) : "memory");
  Bytes copy(kProbeBytes);
  std::memcpy(copy.data(), probe, kProbeBytes);
  return copy;
}

// The positive control: leaves bytes on the stack as an operation would that forgot to wipe.
[[gnu::noinline]] void LeaveOnStack(const Bytes& bytes) {
  std::uint8_t local[256];
  std::memcpy(local, bytes.data(), std::min(bytes.size(), sizeof local));
  __asm__ __volatile__("" : : "r"(local) : "memory");
}

enum class Operation {
  kEncryptCTR,
  kDecryptCBC,
  kEncryptCFB8bit,
  kDecryptCFB8bit,
  kEncryptCFB8bitTexts,
  kDecryptCFB8bitTexts
};

// The many-text operations take the input as texts of this many bytes, each from the IV.
constexpr std::size_t kTextBytes = 15;

const char* OperationName(Operation op) {
  switch (op) {
    case Operation::kEncryptCTR:
      return "EncryptCTR";
    case Operation::kDecryptCBC:
      return "DecryptCBC";
    case Operation::kEncryptCFB8bit:
      return "EncryptCFB8bit";
    case Operation::kDecryptCFB8bit:
      return "DecryptCFB8bit";
    case Operation::kEncryptCFB8bitTexts:
      return "EncryptCFB8bitTexts";
    case Operation::kDecryptCFB8bitTexts:
      return "DecryptCFB8bitTexts";
  }
  return "?";
}

[[gnu::noinline]] void RunOperation(CustomIce& c, Operation op, const Bytes& in, Bytes& out) {
  const auto size = static_cast<std::uint32_t>(in.size());
  switch (op) {
    case Operation::kEncryptCTR:
      return c.EncryptCTR(in.data(), out.data(), size);
    case Operation::kDecryptCBC:
      return c.DecryptCBC(in.data(), out.data(), size);
    case Operation::kEncryptCFB8bit:
      return c.EncryptCFB8bit(in.data(), out.data(), size);
    case Operation::kDecryptCFB8bit:
      return c.DecryptCFB8bit(in.data(), out.data(), size);
    case Operation::kEncryptCFB8bitTexts:
    case Operation::kDecryptCFB8bitTexts: {
      std::vector<BlockCipher64::Cfb8Text> texts;
      for (std::size_t at = 0; at < in.size(); at += kTextBytes) {
        texts.push_back({in.data() + at, out.data() + at, std::min(kTextBytes, in.size() - at)});
      }
      if (op == Operation::kEncryptCFB8bitTexts) return c.EncryptCFB8bitTexts(texts);
      return c.DecryptCFB8bitTexts(texts);
    }
  }
}

std::uint32_t Load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void AddNative(std::vector<Bytes>& patterns, const std::uint32_t* words, std::size_t n) {
  Bytes b(4 * n);
  std::memcpy(b.data(), words, b.size());
  patterns.push_back(std::move(b));
}

// The patterns of blocks that a kernel produced from the key, one after the other: each block's
// bytes; its halves as the native words that the kernels hold (L and R of neighbouring blocks
// side by side, as in their lanes); and, for each eight blocks, the S-box inputs and the table
// words of the last round (subkey last, on the final L) in the mixed kernel's staging layout;
// and the final halves as the GF(2^8) kernels hold them.
std::vector<Bytes> Patterns(const std::vector<Block>& blocks, const CustomIce::Subkey& last,
                            const ice::SBoxes& s) {
  std::vector<Bytes> patterns;
  std::vector<std::uint32_t> l, r;
  for (const Block& b : blocks) {
    patterns.emplace_back(b.begin(), b.end());
    r.push_back(Load32(b.data()));  // the output block is R, then L
    l.push_back(Load32(b.data() + 4));
  }
  for (std::size_t j = 0; j + 1 < blocks.size(); ++j) {
    AddNative(patterns, &l[j], 2);
    AddNative(patterns, &r[j], 2);
  }
  for (std::size_t v = 0; v + 8 <= blocks.size(); v += 8) {
    std::uint32_t inputs[4][8], words[8];
    for (std::size_t j = 0; j < 8; ++j) {
      // The expansions, salt and key of the definition's round function.
      const std::uint32_t x = l[v + j];
      const std::uint32_t rotated = (x >> 14) | (x << 18);
      std::uint32_t left = ((x >> 16) & 0x3FF) | (rotated & 0xFFC00);
      std::uint32_t right = (x & 0x3FF) | ((x << 2) & 0xFFC00);
      const std::uint32_t swap = last.k2 & (left ^ right);
      left ^= swap ^ last.k0;
      right ^= swap ^ last.k1;
      inputs[0][j] = left >> 10;
      inputs[1][j] = left & 0x3FF;
      inputs[2][j] = right >> 10;
      inputs[3][j] = right & 0x3FF;
      words[j] = s[0][inputs[0][j]] | s[1][inputs[1][j]] | s[2][inputs[2][j]] | s[3][inputs[3][j]];
    }
    for (const auto& box : inputs) AddNative(patterns, box, 8);
    AddNative(patterns, words, 8);
  }
  // The GF(2^8) kernels' final halves in their byte-sliced layout: for each set of blocks from
  // the start of the operation (64 blocks in 512-bit vectors, 32 in 256-bit ones), vector t of
  // a half holds byte t of the half rotated right by one (bytes 1 and 3 with their two bit
  // groups swapped), and within each 16 bytes (lane k) the bytes of blocks w i + 2k and
  // w i + 2k + 1, i = 0..7, of the set, w being the set's blocks per register (8 or 4). Eight
  // such bytes in a row (i = 0..3) are one pattern.
  const auto sliced = [](std::uint32_t half, int t) {
    const std::uint32_t rotated = half >> 1 | half << 31;
    const auto byte = static_cast<std::uint8_t>(rotated >> (8 * t));
    return t % 2 == 1 ? static_cast<std::uint8_t>(byte << 4 | byte >> 4) : byte;
  };
  for (const std::size_t per_register : {8u, 4u}) {
    const std::size_t set_blocks = 8 * per_register, lanes = per_register / 2;
    for (std::size_t set = 0; set < blocks.size(); set += set_blocks) {
      for (const std::vector<std::uint32_t>* half : {&l, &r}) {
        for (int t = 0; t < 4; ++t) {
          for (std::size_t k = 0; k < lanes; ++k) {
            if (set + 3 * per_register + 2 * k + 1 >= blocks.size()) continue;
            Bytes b;
            for (std::size_t i = 0; i < 4; ++i) {
              b.push_back(sliced((*half)[set + per_register * i + 2 * k], t));
              b.push_back(sliced((*half)[set + per_register * i + 2 * k + 1], t));
            }
            patterns.push_back(std::move(b));
          }
        }
      }
    }
  }
  return patterns;
}

// The patterns found in the copy of the stack. Every pattern is at least 8 bytes long and made
// of key-derived words, so a chance match in 64 KiB is negligible.
std::vector<std::size_t> Found(const Bytes& stack, const std::vector<Bytes>& patterns) {
  std::unordered_set<std::uint64_t> windows;
  for (std::size_t i = 0; i + 8 <= stack.size(); ++i) {
    std::uint64_t w;
    std::memcpy(&w, stack.data() + i, 8);
    windows.insert(w);
  }
  std::vector<std::size_t> found;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    std::uint64_t head;
    std::memcpy(&head, patterns[p].data(), 8);
    if (windows.count(head) == 0) continue;
    if (std::search(stack.begin(), stack.end(), patterns[p].begin(), patterns[p].end()) !=
        stack.end()) {
      found.push_back(p);
    }
  }
  return found;
}

struct Case {
  std::unique_ptr<Ice2> cipher;  // on the heap: its own fields are not what is looked for
  Bytes in, out;
  std::vector<Block> produced;  // the key-derived blocks the operation computes
};

// A keyed cipher on the given kernel, an input of 1000 bytes (whole CTR and CBC runs and a
// part run), and the blocks the operation will compute, made by a plain-kernel twin.
Case MakeCase(Kernel kernel, Operation op) {
  static const std::array<std::uint8_t, 16> kKey = {0x3C, 0x91, 0x0A, 0xE7, 0x55, 0x18, 0xC2, 0x6F,
                                                    0x84, 0x2D, 0xB9, 0x70, 0x4E, 0xF3, 0x06, 0xDA};
  Case c;
  c.cipher = std::make_unique<Ice2>();
  EXPECT_TRUE(ice::SetKernel(*c.cipher, kernel));
  c.cipher->Init(kKey.data(), 128, nullptr);
  const std::size_t size =
      op == Operation::kEncryptCTR || op == Operation::kDecryptCBC ? 1000 : 300;
  std::mt19937 rng(static_cast<unsigned>(op) + 7);
  c.in.resize(size);
  for (auto& b : c.in) b = static_cast<std::uint8_t>(rng());
  c.out.resize(size);

  // Made here, a frame beside the one under test: what it keeps on the stack is wiped, so that
  // the search finds only what the operation left.
  const auto twin = std::make_unique<Ice2>();
  Ice2& plain = *twin;
  ice::SetKernel(plain, Kernel::kPlain);
  plain.Init(kKey.data(), 128, nullptr);
  Block reg, k;
  const ScopedWipe wipe_reg(reg), wipe_k(k);
  plain.GetIV(reg.data());
  switch (op) {
    case Operation::kEncryptCTR:
      for (std::size_t j = 0; j < size / 8; ++j) {
        plain.EncryptBlock(reg.data(), k.data());
        c.produced.push_back(k);
        for (int i = 7; i >= 0 && ++reg[i] == 0; --i) {
        }
      }
      break;
    case Operation::kDecryptCBC:
      for (std::size_t j = 0; j < size / 8; ++j) {
        plain.DecryptBlock(c.in.data() + 8 * j, k.data());
        c.produced.push_back(k);
      }
      break;
    case Operation::kEncryptCFB8bit:
    case Operation::kDecryptCFB8bit:
    case Operation::kEncryptCFB8bitTexts:
    case Operation::kDecryptCFB8bitTexts: {
      const bool texts =
          op == Operation::kEncryptCFB8bitTexts || op == Operation::kDecryptCFB8bitTexts;
      const bool decrypting =
          op == Operation::kDecryptCFB8bit || op == Operation::kDecryptCFB8bitTexts;
      Block iv;
      plain.GetIV(iv.data());
      for (std::size_t j = 0; j < size; ++j) {
        if (texts && j % kTextBytes == 0) reg = iv;  // each text from the IV
        plain.EncryptBlock(reg.data(), k.data());
        c.produced.push_back(k);
        const std::uint8_t cipher_byte =
            decrypting ? c.in[j] : static_cast<std::uint8_t>(c.in[j] ^ k[0]);
        std::memmove(reg.data(), reg.data() + 1, 7);
        reg[7] = cipher_byte;
      }
      break;
    }
  }
  return c;
}

TEST(StackResidue, NoKernelLeavesKeyDerivedBytesOnTheStack) {
#if defined(ENKRIPSI_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer lays frames out with redzones and may move them off the "
                  "stack, so a sibling frame does not see the memory the kernels used";
#endif
#if defined(ENKRIPSI_TEST_UNOPTIMISED)
  GTEST_SKIP() << "an unoptimised build spills every temporary to a slot of its own: the wiping "
                  "is a property of the optimised code that ships";
#endif
  for (Kernel kernel : ice::kKernels.Available()) {
    for (Operation op : {Operation::kEncryptCTR, Operation::kDecryptCBC, Operation::kEncryptCFB8bit,
                         Operation::kDecryptCFB8bit, Operation::kEncryptCFB8bitTexts,
                         Operation::kDecryptCFB8bitTexts}) {
      SCOPED_TRACE(std::string(KernelName(kernel)) + " " + OperationName(op));
      Case c = MakeCase(kernel, op);
      const bool decrypting = op == Operation::kDecryptCBC;
      const CustomIce::Subkey& last = c.cipher->Schedule()[decrypting ? 0 : 31];
      const auto patterns = Patterns(c.produced, last, ice::SBoxTable());

      RunOperation(*c.cipher, op, c.in, c.out);
      const Bytes stack = ReadStackBelow();
      const auto found = Found(stack, patterns);
      EXPECT_TRUE(found.empty()) << found.size() << " of " << patterns.size()
                                 << " key-derived patterns left on the stack, the first #"
                                 << found.front();

      // The control: the same search finds a block that was left on the stack.
      // Made first, so that no destructor runs between the two sibling calls.
      const Bytes left(c.produced.back().begin(), c.produced.back().end());
      LeaveOnStack(left);
      EXPECT_FALSE(Found(ReadStackBelow(), patterns).empty()) << "the probe sees nothing";
    }
  }
}

// SHA-512 hashes the key text: its message schedule is key material. Its words W0..W79 of
// FIPS 180-4 §6.4.2, for each block of the message, as the kernels hold them (native words).
std::vector<Bytes> SchedulePatterns(const Bytes& message) {
  const auto rotr = [](std::uint64_t x, int n) { return x >> n | x << (64 - n); };
  std::vector<Bytes> patterns;
  for (std::size_t at = 0; at + 128 <= message.size(); at += 128) {
    std::uint64_t w[80];
    for (int t = 0; t < 16; ++t) {
      w[t] = 0;
      for (int i = 0; i < 8; ++i) w[t] = w[t] << 8 | message[at + 8 * t + i];
    }
    for (int t = 16; t < 80; ++t) {
      const std::uint64_t s0 = rotr(w[t - 15], 1) ^ rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
      const std::uint64_t s1 = rotr(w[t - 2], 19) ^ rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
      w[t] = s1 + w[t - 7] + s0 + w[t - 16];
    }
    for (std::uint64_t word : w) {
      Bytes b(8);
      std::memcpy(b.data(), &word, 8);
      patterns.push_back(std::move(b));
    }
  }
  return patterns;
}

[[gnu::noinline]] void RunDigest(Sha512& hash, const Bytes& message, std::uint8_t* digest) {
  hash.Init();
  hash.Update(message.data(), static_cast<std::uint32_t>(message.size()));
  hash.Final(digest);
}

TEST(StackResidue, NoSha512KernelLeavesTheMessageScheduleOnTheStack) {
#if defined(ENKRIPSI_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer lays frames out with redzones and may move them off the "
                  "stack, so a sibling frame does not see the memory the kernels used";
#endif
#if defined(ENKRIPSI_TEST_UNOPTIMISED)
  GTEST_SKIP() << "an unoptimised build spills every temporary to a slot of its own: the wiping "
                  "is a property of the optimised code that ships";
#endif
  Bytes message(300);  // two blocks through Update, the rest through Final
  std::mt19937 rng(512);
  for (auto& b : message) b = static_cast<std::uint8_t>(rng());
  const auto patterns = SchedulePatterns(message);
  for (Kernel kernel : sha512::kKernels.Available()) {
    SCOPED_TRACE(KernelName(kernel));
    const auto hash = std::make_unique<Sha512>();
    ASSERT_TRUE(sha512::SetKernel(*hash, kernel));
    Bytes digest(64);
    RunDigest(*hash, message, digest.data());
    const auto found = Found(ReadStackBelow(), patterns);
    EXPECT_TRUE(found.empty()) << found.size() << " of " << patterns.size()
                               << " schedule words left on the stack, the first W"
                               << found.front() % 80;
  }
}

}  // namespace
}  // namespace enk
