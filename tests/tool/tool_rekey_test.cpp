// SPDX-License-Identifier: BSD-2-Clause
// enkripsi rekey and the key text options, through the real binary: the new texts against the
// independent generator's known answers and against decrypt-then-encrypt, the guard that stops a
// wrong old key text or a second run, and key texts read from descriptors and ini files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/vec_file.h"
#include "tests/tool/tool_run.h"

namespace enk::test {
namespace {

std::string Text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// RFC 4648 §4, padded: a stored text of any bytes is a canonical Base64 text of them.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = group << 8 | (j < n ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      out += j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 63] : '=';
    }
  }
  return out;
}

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

class RekeyTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    WriteAll(dir_ / "old", "example\n");
    WriteAll(dir_ / "new", "Rahasia!\r\n");
  }

  // Runs the tool with args, then the shell redirections of redirect (such as "3<file") after
  // standard input's, the key text variable unset: every key text comes from the options. With
  // piped, that file comes through a pipe on descriptor 3.
  Result Shell(const std::vector<std::string>& args, const std::string& redirect,
               std::string_view input = {}, const std::string& piped = {}) {
    WriteAll(dir_ / "stdin", input);
    std::string cmd = piped.empty() ? "" : "cat " + Quote(piped) + " | ";
    cmd += Command(args, nullptr);
    if (!piped.empty()) cmd += " 3<&0";
    cmd.append(" <").append(Quote((dir_ / "stdin").string()));
    cmd.append(" ").append(redirect);
    cmd.append(" >").append(Quote((dir_ / "stdout").string()));
    cmd.append(" 2>").append(Quote((dir_ / "stderr").string()));
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(dir_ / "stdout");
    r.err = ReadAll(dir_ / "stderr");
    return r;
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // The new text of each stored text the long way round: decrypted under the old key text into
  // a file of its own, that file encrypted under the new one.
  std::string DecryptThenEncrypt(const std::vector<std::string>& stored) {
    std::string want;
    for (const auto& s : stored) {
      WriteAll(dir_ / "one.b64", s);
      const Result plain = Shell(
          {"decrypt", "-k", Path("old"), "--input-file", Path("one.b64"), "-o", Path("plain")}, "");
      EXPECT_EQ(plain.status, 0) << plain.err;
      const Result again = Shell({"encrypt", "-k", Path("new"), "--input-file", Path("plain")}, "");
      EXPECT_EQ(again.status, 0) << again.err;
      want += again.out;
    }
    return want;
  }
};

TEST_F(RekeyTest, GivesTheNewKeyTextsKnownAnswers) {
  // The generator's answers for one input under each key text it has.
  std::map<std::string, std::map<std::string, std::string>> by_input;  // input -> key -> text
  for (const auto& r : ReadVecSection("enkripsi.vec", "Enkripsi")) {
    by_input[Text(r.Bytes("Input"))][Text(r.Bytes("KeyText"))] = r.Text("Output");
  }
  const std::string hello = "Hello, enkripsi";
  ASSERT_EQ(by_input[hello]["example"], "atVS0o5yFqUwjPRsPCEd");
  for (const auto& [old_key, hello_text] : by_input[hello]) {
    for (const auto& [new_key, unused] : by_input[hello]) {
      if (old_key == new_key) continue;
      SCOPED_TRACE(Quote(old_key) + " to " + Quote(new_key));
      // One LF more than the key text may hold: a key file loses one trailing LF or CRLF.
      WriteAll(dir_ / "old", old_key + "\n");
      WriteAll(dir_ / "new", new_key + "\n");
      std::string stored, want;
      for (auto& [input, texts] : by_input) {
        if (!texts.count(old_key) || !texts.count(new_key)) continue;
        stored += texts[old_key] + "\n";
        want += texts[new_key] + "\n";
      }
      const std::string verify = hello_text + ":" + hello;
      for (const char* jobs : {"1", "4"}) {
        const Result r = Shell({"rekey", "--old-key-file", Path("old"), "-k", Path("new"),
                                "--verify", verify, "-j", jobs},
                               "", stored);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << "-j " << jobs;
      }
      // One stored text as a file, wrapped in lines as Base64 often is.
      WriteAll(dir_ / "hello.b64", hello_text.substr(0, 7) + "\r\n" + hello_text.substr(7));
      const Result file = Shell({"rekey", "--old-key-file", Path("old"), "-k", Path("new"),
                                 "--verify", verify, "--input-file", Path("hello.b64")},
                                "");
      EXPECT_EQ(file.status, 0) << file.err;
      EXPECT_EQ(file.out, by_input[hello][new_key] + "\n");
    }
  }
}

