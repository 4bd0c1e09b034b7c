// The tool as a user runs it: arguments, standard input, files, exit codes, and the promise that
// every line equals what the library's export returns.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/public_header.h"
#include "tests/support/vec_file.h"

namespace enkripsi {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& p, std::string_view s) {
  std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}
std::string Quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Result {
  int status = -1;
  std::string out, err;
};

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("enkripsi_tool_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool with args; key is the ENKRIPSI_KEY_TEXT value, or null to leave it unset.
  Result Run(const std::vector<std::string>& args, std::string_view input = {},
             const char* key = "example", const std::string& tool = ENKRIPSI_TOOL) {
    WriteAll(dir_ / "stdin", input);
    std::string cmd;
    if (key) {
      cmd.append("ENKRIPSI_KEY_TEXT=").append(Quote(key)).append(" ");
    } else {
      cmd.append("env -u ENKRIPSI_KEY_TEXT ");
    }
    cmd += Quote(tool);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + std::string here.
    for (const auto& a : args) cmd.append(" ").append(Quote(a));
    cmd.append(" <").append(Quote((dir_ / "stdin").string()));
    cmd.append(" >").append(Quote((dir_ / "stdout").string()));
    cmd.append(" 2>").append(Quote((dir_ / "stderr").string()));
    Result r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(dir_ / "stdout");
    r.err = ReadAll(dir_ / "stderr");
    return r;
  }
  fs::path dir_;
};

std::string Text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST_F(ToolTest, EncryptsArgumentsAndKeyFilesAsTheKnownAnswers) {
  for (const auto& r : testing::ReadVecSection("enkripsi.vec", "Enkripsi")) {
    const std::string key = Text(r.Bytes("KeyText")), in = Text(r.Bytes("Input"));
    // One trailing LF or CRLF of a key file is not part of the key text.
    WriteAll(dir_ / "key", key + (r.line % 2 ? "\r\n" : "\n"));
    WriteAll(dir_ / "in", in);
    const Result by_file = Run(
        {"encrypt", "--key-file", (dir_ / "key").string(), "--input-file", (dir_ / "in").string()},
        {}, "not this one");
    EXPECT_EQ(by_file.status, 0) << by_file.err;
    EXPECT_EQ(by_file.out, r.Text("Output") + "\n") << "line " << r.line;

    // A key text that a command line can carry, and a text without zero bytes, as arguments.
    if (key.find('\0') == std::string::npos && in.find('\0') == std::string::npos && !in.empty()) {
      const Result by_arg = Run({"encrypt", in}, {}, key.c_str());
      EXPECT_EQ(by_arg.out, r.Text("Output") + "\n") << "line " << r.line;
    }
    // And back, into a raw file.
    const Result back = Run({"decrypt", "--key-file", (dir_ / "key").string(), "--output-file",
                             (dir_ / "plain").string(), r.Text("Output")});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(ReadAll(dir_ / "plain"), in) << "line " << r.line;
  }
}

