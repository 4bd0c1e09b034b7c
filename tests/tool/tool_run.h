// SPDX-License-Identifier: BSD-2-Clause
// Runs the built tool as a user runs it, in a scratch folder of the test's own: through the shell
// for the plain cases, or as a child process of the test when it must be watched or signalled.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace enk::test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteAll(const fs::path& p, std::string_view s) {
  std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}
inline std::string Quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Result {
  int status = -1;  // the exit status, or -1 when a signal ended the tool
  std::string out, err;
};

// The tool as a child of the test, its standard input a pipe the test writes to.
class Child {
 public:
  Child(const std::vector<std::string>& args, const fs::path& dir) {
    // Writing to a child that a signal ended must fail, not end the test; the child gets the
    // default back.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      std::signal(SIGPIPE, SIG_DFL);
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
      if (!freopen(out.c_str(), "wb", stdout) || !freopen(err.c_str(), "wb", stderr)) _exit(127);
      std::vector<char*> argv{const_cast<char*>(ENKRIPSI_TOOL)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ENKRIPSI_TOOL, argv.data());
      _exit(127);
    }
    close(fds[0]);
    input_ = fds[1];
  }
  ~Child() {
    CloseInput();
    if (pid_ > 0) Wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Write(std::string_view s) {
    while (!s.empty()) {
      const ssize_t n = write(input_, s.data(), s.size());
      if (n <= 0) return false;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void Signal(int signal_number) { kill(pid_, signal_number); }
  pid_t pid() const { return pid_; }
  // The raw wait status.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("enkripsi_tool_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("ENKRIPSI_KEY_TEXT", "example", 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The shell command that runs the tool with args; key is the ENKRIPSI_KEY_TEXT value, or null
  // to leave it unset.
  static std::string Command(const std::vector<std::string>& args, const char* key = "example",
                             const std::string& tool = ENKRIPSI_TOOL) {
    std::string cmd;
    if (key) {
      cmd.append("ENKRIPSI_KEY_TEXT=").append(Quote(key)).append(" ");
    } else {
      cmd.append("env -u ENKRIPSI_KEY_TEXT ");
    }
    cmd += Quote(tool);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + std::string here.
    for (const auto& a : args) cmd.append(" ").append(Quote(a));
    return cmd;
  }

  // Runs the tool with args and input on standard input.
  Result Run(const std::vector<std::string>& args, std::string_view input = {},
             const char* key = "example", const std::string& tool = ENKRIPSI_TOOL) {
    WriteAll(dir_ / "stdin", input);
    std::string cmd = Command(args, key, tool);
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

  // The names in the scratch folder, apart from the files Run itself uses.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "stdin" && name != "stdout" && name != "stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

}  // namespace enk::test
