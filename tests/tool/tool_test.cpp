// SPDX-License-Identifier: BSD-2-Clause
// The tool as a user runs it: arguments, standard input, files, exit codes, and the promise that
// every line equals what the library's export returns.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "enkripsi_helpers.h"
#include "tests/support/vec_file.h"
#include "tests/tool/tool_run.h"

namespace enk::test {
namespace {

std::string Text(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST_F(ToolTest, EncryptsArgumentsAndKeyFilesAsTheKnownAnswers) {
  for (const auto& r : ReadVecSection("enkripsi.vec", "Enkripsi")) {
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
  enkripsi_fn export_fn = nullptr;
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
    char* text = enkripsi_const_text(storage.data(), line.data(), line.size());
    char* out = nullptr;
    ASSERT_EQ(enkripsi_checked(export_fn, &out, text), 0);
    want.append(out ? out : "", enkripsi_text_length(out));
    want += '\n';
    export_fn(&out, nullptr);  // an empty input keeps it; the host frees it as cmem would
    if (out) std::free(out - sizeof(enkripsi_text_record) - sizeof(std::size_t));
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

// Only LF or CRLF ends a line of standard input: a CR at the very end of the input, with no LF
// after it, is a byte of the last line, as it is of an argument. The arguments' answer (a file
// as one text for a line too long for an argument) says what each line must give; a line as
// long as the tool reads at a time puts that CR alone into the next read.
TEST_F(ToolTest, AFinalCRWithoutLFIsTheLastLinesByte) {
  const std::string chunk(std::size_t{2} << 20, 'x');  // BatchOptions' chunk_bytes
  struct Case {
    std::vector<std::string> command;
    std::string input;
    std::vector<std::string> lines;
  } const cases[] = {
      {{"encrypt"}, "a\r", {"a\r"}},
      {{"encrypt"}, "\r", {"\r"}},
      {{"encrypt"}, "a\r\r", {"a\r\r"}},
      {{"encrypt"}, "a\r\n", {"a"}},
      {{"encrypt"}, "a\nb\r", {"a", "b\r"}},
      {{"encrypt"}, chunk + "\r", {chunk + "\r"}},
      // A CR is no Base64: the line is refused as the argument is.
      {{"decrypt"}, "atVS0o5yFqUwjPRsPCEd\r\nYw==\r", {"atVS0o5yFqUwjPRsPCEd", "Yw==\r"}},
      {{"decrypt", "--raw"}, "Yw==\r", {"Yw==\r"}},
      {{"decrypt", "--raw"}, "Yw==\r\n", {"Yw=="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input.substr(0, 40)) + " (" +
                 std::to_string(c.input.size()) + " bytes), " + c.command.back());
    std::string want;
    int want_status = 0;
    for (const auto& line : c.lines) {
      std::vector<std::string> args = c.command;
      if (line.size() < 4096) {
        args.push_back(line);
      } else {
        WriteAll(dir_ / "text", line);
        args.insert(args.end(), {"--input-file", (dir_ / "text").string()});
      }
      const Result one = Run(args);
      want += one.out;
      want_status = one.status;
      if (one.status != 0) break;
    }
    for (const char* jobs : {"1", "3"}) {
      std::vector<std::string> args = c.command;
      if (c.command.size() == 1) args.insert(args.end(), {"--jobs", jobs});
      const Result r = Run(args, c.input);
      EXPECT_EQ(r.status, want_status) << r.err;
      EXPECT_TRUE(r.out == want) << testing::PrintToString(r.out.substr(0, 80));
    }
  }
}

// --input-file streams the file in pieces; across their borders it must match the whole-text
// result of the export, and decrypting must give the file back.
TEST_F(ToolTest, LargeInputFilesMatchTheExportAcrossPieces) {
  void* lib = dlopen(ENKRIPSI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  enkripsi_fn export_fn = nullptr;
  *reinterpret_cast<void**>(&export_fn) = dlsym(lib, "enkripsi");
  ASSERT_NE(export_fn, nullptr);
  ::setenv("ENKRIPSI_KEY_TEXT", "example", 1);

  std::mt19937 rng(11);
  for (std::size_t n : {std::size_t{196608}, std::size_t{196609}, std::size_t{600001}}) {
    std::string data(n, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    std::vector<std::uint64_t> storage(ENKRIPSI_TEXT_STORAGE(n) / 8 + 1);
    char* out = nullptr;
    ASSERT_EQ(
        enkripsi_checked(export_fn, &out, enkripsi_const_text(storage.data(), data.data(), n)), 0);
    const std::string want(out, enkripsi_text_length(out));
    std::free(out - sizeof(enkripsi_text_record) - sizeof(std::size_t));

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

TEST_F(ToolTest, ErrorsGoToStderrWithTheirReasonAndTheDocumentedExit) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;  // what is written before the failure
    std::string err;  // a part of the message
  } cases[] = {
      {{"decrypt", "atVS0o5yFqUwjPRsPCEd", "not base64!"},
       "",
       1,
       "Hello, enkripsi\n",
       "text 2: not a Base64 text"},
      {{"decrypt"}, "atVS0o5yFqUwjPRsPCEd\nabc\n", 1, "Hello, enkripsi\n", "line 2"},
      {{"encrypt", "--input-file", "data.bin"},
       "",
       1,
       "",
       "cannot read data.bin: No such file or directory"},
      {{"encrypt", "--key-file", "/nonexistent/key", "x"},
       "",
       1,
       "",
       "cannot read the key file /nonexistent/key: No such file or directory"},
      {{"encrypt", "-o", "/nonexistent/out", "x"},
       "",
       1,
       "",
       "cannot write /nonexistent/out: No such file or directory"},
      {{"encrypt", "-o", "", "x"}, "", 1, "", "cannot write : No such file or directory"},
      // Two lines where one text is wanted: the data is wrong, not the command.
      {{"decrypt", "--raw"}, "Yw==\nYw==\n", 1, "", "exactly one text"},
      {{"decrypt", "--output-file", "/dev/null", "Yw==", "Yw=="}, "", 2, "", "exactly one text"},
      {{"decrypt", "--raw", "Yw==", "Yw=="}, "", 2, "", "exactly one text"},
      {{"encrypt", "--jobs", "0"}, "", 2, "", "--jobs wants a number"},
      {{"encrypt", "--jobs=x"}, "", 2, "", "--jobs wants a number"},
      {{"encrypt", "--jobs"}, "", 2, "", "missing value: --jobs"},
      {{"encrypt", "--raw", "x"}, "", 2, "", "encrypt takes no --raw"},
      {{"encrypt", "--progress=yes", "x"}, "", 2, "", "--progress takes no value"},
      {{"encrypt", "--frobnicate"}, "", 2, "", "unknown option: --frobnicate"},
      {{"encrypt", "-x"}, "", 2, "", "unknown option: -x"},
      {{"selftest", "--text", "t"}, "", 2, "", "selftest takes no --text"},
      {{"frobnicate"}, "", 2, "", "unknown command: frobnicate"},
      {{"dialog"}, "", 2, "", "dialog wants"},
      {{"selftest", "extra"}, "", 2, "", "selftest takes no arguments"},
      {{}, "", 2, "", "no command given"},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args, c.input);
    SCOPED_TRACE(c.err);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind("enkripsi: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// The habits of the usual command-line tools: every spelling of an option means the same, "-"
// is a standard stream, standard input can be one binary text, --raw gives exact bytes.
TEST_F(ToolTest, OptionSpellingsAndStandardStreamsAsFiles) {
  WriteAll(dir_ / "key", "example\n");
  const std::string key = (dir_ / "key").string(), out = (dir_ / "out").string();
  const std::string kHello = "atVS0o5yFqUwjPRsPCEd\n";
  struct Case {
    std::vector<std::string> args;
    std::string input, out;
    bool to_file;
  } cases[] = {
      {{"encrypt", "-o", out, "Hello, enkripsi"}, "", kHello, true},
      {{"encrypt", "-o" + out, "Hello, enkripsi"}, "", kHello, true},
      {{"encrypt", "--output-file=" + out, "Hello, enkripsi"}, "", kHello, true},
      {{"encrypt", "-o", "-", "Hello, enkripsi"}, "", kHello, false},
      {{"encrypt", "-k", key, "Hello, enkripsi"}, "", kHello, false},
      {{"encrypt", "--key-file=" + key, "Hello, enkripsi"}, "", kHello, false},
      {{"encrypt", "-j", "2"}, "Hello, enkripsi\n", kHello, false},
      {{"encrypt", "--jobs=2", "--"}, "Hello, enkripsi\n", kHello, false},
      {{"encrypt", "--input-file", "-"}, "Hello, enkripsi", kHello, false},
      {{"decrypt", "--raw", "atVS0o5yFqUwjPRsPCEd"}, "", "Hello, enkripsi", false},
      {{"decrypt", "--raw"}, "atVS0o5yFqUwjPRsPCEd\n", "Hello, enkripsi", false},
      {{"decrypt", "-o", "-", "atVS0o5yFqUwjPRsPCEd"}, "", "Hello, enkripsi\n", false},
      // Line breaks inside a whole Base64 input are skipped, as base64 -d does.
      {{"decrypt", "--raw", "--input-file=-"},
       "atVS0o5y\nFqUwjPRs\r\nPCEd\n\n",
       "Hello, enkripsi",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.at(1));
    fs::remove(dir_ / "out");
    // With a key file, the environment's key text is a wrong one: the file must be used.
    const bool by_file = c.args[1] == "-k" || c.args[1].rfind("--key-file", 0) == 0;
    const Result r = Run(c.args, c.input, by_file ? "not this one" : "example");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(c.to_file ? ReadAll(dir_ / "out") : r.out, c.out);
  }
  // After "--", an option's name is a text like any other.
  EXPECT_EQ(Run({"encrypt", "--", "-o"}).out, Run({"encrypt"}, "-o\n").out);
  // Any bytes through standard input as one text, and back with --raw: the known answers.
  for (const auto& rec : ReadVecSection("enkripsi.vec", "Enkripsi")) {
    const std::string k = Text(rec.Bytes("KeyText")), in = Text(rec.Bytes("Input"));
    WriteAll(dir_ / "key", k + "\n");
    const Result enc = Run({"encrypt", "-k", key, "--input-file", "-"}, in);
    EXPECT_EQ(enc.out, rec.Text("Output") + "\n") << "line " << rec.line;
    // Wrapped at 76 columns, as MIME does.
    std::string wrapped;
    for (std::size_t i = 0; i < enc.out.size(); i += 76) wrapped += enc.out.substr(i, 76) + "\r\n";
    const Result dec = Run({"decrypt", "-k", key, "--raw", "--input-file", "-"}, wrapped);
    EXPECT_EQ(dec.status, 0) << dec.err;
    EXPECT_TRUE(dec.out == in) << "line " << rec.line;
  }
}

TEST_F(ToolTest, SelftestHelpAndVersion) {
  const Result self = Run({"selftest"});
  EXPECT_EQ(self.status, 0);
  EXPECT_EQ(self.out, "ICE2 self-test: passed\nSHA-512 self-test: passed\n");
  // The tool's help names the commands; each command's help describes that command and its own
  // options, whichever way it is asked for.
  struct Case {
    std::vector<std::string> args;
    std::string usage;
    std::vector<std::string> words;
  } cases[] = {
      {{"--help"},
       "Usage: enkripsi COMMAND",
       {"encrypt", "decrypt", "selftest", "dialog", "--version"}},
      {{"-h"}, "Usage: enkripsi COMMAND", {"COMMAND --help"}},
      {{"encrypt", "--help"},
       "Usage: enkripsi encrypt",
       {"--input-file", "--output-file", "--key-file", "--jobs", "--progress", "--no-progress"}},
      {{"-h", "decrypt"}, "Usage: enkripsi decrypt", {"--raw", "--input-file", "base64 -d"}},
      {{"decrypt", "--frobnicate", "-h"}, "Usage: enkripsi decrypt", {"--raw"}},
      {{"dialog", "--help"},
       "Usage: enkripsi dialog",
       {"--text", "--caption", "--icon", "--style", "--buttons", "--raw", "Exit status"}},
      {{"selftest", "-h"}, "Usage: enkripsi selftest", {"ICE2", "SHA-512"}},
  };
  for (const auto& c : cases) {
    const Result help = Run(c.args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(c.usage, 0), 0u) << help.out;
    for (const auto& word : c.words) EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(Run({"encrypt", "--help"}).out.find("--caption"), std::string::npos);
  for (const char* flag : {"--version", "-V"}) {
    EXPECT_EQ(Run({flag}).out, "enkripsi " ENKRIPSI_VERSION_TEXT "\n");
  }
}

// The tool with standard output and standard error each on a terminal of the test's own (one pty
// for both) or in a file; what reached the terminal, and the files.
struct TerminalRun {
  int status = -1;
  std::string terminal, out, err;
};
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const fs::path& input,
                          const fs::path& dir, bool out_on_terminal, bool err_on_terminal) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slave_name = ptsname(master);
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    const int in = open(input.c_str(), O_RDONLY);
    const int out_fd =
        out_on_terminal ? slave : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd =
        err_on_terminal ? slave : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (slave < 0 || in < 0 || out_fd < 0 || err_fd < 0) _exit(127);
    dup2(in, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> argv{const_cast<char*>(ENKRIPSI_TOOL)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ENKRIPSI_TOOL, argv.data());
    _exit(127);
  }
  // Until the last holder of the terminal's other side has gone (EIO).
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) run.terminal.append(buffer, n);
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = out_on_terminal ? "" : ReadAll(out);
  run.err = err_on_terminal ? "" : ReadAll(err);
  return run;
}

TEST_F(ToolTest, TheProgressBarShowsWhereItHelpsAndNeverInTheOutput) {
  std::string lines;
  while (lines.size() < (std::size_t{3} << 20)) lines += "a line of the input\n";
  WriteAll(dir_ / "input", lines);
  // " MiB" cannot occur in Base64 (no blank there): it is the bar's.
  const std::string kBar = " MiB";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool out_on_terminal, err_on_terminal;
    bool bar_on_terminal, bar_in_err;
  } cases[] = {
      {"output on the terminal of stderr", {}, true, true, false, false},
      {"output in a file, stderr a terminal", {}, false, true, true, false},
      {"--no-progress", {"--no-progress"}, false, true, false, false},
      {"--progress on the one terminal", {"--progress"}, true, true, true, false},
      {"--progress into a file", {"--progress"}, false, false, false, true},
      {"no terminal at all", {}, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"encrypt", "--jobs", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const TerminalRun run =
        RunOnTerminal(args, dir_ / "input", dir_, c.out_on_terminal, c.err_on_terminal);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.terminal.find(kBar) != std::string::npos, c.bar_on_terminal);
    EXPECT_EQ(run.err.find(kBar) != std::string::npos, c.bar_in_err) << run.err.substr(0, 200);
    if (!c.out_on_terminal) {
      EXPECT_EQ(run.out.size(), lines.size() / 20 * 29);
    }
  }
}

// The dialog's exit statuses that need no display (the X11 stage shows the box and checks the
// status of its buttons): 3 for no display, 2 for wrong use, and values msgAll maps warned about.
TEST_F(ToolTest, DialogSaysWhyItShowedNothing) {
  ::unsetenv("DISPLAY");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;
  } cases[] = {
      {{"dialog", "Simpan?"}, 3, {"cannot show the dialog: no display"}},
      {{"dialog", "--style", "9", "--icon=2", "--buttons", "300", "Simpan?"},
       3,
       {"warning: --style 9", "warning: --icon 2", "warning: --buttons 300", "(44 buttons",
        "cannot show the dialog"}},
      {{"dialog", "--raw", "--style", "4", "--icon", "4", "--buttons", "3", "Simpan?", "Judul"},
       3,
       {"cannot show the dialog"}},
      {{"dialog", "--buttons", "1x", "t"}, 2, {"--buttons wants a number"}},
      {{"dialog", "a", "b", "c"}, 2, {"dialog wants"}},
  };
  for (const auto& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    for (const auto& part : c.err) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    if (c.err.size() == 1) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace enk::test
