// SPDX-License-Identifier: BSD-2-Clause
// Counted texts in both host layouts and the export's rules for the output variable, run on the
// build machine for the 32-bit layout as well as the 64-bit one.
#include "entry/host_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "entry/enkripsi_call.h"
#include "platform/status.h"
#include "tests/support/vec_file.h"

namespace enk::entry {
namespace {

// What a second host variable does to a shared text: one more reference.
template <class L>
void SetRefCount(char* text, typename L::Count refs) {
  std::memcpy(text + L::kRefCountAt, &refs, sizeof refs);
}

// A host-made text with the layout's record: the tests' stand-in for a Pascal variable's value.
template <class L>
class HostText {
 public:
  HostText(std::string_view chars, typename L::Count refs)
      : block_((L::kRecordBytes + chars.size() + 1 + 7) / 8) {
    char* text = Chars();
    const std::uint16_t code_page = 1252, element_size = 1;
    std::memcpy(text + L::kCodePageAt, &code_page, 2);
    std::memcpy(text + L::kElementSizeAt, &element_size, 2);
    SetRefs(refs);
    SetLength(static_cast<typename L::Count>(chars.size()));
    std::memcpy(text, chars.data(), chars.size());
  }
  char* Chars() { return reinterpret_cast<char*>(block_.data()) + L::kRecordBytes; }
  void SetRefs(typename L::Count r) { SetRefCount<L>(Chars(), r); }
  void SetLength(typename L::Count n) { std::memcpy(Chars() + L::kLengthAt, &n, sizeof n); }
  void SetElementSize(std::uint16_t n) { std::memcpy(Chars() + L::kElementSizeAt, &n, 2); }
  std::vector<std::uint64_t> Snapshot() const { return block_; }
  const std::vector<std::uint64_t>& Block() const { return block_; }

 private:
  std::vector<std::uint64_t> block_;  // 8-byte units keep the counts aligned
};

// Key-text sources as EncryptCall takes them: the known answers' key text, and none, with a
// reason and without one.
std::string g_key_text = "example";
const Status& TestKey(std::string_view& key) {
  static const Status ok;
  key = g_key_text;
  return ok;
}
constexpr const char* kNoKeyWhy =
    "KeyText is not configured: no such file as /nowhere/enkripsi.ini";
const Status& NoKey(std::string_view& key) {
  static const Status none(StatusCode::kNotFound, kNoKeyWhy);
  key = {};
  return none;
}
const Status& NoKeyAndNoReason(std::string_view& key) {
  static const Status none(StatusCode::kNotFound, "");
  key = {};
  return none;
}

template <class L>
class HostTextTest : public testing::Test {
 protected:
  using Count = typename L::Count;
  static std::string Str(const char* t) { return std::string(TextView<L>(t)); }
  // Releases whatever library text a variable still holds when a test ends.
  void TearDown() override {
    for (char* v : held_) store_.Release(v);
  }
  char* Hold(char* v) {
    held_.push_back(v);
    return v;
  }
  TextStore<L> store_;
  std::vector<char*> held_;
};

using Layouts = testing::Types<Layout32, Layout64>;
TYPED_TEST_SUITE(HostTextTest, Layouts);

TYPED_TEST(HostTextTest, LibraryTextsHaveTheRecordAndTheCmemBlock) {
  using L = TypeParam;
  char* t = this->store_.Allocate(5);
  ASSERT_NE(t, nullptr);
  std::uint16_t code_page = 9, element_size = 9;
  std::memcpy(&code_page, t + L::kCodePageAt, 2);
  std::memcpy(&element_size, t + L::kElementSizeAt, 2);
  typename L::SizeWord size_word = 0;
  std::memcpy(&size_word, t - L::kHeadBytes, sizeof size_word);
  EXPECT_EQ(code_page, 0);
  EXPECT_EQ(element_size, 1);
  EXPECT_EQ(TextRefCount<L>(t), 1);
  EXPECT_EQ(TextLength<L>(t), 5);
  EXPECT_EQ(t[5], '\0');
  EXPECT_EQ(size_word, L::kRecordBytes + 5 + 1);
  this->store_.Discard(t);

  for (typename L::Count bad : {typename L::Count{0}, typename L::Count{-1}, L::kMaxLength + 1}) {
    EXPECT_EQ(this->store_.Allocate(bad), nullptr) << bad;
  }
}

TYPED_TEST(HostTextTest, EncryptsKnownAnswers) {
  using L = TypeParam;
  for (const auto& r : test::ReadVecSection("enkripsi.vec", "Enkripsi")) {
    const auto key = r.Bytes("KeyText");
    g_key_text.assign(key.begin(), key.end());
    const auto in = r.Bytes("Input");
    HostText<L> input(std::string(in.begin(), in.end()), -1);
    char* out = nullptr;
    EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &out, input.Chars())) << r.line;
    EXPECT_EQ(this->Str(out), r.Text("Output")) << "line " << r.line;
    this->store_.Release(out);
  }
  g_key_text = "example";
}

