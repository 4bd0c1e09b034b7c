// SPDX-License-Identifier: BSD-2-Clause
// The export's way with memory, through this executable's own allocator: every allocation of a
// call made to fail in turn, and the blocks a call frees looked at for key-derived bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/ice/internal.h"
#include "algorithms/sha512/internal.h"
#include "base64/internal.h"
#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"
#include "crypto/cipher_base.h"
#include "crypto/rekey.h"
#include "crypto/text_cipher.h"
#include "enkripsi.h"
#include "entry/enkripsi_call.h"
#include "entry/failure.h"
#include "entry/host_text.h"
#include "keytext/key_text.h"
#include "platform/secret.h"
#include "tests/reliability/key_patterns.h"
#include "tests/reliability/tracking_allocator.h"
#include "tests/support/vec_file.h"

namespace enk::test {
namespace {

using entry::NativeLayout;
namespace alloc = allocator;

std::vector<VecRecord> Records() { return ReadVecSection("key_material.vec", "KeyMaterial"); }

std::string Str(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// KeyText of the process, from the first record, set before the export's first call reads it.
const VecRecord& ProcessRecord() {
  static const VecRecord record = [] {
    VecRecord r = Records().at(0);
    setenv("ENKRIPSI_KEY_TEXT", Str(r.Bytes("KeyText")).c_str(), 1);
    return r;
  }();
  return record;
}

// A host's own text, shared by two of its variables (reference count 2).
class HostText {
 public:
  explicit HostText(std::string_view chars)
      : block_((NativeLayout::kRecordBytes + chars.size() + 1 + 7) / 8 + 1) {
    char* text = Chars();
    const std::uint16_t code_page = 1252, element_size = 1;
    const NativeLayout::Count refs = 2, length = static_cast<NativeLayout::Count>(chars.size());
    std::memcpy(text + NativeLayout::kCodePageAt, &code_page, 2);
    std::memcpy(text + NativeLayout::kElementSizeAt, &element_size, 2);
    std::memcpy(text + NativeLayout::kRefCountAt, &refs, sizeof refs);
    std::memcpy(text + NativeLayout::kLengthAt, &length, sizeof length);
    std::memcpy(text, chars.data(), chars.size());
  }
  char* Chars() { return reinterpret_cast<char*>(block_.data()) + NativeLayout::kRecordBytes; }

 private:
  std::vector<std::uint64_t> block_;
};

std::string View(const char* text) { return std::string(entry::TextView<NativeLayout>(text)); }

// The enkripsi export's body, as exports.cpp runs it, with its failure before it is raised.
entry::Failure ExportBody(char** output, const char* input) {
  return entry::EncryptCall(entry::LibraryTexts(), &keytext::ProcessKeyText, output, input);
}

// What the quarantine holds of the patterns, each block on its own.
std::vector<std::string> KeyBytesInFreedBlocks(const std::vector<KeyPattern>& patterns) {
  std::vector<std::string> found;
  for (const auto& block : alloc::Quarantined()) {
    for (auto& name : FindPatterns({block.data, block.size}, patterns)) {
      found.push_back(name + " (freed block of " + std::to_string(block.size) + " bytes)");
    }
  }
  return found;
}

bool QuarantineHasBlockOf(std::size_t at_least) {
  for (const auto& block : alloc::Quarantined()) {
    if (block.size >= at_least) return true;
  }
  return false;
}

// Input and room for its ciphertext, made before any window: the ciphertext ends in the final
// chaining value, and this buffer is the test's, not the library's.
struct Work {
  std::string key_text;
  std::vector<std::uint8_t> input, output;
  explicit Work(const VecRecord& r)
      : key_text(Str(r.Bytes("KeyText"))), input(r.Bytes("Input")), output(input.size()) {}
  void Encrypt(Ice2& cipher) {
    cipher.EncryptCFB8bit(input.data(), output.data(), static_cast<std::uint32_t>(input.size()));
  }
};

TEST(FaultInjection, EveryAllocationOfTheExportFailsInTurnAndLeavesEverythingAsItWas) {
  const VecRecord& r = ProcessRecord();
  const auto patterns = KeyPatterns(r);
  HostText input(Str(r.Bytes("Input")));
  const std::string input_before = View(input.Chars());

  // A library text in the output variable, from an earlier call: it must survive every failure.
  char* out = nullptr;
  ASSERT_FALSE(ExportBody(&out, input.Chars()));
  char* const previous = out;
  const std::string previous_text = View(previous);

  // How many of the allocations belong to key derivation, counted on a cipher of its own.
  long derivation_allocations = 0;
  {
    Ice2 cipher;
    const std::string key_text = Str(r.Bytes("KeyText"));
    {
      alloc::Window window;
      cipher.InitFromText(key_text, HashClass::Of<Sha512>());
    }
    derivation_allocations = alloc::Attempts();
    alloc::ReleaseQuarantine();
  }
  ASSERT_GT(derivation_allocations, 0);

  long failures = 0, digest_failures = 0;
  for (long k = 0;; ++k) {
    ASSERT_LT(k, 1000) << "the call never got through";
    entry::Failure failure;
    {
      alloc::Window window(k);
      failure = ExportBody(&out, input.Chars());
    }
    if (alloc::Attempts() <= k) {  // nothing failed: every allocation of a call is behind us
      ASSERT_FALSE(failure);
      EXPECT_EQ(View(out), r.Text("Output"));
      EXPECT_TRUE(KeyBytesInFreedBlocks(patterns).empty())
          << JoinNames(KeyBytesInFreedBlocks(patterns));
      alloc::ReleaseQuarantine();
      break;
    }
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    ++failures;
    // Failures while deriving the key carry the key derivation's own message, the others the
    // standard one.
    EXPECT_EQ(failure.fault, entry::Fault::kNoMemory);
    if (failure.message) {
      EXPECT_STREQ(failure.message, messages::kNoMemoryForDigest);
      ++digest_failures;
    }
    // Nothing made by the call stays allocated, the cipher included.
    EXPECT_EQ(alloc::Live(), 0);
    EXPECT_TRUE(KeyBytesInFreedBlocks(patterns).empty())
        << JoinNames(KeyBytesInFreedBlocks(patterns));
    alloc::ReleaseQuarantine();
    // The output variable still holds the earlier text, unchanged and still live.
    EXPECT_EQ(out, previous);
    EXPECT_EQ(View(out), previous_text);
    EXPECT_EQ(entry::TextRefCount<NativeLayout>(out), 1);
    // The input is the host's, with its references as the host left them.
    EXPECT_EQ(View(input.Chars()), input_before);
    EXPECT_EQ(entry::TextRefCount<NativeLayout>(input.Chars()), 2);

    // The same failure through the export itself, as a host sees it: errno.
    errno = 0;
    {
      alloc::Window window(k);
      ::enkripsi(&out, input.Chars());
    }
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(out, previous);
    EXPECT_EQ(alloc::Live(), 0);
    alloc::ReleaseQuarantine();
  }
  // The output text, the cipher, the digest, the hash and the record of handed-out texts at
  // least; failures while deriving the key carry the key derivation's own message.
  EXPECT_GE(failures, derivation_allocations + 3);
  EXPECT_EQ(digest_failures, derivation_allocations);
  entry::LibraryTexts().Release(out);
}

// The kernels one case runs on: one of each algorithm with fast paths.
struct Kernels {
  Kernel ice, sha512, base64;
};

// Every kernel of each algorithm this machine runs, the other two on their defaults (what the
// export uses). The kernels share no state, so each one needs a case of its own and no more.
std::vector<Kernels> EveryKernel() {
  const Kernels best{ice::kKernels.Best(), sha512::kKernels.Best(), base64::kKernels.Best()};
  std::vector<Kernels> cases{best};
  auto add = [&cases](Kernels k) {
    const bool known = std::any_of(cases.begin(), cases.end(), [&k](const Kernels& c) {
      return c.ice == k.ice && c.sha512 == k.sha512 && c.base64 == k.base64;
    });
    if (!known) cases.push_back(k);
  };
  for (Kernel k : ice::kKernels.Available()) add({k, best.sha512, best.base64});
  for (Kernel k : sha512::kKernels.Available()) add({best.ice, k, best.base64});
  for (Kernel k : base64::kKernels.Available()) add({best.ice, best.sha512, k});
  return cases;
}

std::string CaseName(const testing::TestParamInfo<Kernels>& info) {
  return std::string("ice_") + KernelName(info.param.ice) + "_sha512_" +
         KernelName(info.param.sha512) + "_base64_" + KernelName(info.param.base64);
}

// The hash that key derivation creates, on a chosen kernel. A HashClass carries no state, so the
// kernel waits here for Create (the tests run on one thread).
Kernel g_digest_kernel = Kernel::kPlain;

HashClass Sha512On(Kernel kernel) {
  g_digest_kernel = kernel;
  return {&Sha512::GetHashSize, [](platform::Component* owner) -> std::unique_ptr<Hash> {
            auto hash = std::make_unique<Sha512>(owner);
            if (!sha512::SetKernel(*hash, g_digest_kernel))
              throw std::logic_error("kernel not run here");
            return hash;
          }};
}

class KeyMaterialOnEveryKernel : public testing::TestWithParam<Kernels> {
 protected:
  // Keyed as TextCipher keys the export's cipher, on this case's ICE and SHA-512 kernels.
  void Key(Ice2& cipher, std::string_view key_text) {
    ASSERT_TRUE(ice::SetKernel(cipher, GetParam().ice));
    cipher.InitFromText(key_text, Sha512On(GetParam().sha512));
  }
  // The export's cipher with its blocks on this case's ICE kernel (its keying used the default).
  void Force(TextCipher& text) {
    ASSERT_TRUE(ice::SetKernel(dynamic_cast<CustomIce&>(text.Cipher()), GetParam().ice));
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, KeyMaterialOnEveryKernel, testing::ValuesIn(EveryKernel()),
                         CaseName);

TEST_P(KeyMaterialOnEveryKernel, ALiveKeyedCipherHoldsThePatternsAndWipeClearsThem) {
  // The search finds what it looks for: otherwise the tests below would prove nothing.
  for (const auto& r : Records()) {
    SCOPED_TRACE("record at line " + std::to_string(r.line));
    const auto patterns = KeyPatterns(r);
    Work work(r);
    Ice2 cipher;
    Key(cipher, work.key_text);
    work.Encrypt(cipher);
    EXPECT_EQ(Str(work.output), DecodeBase64Text(r.Text("Output")));
    const auto found = FindPatterns(BytesOf(cipher), patterns);
    for (const char* name : {"IV", "chaining value", "subkey of round 0", "subkey of round 31",
                             "split key of round 0", "split salt of round 31"}) {
      EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
    }
    cipher.Wipe();
    EXPECT_TRUE(FindPatterns(BytesOf(cipher), patterns).empty())
        << JoinNames(FindPatterns(BytesOf(cipher), patterns));
  }
}

TEST_P(KeyMaterialOnEveryKernel, AHashHoldsNoKeyDerivedByteAfterFinal) {
  for (const auto& r : Records()) {
    SCOPED_TRACE("record at line " + std::to_string(r.line));
    const auto patterns = KeyPatterns(r);
    const auto key_text = Str(r.Bytes("KeyText"));
    Sha512 hash;
    ASSERT_TRUE(sha512::SetKernel(hash, GetParam().sha512));
    hash.Init();
    hash.UpdateText(key_text);
    if (key_text.size() >= 8) {
      const auto found = FindPatterns(BytesOf(hash), patterns);
      EXPECT_FALSE(found.empty()) << "the buffered key text is not seen";
    }
    std::uint8_t digest[64];
    hash.Final(digest);
    EXPECT_EQ(std::vector<std::uint8_t>(digest, digest + 64), r.Bytes("Digest"));
    EXPECT_TRUE(FindPatterns(BytesOf(hash), patterns).empty())
        << JoinNames(FindPatterns(BytesOf(hash), patterns));
  }
}

TEST_P(KeyMaterialOnEveryKernel, FreedMemoryHoldsNoKeyDerivedByte) {
  const Kernel codec = GetParam().base64;
  for (const bool wipe_first : {true, false}) {
    for (const auto& r : Records()) {
      SCOPED_TRACE(std::string(wipe_first ? "wiped, then destroyed" : "destroyed keyed") +
                   ", record at line " + std::to_string(r.line));
      const auto patterns = KeyPatterns(r);
      const auto n = static_cast<std::int32_t>(r.Bytes("Input").size());
      Work work(r);
      std::string text(Base64EncodedSize(work.input.size()), '\0');
      SecretBytes plain;
      {
        alloc::Window window;
        // A text there and back as TextEncryption and TextDecryption take it: the ciphertext
        // staged in wiping storage, the Base64 by the case's kernel.
        auto cipher = std::make_unique<Ice2>();
        Key(*cipher, work.key_text);
        SecretBytes staging(work.input.size());
        cipher->EncryptCFB8bit(work.input.data(), staging.data(), static_cast<std::uint32_t>(n));
        base64::EncodeBuffer(staging.data(), text.data(), n, codec);
        cipher->Reset();
        staging.assign(staging.size(), 0);
        base64::DecodeBuffer(text.data(), staging.data(), static_cast<std::int32_t>(text.size()),
                             codec);
        cipher->DecryptCFB8bit(staging.data(), staging.data(), static_cast<std::uint32_t>(n));
        plain.assign(staging.begin(), staging.end());
        if (wipe_first) cipher->Wipe();
        cipher.reset();
      }
      EXPECT_EQ(text, r.Text("Output"));
      EXPECT_EQ(std::vector<std::uint8_t>(plain.begin(), plain.end()), work.input);
      // The cipher object, its hash and the digest buffer were all freed in the window.
      EXPECT_TRUE(QuarantineHasBlockOf(sizeof(Ice2)));
      EXPECT_TRUE(QuarantineHasBlockOf(sizeof(Sha512)));
      EXPECT_TRUE(KeyBytesInFreedBlocks(patterns).empty())
          << JoinNames(KeyBytesInFreedBlocks(patterns));
      alloc::ReleaseQuarantine();

      // The control: the same ciphertext decoded by the kernel into storage that does not wipe
      // is found once freed (its last eight bytes are the final feedback register).
      {
        alloc::Window window;
        std::vector<std::uint8_t> unwiped(work.input.size());
        base64::DecodeBuffer(text.data(), unwiped.data(), static_cast<std::int32_t>(text.size()),
                             codec);
      }
      const auto found = KeyBytesInFreedBlocks(patterns);
      EXPECT_FALSE(found.empty()) << "the decoded ciphertext is not seen";
      alloc::ReleaseQuarantine();
    }
  }
}

TEST_P(KeyMaterialOnEveryKernel, TheTextCipherLeavesNoKeyDerivedByteInFreedMemory) {
  for (const auto& r : Records()) {
    SCOPED_TRACE("record at line " + std::to_string(r.line));
    const auto patterns = KeyPatterns(r);
    const std::string key_text = Str(r.Bytes("KeyText")), input = Str(r.Bytes("Input"));
    // A batch of one group: every text's ciphertext waits in the staging buffer at once.
    const std::vector<std::string_view> batch(5, input);
    {
      alloc::Window window;
      {
        TextCipher text(key_text);
        Force(text);
        EXPECT_EQ(text.Encrypt(input), r.Text("Output"));
        EXPECT_EQ(text.Decrypt(r.Text("Output")), input);
        const auto encrypted = text.EncryptMany(batch);
        ASSERT_EQ(encrypted.size(), batch.size());
        std::vector<std::string_view> texts;
        for (const auto& t : encrypted) {
          EXPECT_EQ(t, r.Text("Output"));
          texts.push_back(t);
        }
        for (const auto& t : text.DecryptMany(texts)) EXPECT_EQ(t, input);
        // The control: the live cipher holds what the search looks for.
        const auto found = FindPatterns(BytesOf(static_cast<Ice2&>(text.Cipher())), patterns);
        for (const char* name : {"IV", "subkey of round 0", "split key of round 0"}) {
          EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
        }
      }
    }
    EXPECT_EQ(alloc::Live(), 0);
    // The cipher and the batch's staging (room for the whole group at least) were freed here.
    EXPECT_TRUE(QuarantineHasBlockOf(sizeof(Ice2)));
    EXPECT_TRUE(QuarantineHasBlockOf(batch.size() * input.size()));
    EXPECT_TRUE(KeyBytesInFreedBlocks(patterns).empty())
        << JoinNames(KeyBytesInFreedBlocks(patterns));
    alloc::ReleaseQuarantine();
  }
}

TEST(KeyMaterial, TheExportLeavesNoKeyDerivedByteInFreedMemory) {
  const VecRecord& r = ProcessRecord();
  HostText input(Str(r.Bytes("Input")));
  char* out = nullptr;
  ASSERT_FALSE(ExportBody(&out, input.Chars()));  // the first call's one-time work
  for (int call = 0; call < 3; ++call) {
    {
      alloc::Window window;
      ASSERT_FALSE(ExportBody(&out, input.Chars()));
    }
    EXPECT_EQ(View(out), r.Text("Output"));
    EXPECT_TRUE(QuarantineHasBlockOf(sizeof(Ice2)));
    EXPECT_TRUE(KeyBytesInFreedBlocks(KeyPatterns(r)).empty())
        << JoinNames(KeyBytesInFreedBlocks(KeyPatterns(r)));
    alloc::ReleaseQuarantine();
  }
  entry::LibraryTexts().Release(out);
}

// A re-key holds every value in the clear between its two ciphers: none of them, nor anything
// derived from either key text, may be left in a block it frees.
TEST(KeyMaterial, ARekeyLeavesNoValueInFreedMemory) {
  const VecRecord r = Records().at(0);
  const std::string old_key = Str(r.Bytes("KeyText"));
  auto patterns = KeyPatterns(r);
  // Short values side by side in one group, and a long one on its own.
  std::vector<std::string> values;
  for (int i = 0; i < 6; ++i) values.push_back("value " + std::to_string(i) + " of a customer row");
  values.push_back(std::string(40000, '\0'));
  for (std::size_t i = 0; i < values.back().size(); ++i) values.back()[i] = char(i * 7 + i / 251);
  for (const auto& v : values) {
    patterns.push_back({"value of " + std::to_string(v.size()) + " bytes",
                        std::vector<std::uint8_t>(v.begin(), v.begin() + 24)});
  }
  const std::vector<std::string_view> plain(values.begin(), values.end());
  std::vector<std::string> stored = TextCipher(old_key).EncryptMany(plain);
  const std::vector<std::string_view> texts(stored.begin(), stored.end());
  std::vector<std::string> outs;
  std::vector<char*> places;
  for (const auto& t : stored) outs.emplace_back(t.size(), '\0');
  for (auto& o : outs) places.push_back(o.data());
  const KnownText verify[] = {{stored[0], values[0]}};
  {
    alloc::Window window;
    TextRekey rekey(old_key, "the new key text", verify);
    rekey.RekeyMany(texts, places);
  }
  EXPECT_EQ(alloc::Live(), 0);
  EXPECT_EQ(outs, TextCipher("the new key text").EncryptMany(plain));
  // The plaintext of the values, all in one buffer, was freed in the window.
  EXPECT_TRUE(QuarantineHasBlockOf(values.back().size() + 6 * values[0].size()));
  EXPECT_TRUE(KeyBytesInFreedBlocks(patterns).empty())
      << JoinNames(KeyBytesInFreedBlocks(patterns));
  alloc::ReleaseQuarantine();

  // The control: the values decrypted into storage that does not wipe are found once freed.
  {
    alloc::Window window;
    TextCipher(old_key).DecryptMany(texts);
  }
  EXPECT_EQ(KeyBytesInFreedBlocks(patterns).size(), values.size())
      << JoinNames(KeyBytesInFreedBlocks(patterns));
  alloc::ReleaseQuarantine();
}

TEST(KeyMaterial, ReadingTheKeyTextFromAnIniFileLeavesItInNoFreedBlock) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("enkripsi-memory-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto ini = dir / keytext::kIniFileName;
  for (const auto& r : Records()) {
    SCOPED_TRACE("record at line " + std::to_string(r.line));
    const std::string key_text = Str(r.Bytes("KeyText"));
    std::ofstream(ini, std::ios::binary)
        << "; test\r\n[enkripsi]\r\nKeyText=" << key_text << "\r\n";
    // The whole key text, whatever its length, beside the patterns of what it derives.
    auto patterns = KeyPatterns(r);
    patterns.push_back({"whole key text", r.Bytes("KeyText")});
    {
      alloc::Window window;
      SecretString key;
      const Status read = keytext::ResolveKeyText(nullptr, ini, key);
      ASSERT_TRUE(read.ok()) << read.message();
      EXPECT_EQ(std::string_view(key), key_text);
      SecretString moved = std::move(key);  // as the process's setting is kept
      EXPECT_EQ(std::string_view(moved), key_text);
    }
    EXPECT_EQ(alloc::Live(), 0);
    // The file's content went through the heap and was freed in the window.
    EXPECT_TRUE(QuarantineHasBlockOf(keytext::kMaxFileBytes));
    EXPECT_TRUE(KeyBytesInFreedBlocks(patterns).empty())
        << JoinNames(KeyBytesInFreedBlocks(patterns));
    alloc::ReleaseQuarantine();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace enk::test