TEST_F(RekeyTest, EqualsDecryptThenEncryptForEveryLengthAndLongLines) {
  std::mt19937 rng(11);
  std::vector<std::string> stored;
  for (std::size_t n = 0; n <= 100; ++n) stored.push_back(Base64(RandomBytes(rng, n)));
  // Within one read chunk of lines, and longer than one (streamed through in parts).
  stored.push_back(Base64(RandomBytes(rng, (std::size_t{3} << 20) / 2 + 1)));
  stored.push_back(Base64(RandomBytes(rng, (std::size_t{5} << 20) + 2)));
  const std::string want = DecryptThenEncrypt(stored);
  std::string input;
  for (const auto& s : stored) input += s + "\n";
  const std::vector<std::string> rekey = {"rekey", "--old-key-file", Path("old"),
                                          "-k",    Path("new"),      "--no-verify"};
  std::string one_job;
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> args = rekey;
    args.insert(args.end(), {"-j", jobs});
    const Result r = Shell(args, "", input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want) << "-j " << jobs;
    if (one_job.empty()) one_job = r.out;
    EXPECT_TRUE(r.out == one_job) << "-j " << jobs << " differs from -j 1";
  }
  // The longest as one file in wrapped lines, into an output file.
  std::string wrapped;
  for (std::size_t i = 0; i < stored.back().size(); i += 76) {
    wrapped += stored.back().substr(i, 76) + "\n";
  }
  WriteAll(dir_ / "long.b64", wrapped);
  std::vector<std::string> args = rekey;
  args.insert(args.end(), {"--input-file", Path("long.b64"), "-o", Path("long.out")});
  const Result file = Shell(args, "");
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_TRUE(ReadAll(dir_ / "long.out") == DecryptThenEncrypt({stored.back()}));
}

// The guard: a pair that holds lets the run through; the wrong old key text, and a second run
// over texts already re-keyed, are refused before anything is written.
TEST_F(RekeyTest, TheGuardStopsTheWrongOldKeyTextAndASecondRun) {
  const std::string hello = "atVS0o5yFqUwjPRsPCEd";      // "Hello, enkripsi" under "example"
  const std::string hello_new = "HRvav7jFGyn73R+M+vFU";  // and under "Rahasia!"
  const std::string stored = hello + "\nYw==\n";
  WriteAll(dir_ / "wrong", "exampl\n");
  const std::string verify = hello + ":Hello, enkripsi";
  const std::string kMismatch = "the old key text does not match";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;  // what -o FILE holds after it
    std::string err;  // a part of the message
  } const cases[] = {
      {"the guard holds",
       {"--old-key-file", Path("old"), "--verify", verify},
       stored,
       0,
       hello_new + "\nFA==\n",
       ""},
      {"several pairs hold",
       {"--old-key-file", Path("old"), "--verify", verify, "--verify", "Yw==:A"},
       stored,
       0,
       hello_new + "\nFA==\n",
       ""},
      // Its pair read from the store again, as it stands after the first run.
      {"a second run",
       {"--old-key-file", Path("old"), "--verify", hello_new + ":Hello, enkripsi"},
       hello_new + "\nFA==\n",
       1,
       "old content",
       kMismatch},
      {"the second pair fails",
       {"--old-key-file", Path("old"), "--verify", verify, "--verify", "Yw==:B"},
       stored,
       1,
       "old content",
       "--verify 2"},
      {"the wrong old key text",
       {"--old-key-file", Path("wrong"), "--verify", verify},
       stored,
       1,
       "old content",
       kMismatch},
      {"STORED is what stands before the first colon",
       {"--old-key-file", Path("old"), "--verify", "Hello, enkripsi:" + hello},
       stored,
       1,
       "old content",
       kMismatch},
      {"no --verify", {"--old-key-file", Path("old")}, stored, 2, "old content", "--no-verify"},
      {"--no-verify runs unchecked",
       {"--old-key-file", Path("wrong"), "--no-verify"},
       "Yw==\n",
       0,
       "",
       ""},
      {"both",
       {"--old-key-file", Path("old"), "--verify", verify, "--no-verify"},
       stored,
       2,
       "old content",
       "exclude each other"},
      {"a pair without a colon",
       {"--old-key-file", Path("old"), "--verify", hello},
       stored,
       2,
       "old content",
       "STORED:VALUE"},
      {"no old key text", {"--verify", verify}, stored, 2, "old content", "--old-key-file"},
      {"a line that is no Base64",
       {"--old-key-file", Path("old"), "--verify", verify},
       hello + "\nYw=\n" + hello + "\n",
       1,
       "old content",
       "line 2"},
      {"arguments",
       {"--old-key-file", Path("old"), "--no-verify", hello},
       "",
       2,
       "old content",
       "no arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir_ / "target", "old content");
    std::vector<std::string> args{"rekey", "-k", Path("new"), "-o", Path("target")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Shell(args, "", c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.name == std::string("--no-verify runs unchecked")) {
      // Under "exampl", Yw== holds another byte: a text of it, nothing to tell it is wrong.
      EXPECT_EQ(ReadAll(dir_ / "target").size(), 5u);
    } else {
      EXPECT_EQ(ReadAll(dir_ / "target"), c.out);
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    for (const char* key : {"example", "exampl", "Rahasia"}) {
      EXPECT_EQ(r.err.find(key), std::string::npos) << r.err;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"new", "old", "target", "wrong"}));
  }
}