TYPED_TEST(HostTextTest, ReferenceRulesOfTheOutputVariable) {
  using L = TypeParam;
  HostText<L> input("Hello, enkripsi", -1);
  const std::string want = "atVS0o5yFqUwjPRsPCEd";  // enkripsi.vec, key text "example"

  // Empty input: the variable is neither read nor written.
  char* out = reinterpret_cast<char*>(0x1);
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &out, nullptr));
  EXPECT_EQ(out, reinterpret_cast<char*>(0x1));

  // A constant is replaced and not touched.
  HostText<L> constant("const", -1);
  const auto before = constant.Snapshot();
  out = constant.Chars();
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &out, input.Chars()));
  EXPECT_EQ(this->Str(out), want);
  EXPECT_EQ(constant.Block(), before);
  EXPECT_TRUE(this->store_.Owns(out));

  // An earlier result is released when replaced.
  char* earlier = out;
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &out, input.Chars()));
  EXPECT_NE(out, nullptr);
  if (out != earlier) {
    EXPECT_FALSE(this->store_.Owns(earlier));
  }

  // Shared with a second variable: only one reference is dropped.
  char* other = out;
  SetRefCount<L>(other, 2);
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &out, input.Chars()));
  EXPECT_NE(out, other);
  EXPECT_EQ(TextRefCount<L>(other), 1);
  EXPECT_TRUE(this->store_.Owns(other));
  EXPECT_EQ(this->Str(other), want);

  // The input is the text the output holds, and the last reference to it.
  HostText<L> copy(this->Str(other), -1);
  char* expected = nullptr;
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &expected, copy.Chars()));
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &other, other));
  EXPECT_EQ(this->Str(other), this->Str(expected));

  // A host's own text is left to the host, even with a single reference.
  HostText<L> own("own", 1);
  const auto own_before = own.Snapshot();
  char* own_var = own.Chars();
  EXPECT_FALSE(EncryptCall(this->store_, &TestKey, &own_var, input.Chars()));
  EXPECT_EQ(own.Block(), own_before);
  EXPECT_EQ(this->Str(own_var), want);

  this->Hold(out), this->Hold(other), this->Hold(expected), this->Hold(own_var);
}