TEST_F(ToolTest, StandardInputLinesGiveLinesInOrderOnAnyNumberOfJobs) {
  // The export itself, loaded as a host loads it, says what each line must be.
  void* lib = dlopen(ENKRIPSI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  host::enkripsi_fn export_fn = nullptr;
  *reinterpret_cast<void**>(&export_fn) = dlsym(lib, "enkripsi");
  ASSERT_NE(export_fn, nullptr);
  ::setenv("ENKRIPSI_KEY_TEXT", "example", 1);

  // More lines than one chunk holds, of varied lengths, with CRLF, empty lines and no final LF.
  std::mt19937 rng(3);
  std::string input, want;
  std::vector<std::uint64_t> storage;
  const int kLines = 70000;
  for (int i = 0; i < kLines; ++i) {
    std::string line(rng() % 40, '\0');
    for (auto& c : line) c = static_cast<char>(' ' + rng() % 90);
    input += line + (i + 1 == kLines ? "" : i % 3 == 0 ? "\r\n" : "\n");
    storage.assign(ENKRIPSI_TEXT_STORAGE(line.size()) / 8 + 1, 0);
    char* text = host::enkripsi_const_text(storage.data(), line.data(), line.size());
    char* out = nullptr;
    ASSERT_EQ(host::enkripsi_checked(export_fn, &out, text), 0);
    want.append(out ? out : "", host::enkripsi_text_length(out));
    want += '\n';
    export_fn(&out, nullptr);  // an empty input keeps it; the host frees it as cmem would
    if (out) std::free(out - sizeof(host::enkripsi_text_record) - sizeof(std::size_t));
  }
  for (const char* jobs : {"1", "3", "16"}) {
    const Result r = Run({"encrypt", "--jobs", jobs}, input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want) << "--jobs " << jobs;
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
  }
  // Decrypting the lines gives the lines back (line ends normalised to LF).
  std::string plain;
  for (std::size_t pos = 0; pos <= input.size();) {
    std::size_t lf = input.find('\n', pos);
    std::string line = input.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    plain += line + "\n";
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  const Result back = Run({"decrypt", "--jobs", "4"}, want);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(back.out == plain);
}

// --input-file streams the file in pieces; across their borders it must match the whole-text
// result of the export, and decrypting must give the file back.
TEST_F(ToolTest, LargeInputFilesMatchTheExportAcrossPieces) {
  void* lib = dlopen(ENKRIPSI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  host::enkripsi_fn export_fn = nullptr;
  *reinterpret_cast<void**>(&export_fn) = dlsym(lib, "enkripsi");
  ASSERT_NE(export_fn, nullptr);
  ::setenv("ENKRIPSI_KEY_TEXT", "example", 1);

  std::mt19937 rng(11);
  for (std::size_t n : {std::size_t{196608}, std::size_t{196609}, std::size_t{600001}}) {
    std::string data(n, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    std::vector<std::uint64_t> storage(ENKRIPSI_TEXT_STORAGE(n) / 8 + 1);
    char* out = nullptr;
    ASSERT_EQ(host::enkripsi_checked(export_fn, &out,
                                     host::enkripsi_const_text(storage.data(), data.data(), n)),
              0);
    const std::string want(out, host::enkripsi_text_length(out));
    std::free(out - sizeof(host::enkripsi_text_record) - sizeof(std::size_t));

    WriteAll(dir_ / "in", data);
    const Result enc = Run({"encrypt", "--input-file", (dir_ / "in").string()});
    EXPECT_EQ(enc.status, 0) << enc.err;
    EXPECT_TRUE(enc.out == want + "\n") << n;

    // The Base64 file with CRLF, LF or no line end at all decrypts to the same bytes.
    for (const char* end : {"\r\n", "\n", ""}) {
      WriteAll(dir_ / "b64", want + end);
      const Result dec = Run({"decrypt", "--input-file", (dir_ / "b64").string(), "--output-file",
                              (dir_ / "plain").string()});
      EXPECT_EQ(dec.status, 0) << dec.err;
      EXPECT_TRUE(ReadAll(dir_ / "plain") == data) << n << " with line end of " << strlen(end);
    }
  }
  // A bad character deep inside a large Base64 file is refused.
  std::string bad(400000, 'A');
  bad[300001] = '*';
  WriteAll(dir_ / "b64", bad);
  const Result dec = Run({"decrypt", "--input-file", (dir_ / "b64").string()});
  EXPECT_EQ(dec.status, 1);
  EXPECT_NE(dec.err.find("not a Base64 text"), std::string::npos);
}

TEST_F(ToolTest, KeyTextFromTheIniBesideTheProgram) {
  const fs::path tool = dir_ / "enkripsi";
  fs::copy_file(ENKRIPSI_TOOL, tool);
  const Result none = Run({"encrypt", "Hello, enkripsi"}, {}, nullptr, tool.string());
  EXPECT_NE(none.status, 0);
  for (const char* way : {"--key-file", "ENKRIPSI_KEY_TEXT", "KeyText=", "enkripsi.ini"}) {
    EXPECT_NE(none.err.find(way), std::string::npos) << way;
  }
  EXPECT_EQ(none.out, "");
  WriteAll(dir_ / "enkripsi.ini", "[enkripsi]\r\nKeyText=example\r\n");
  const Result ini = Run({"encrypt", "Hello, enkripsi"}, {}, nullptr, tool.string());
  EXPECT_EQ(ini.out, "atVS0o5yFqUwjPRsPCEd\n");
  // The environment wins over the file, even when set but empty.
  const Result env = Run({"encrypt", "Hello, enkripsi"}, {}, "", tool.string());
  EXPECT_NE(env.out, ini.out);
  EXPECT_EQ(env.status, 0);
}

TEST_F(ToolTest, ErrorsGoToStderrWithANonZeroExit) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;  // what is written before the failure
  } cases[] = {
      {{"decrypt", "atVS0o5yFqUwjPRsPCEd", "not base64!"}, "", 1, "Hello, enkripsi\n"},
      {{"decrypt"}, "atVS0o5yFqUwjPRsPCEd\nabc\n", 1, "Hello, enkripsi\n"},
      {{"decrypt", "--output-file", "/dev/null", "Yw==", "Yw=="}, "", 2, ""},
      {{"encrypt", "--key-file", "/nonexistent/key", "x"}, "", 1, ""},
      {{"encrypt", "--jobs", "0"}, "", 2, ""},
      {{"encrypt", "--frobnicate"}, "", 2, ""},
      {{"frobnicate"}, "", 2, ""},
      {{"dialog"}, "", 2, ""},
      {{"selftest", "extra"}, "", 2, ""},
      {{}, "", 2, ""},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args.size() << " args, " << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find("enkripsi: "), std::string::npos);
  }
}

TEST_F(ToolTest, SelftestHelpAndVersion) {
  const Result self = Run({"selftest"});
  EXPECT_EQ(self.status, 0);
  EXPECT_EQ(self.out, "ICE2 self-test: passed\nSHA-512 self-test: passed\n");
  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"encrypt", "decrypt", "selftest", "--input-file", "--output-file",
                           "--key-file", "--jobs"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const Result version = Run({"--version"});
  EXPECT_EQ(version.out, "enkripsi " ENKRIPSI_VERSION_TEXT "\n");
}

}  // namespace
}  // namespace enkripsi