// A key text from an open descriptor (a pipe, a file the shell opened) or an ini file, by the key
// file's rules; an ini file given as a key file is refused, naming --ini.
TEST_F(RekeyTest, KeyTextsFromDescriptorsAndIniFiles) {
  const std::string hello = "atVS0o5yFqUwjPRsPCEd";      // "Hello, enkripsi" under "example"
  const std::string hello_new = "HRvav7jFGyn73R+M+vFU";  // and under "Rahasia!"
  WriteAll(dir_ / "enkripsi.ini", "[enkripsi]\r\nkeytext = \"Rahasia!\"\r\n");
  WriteAll(dir_ / "none.ini", "[enkripsi]\nKey=Rahasia!\n");
  WriteAll(dir_ / "large", std::string((std::size_t{64} << 10) + 1, 'k'));
  WriteAll(dir_ / "largest", std::string((std::size_t{64} << 10) - 1, 'k') + "\n");
  const std::string old = Quote(Path("old")), nw = Quote(Path("new"));
  const std::string verify = hello + ":Hello, enkripsi";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string redirect;
    int status;
    std::string out;
    std::string err;
    std::string piped = {};
  } const cases[] = {
      {"--key-fd from a file",
       {"encrypt", "--key-fd", "3", "Hello, enkripsi"},
       "3<" + nw,
       0,
       hello_new + "\n",
       ""},
      {"--key-fd from a pipe",
       {"encrypt", "--key-fd", "3", "Hello, enkripsi"},
       "",
       0,
       hello_new + "\n",
       "",
       Path("new")},
      {"--old-key-fd from a pipe",
       {"rekey", "--old-key-fd", "3", "-k", Path("new"), "--verify", verify},
       "",
       0,
       hello_new + "\n",
       "",
       Path("old")},
      {"--key-fd 0", {"decrypt", "--key-fd", "0", hello_new}, "<" + nw, 0, "Hello, enkripsi\n", ""},
      {"--old-key-fd from a file",
       {"rekey", "--old-key-fd", "4", "--key-fd", "3", "--verify", verify},
       "3<" + nw + " 4<" + old,
       0,
       hello_new + "\n",
       ""},
      {"a descriptor that is not open",
       {"encrypt", "--key-fd", "7", "x"},
       "",
       1,
       "",
       "descriptor 7 of --key-fd: Bad file descriptor"},
      {"--old-key-fd not open",
       {"rekey", "--old-key-fd", "8", "-k", Path("new"), "--no-verify"},
       "",
       1,
       "",
       "descriptor 8 of --old-key-fd"},
      {"a descriptor that gives too much",
       {"encrypt", "--key-fd", "3", "x"},
       "3<" + Quote(Path("large")),
       1,
       "",
       "larger than 64 KiB"},
      {"64 KiB with the line end",
       {"encrypt", "--key-fd", "3", "x"},
       "3<" + Quote(Path("largest")),
       0,
       "",
       ""},
      {"not a number", {"encrypt", "--key-fd", "three", "x"}, "", 2, "", "--key-fd wants"},
      {"--ini",
       {"encrypt", "--ini", Path("enkripsi.ini"), "Hello, enkripsi"},
       "",
       0,
       hello_new + "\n",
       ""},
      {"an ini file as -k",
       {"encrypt", "-k", Path("enkripsi.ini"), "x"},
       "",
       1,
       "",
       "--ini " + Path("enkripsi.ini")},
      {"an ini file as --old-key-file",
       {"rekey", "--old-key-file", Path("enkripsi.ini"), "-k", Path("new"), "--no-verify"},
       "",
       1,
       "",
       "holds a KeyText= line"},
      {"an ini file without KeyText",
       {"encrypt", "--ini", Path("none.ini"), "x"},
       "",
       1,
       "",
       "holds no KeyText= line"},
      {"--ini of a missing file",
       {"encrypt", "--ini", Path("missing.ini"), "x"},
       "",
       1,
       "",
       "cannot read the ini file"},
      {"two key sources",
       {"encrypt", "-k", Path("new"), "--key-fd", "0", "x"},
       "",
       2,
       "",
       "exclude each other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Shell(c.args, c.redirect, c.args[0] == "rekey" ? hello + "\n" : "", c.piped);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.name != std::string("64 KiB with the line end")) {
      EXPECT_EQ(r.out, c.out);
    } else {
      EXPECT_EQ(r.out.size(), 5u);  // one byte's text and LF
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Rahasia"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace enk::test