TYPED_TEST(HostTextTest, FailuresLeaveTheOutputAsItWas) {
  using L = TypeParam;
  HostText<L> input("abc", -1);
  char* out = reinterpret_cast<char*>(0x1);

  // Without a key text the source's own message goes to the host as it stands, or the header's
  // standard one when the source gives none.
  const struct {
    KeyTextSource source;
    const char* message;
  } no_keys[] = {{&NoKey, kNoKeyWhy}, {&NoKeyAndNoReason, ENKRIPSI_MSG_NO_KEY_TEXT}};
  for (const auto& c : no_keys) {
    const Failure failure = EncryptCall(this->store_, c.source, &out, input.Chars());
    EXPECT_EQ(failure.fault, Fault::kNoKeyText);
    EXPECT_STREQ(failure.Message(), c.message);
  }
  EXPECT_EQ(EncryptCall(this->store_, &TestKey, nullptr, input.Chars()).fault, Fault::kInvalid);
  // Records that are not 8-bit texts: element sizes other than 1 (2 is a UTF-16 string).
  for (std::uint16_t element_size : {0, 2, 4}) {
    input.SetElementSize(element_size);
    EXPECT_EQ(EncryptCall(this->store_, &TestKey, &out, input.Chars()).fault, Fault::kInvalid)
        << element_size;
  }
  input.SetElementSize(1);
  input.SetLength(-3);
  EXPECT_EQ(EncryptCall(this->store_, &TestKey, &out, input.Chars()).fault, Fault::kInvalid);
  // Lengths whose Base64 text no host text of the layout can hold; the bytes are never read
  // (only three exist).
  for (auto n : {std::numeric_limits<typename L::Count>::max(),
                 static_cast<typename L::Count>(3 * (L::kMaxLength / 4) + 1)}) {
    input.SetLength(n);
    EXPECT_EQ(EncryptCall(this->store_, &TestKey, &out, input.Chars()).fault, Fault::kTooLong) << n;
  }
  EXPECT_EQ(out, reinterpret_cast<char*>(0x1));
}

// A host that releases a library text itself (cmem) may get a text of its own at the same
// address; the library's record of that address is then stale. Each case rewrites a library
// text's record in place, as such a host text would have it, and passes it as the output.
TYPED_TEST(HostTextTest, AStaleRecordReleasesOnlyATextStillAsTheLibraryMadeIt) {
  using L = TypeParam;
  HostText<L> input("Hello, enkripsi", -1);
  struct Case {
    const char* what;
    std::uint16_t code_page, element_size;
    int length_change;
    bool released;
  } cases[] = {
      {"a host text of its code page", 1252, 1, 0, false},
      {"a host text of another length", 0, 1, -1, false},
      {"a UTF-16 host text", 0, 2, 0, false},
      // Indistinguishable from the library's own text: released as it.
      {"a text exactly as the library made it", 0, 1, 0, true},
  };
  for (const auto& c : cases) {
    char* text = nullptr;
    ASSERT_FALSE(EncryptCall(this->store_, &TestKey, &text, input.Chars()));
    std::memcpy(text + L::kCodePageAt, &c.code_page, 2);
    std::memcpy(text + L::kElementSizeAt, &c.element_size, 2);
    const typename L::Count length = TextLength<L>(text) + c.length_change;
    std::memcpy(text + L::kLengthAt, &length, sizeof length);

    char* variable = text;
    ASSERT_FALSE(EncryptCall(this->store_, &TestKey, &variable, input.Chars())) << c.what;
    EXPECT_NE(variable, text) << c.what;
    EXPECT_FALSE(this->store_.Owns(text)) << c.what;  // the record is gone either way
    if (!c.released) {
      // Left as the host had it, and still the host's to free.
      EXPECT_EQ(TextRefCount<L>(text), 1) << c.what;
      EXPECT_EQ(TextLength<L>(text), length) << c.what;
      this->store_.Discard(text);
    }
    this->Hold(variable);
  }
}

TEST(HostTextLimits, Base64LengthOfEveryAcceptedInputFitsASigned32BitLength) {
  // The largest input accepted on 32-bit targets, and the first one refused.
  std::int32_t largest = 0;
  for (std::int64_t n = 1'610'612'600; n <= 1'610'612'736; ++n) {
    if (Base64Fits<Layout32>(static_cast<std::int32_t>(n))) largest = static_cast<std::int32_t>(n);
  }
  const std::int64_t base64 = 4 * ((std::int64_t{largest} + 2) / 3);
  EXPECT_LE(base64 + static_cast<std::int64_t>(Layout32::kHeadBytes) + 1, INT32_MAX);
  EXPECT_GT(largest, 1'610'612'000);  // within a few bytes of 3/4 of 2^31
  EXPECT_FALSE(Base64Fits<Layout32>(largest + 1));
}

}  // namespace
}  // namespace enk::entry
