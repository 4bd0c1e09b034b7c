// --output-file as the user's file deserves: the real file behind links replaced whole or not at
// all, its mode and owner kept, nothing left behind by a failure or a signal, FIFOs written in
// place, and two runs to one file giving one run's output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/tool/tool_run.h"

namespace enkripsi::testing {
namespace {

using namespace std::chrono_literals;

struct stat StatOf(const fs::path& p, bool follow = true) {
  struct stat st {};
  EXPECT_EQ(follow ? stat(p.c_str(), &st) : lstat(p.c_str(), &st), 0) << p;
  return st;
}

TEST_F(ToolTest, OutputReplacesTheRealFileWholeKeepingItsModeAndOwner) {
  const std::string kHello = "atVS0o5yFqUwjPRsPCEd\n";
  struct Case {
    const char* name;
    const char* output;   // what --output-file names
    const char* real;     // the file that must end up with the output
    mode_t mode;          // of the real file before the run (0: there is none)
    bool owned_by_other;  // the real file belongs to another user (needs root)
    std::vector<std::string> args;
    int status;
    std::vector<std::string> files;  // the scratch folder afterwards
  } cases[] = {
      {"new file", "out", "out", 0, false, {"encrypt", "Hello, enkripsi"}, 0, {"out", "victim"}},
      {"0600 stays 0600",
       "out",
       "out",
       0600,
       false,
       {"encrypt", "Hello, enkripsi"},
       0,
       {"out", "victim"}},
      {"0640 stays 0640",
       "out",
       "out",
       0640,
       false,
       {"encrypt", "Hello, enkripsi"},
       0,
       {"out", "victim"}},
      {"a link to the real file",
       "link",
       "sub/real",
       0600,
       false,
       {"encrypt", "Hello, enkripsi"},
       0,
       {"link", "link2", "sub", "victim"}},
      {"a chain of links",
       "link2",
       "sub/real",
       0600,
       false,
       {"encrypt", "Hello, enkripsi"},
       0,
       {"link", "link2", "sub", "victim"}},
      {"another user's file",
       "out",
       "out",
       0640,
       true,
       {"encrypt", "Hello, enkripsi"},
       0,
       {"out", "victim"}},
      {"a failing run",
       "out",
       "out",
       0600,
       false,
       {"decrypt", "not base64!"},
       1,
       {"out", "victim"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owned_by_other && geteuid() != 0) continue;
    for (const auto& f : Files()) fs::remove_all(dir_ / f);
    // A link planted at the name the temporary once had, pointing at a file of someone else's.
    WriteAll(dir_ / "victim", "victim's content\n");
    const bool linked = std::string(c.real) == "sub/real";
    if (linked) {
      fs::create_directories(dir_ / "sub");
      fs::create_symlink("sub/real", dir_ / "link");
      fs::create_symlink("link", dir_ / "link2");
    }
    fs::create_symlink(linked ? "../victim" : "victim",
                       dir_ / (std::string(c.real) + ".enkripsi-partial"));
    const fs::path real = dir_ / c.real;
    if (c.mode != 0) {
      WriteAll(real, "old content\n");
      ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
      if (c.owned_by_other) {
        ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
      }
    }
    std::vector<std::string> args = c.args;
    args.push_back("--output-file");
    args.push_back((dir_ / c.output).string());
    const Result r = Run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(ReadAll(dir_ / "victim"), "victim's content\n");
    fs::remove(dir_ / (std::string(c.real) + ".enkripsi-partial"));
    EXPECT_EQ(Files(), c.files);
    if (fs::exists(dir_ / "sub")) {
      EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "sub"), fs::directory_iterator()), 1);
    }
    EXPECT_EQ(ReadAll(real), c.status == 0 ? kHello : "old content\n");
    if (c.status != 0) {
      EXPECT_NE(r.err.find("not a Base64 text"), std::string::npos) << r.err;
    }
    const struct stat st = StatOf(real);
    if (c.mode != 0) {
      EXPECT_EQ(st.st_mode & 07777, c.mode);
      EXPECT_EQ(st.st_uid, c.owned_by_other ? 65534u : geteuid());
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
    for (const char* link : {"link", "link2"}) {
      if (fs::exists(dir_ / link)) {
        EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
      }
    }
  }
}

// Input enough that the tool is busy writing its temporary when the signal comes: lines to
// encrypt, or one long Base64 text to decrypt.
std::string LongInput(bool base64) {
  std::string input;
  while (input.size() < (std::size_t{12} << 20)) input += base64 ? "SGVsbG8h" : "Hello\n";
  return input;
}

TEST_F(ToolTest, ASignalMidRunLeavesTheOldFileAndNoTemporary) {
  struct Case {
    int signal_number;
    const char* command;
  } cases[] = {{SIGINT, "encrypt"}, {SIGTERM, "decrypt"}, {SIGHUP, "encrypt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    const fs::path target = dir_ / "target";
    WriteAll(target, "old content\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const bool decrypt = std::string(c.command) == "decrypt";
    std::vector<std::string> args{c.command, "--output-file", target.string()};
    if (decrypt) args.insert(args.end(), {"--input-file", "/dev/stdin"});
    Child child(args, dir_);
    const std::string input = LongInput(decrypt);
    std::thread feeder([&] { child.Write(input); });
    // Wait until the temporary beside the target holds part of the output.
    bool partial = false;
    for (auto until = std::chrono::steady_clock::now() + 60s;
         !partial && std::chrono::steady_clock::now() < until;) {
      for (const auto& name : Files()) {
        std::error_code ec;
        if (name != "target" && fs::file_size(dir_ / name, ec) > 0 && !ec) partial = true;
      }
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(partial) << "no temporary with output appeared";
    child.Signal(c.signal_number);
    const int status = child.Wait();
    child.CloseInput();
    feeder.join();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
    EXPECT_EQ(Files(), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadAll(target), "old content\n");
  }
}

// Targets that are no regular file, of the test's own (never a system device): written in
// place, and still what they were afterwards.
TEST_F(ToolTest, AFifoOrATerminalTargetIsWrittenInPlace) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string pty = ptsname(terminal);
  // The terminal's other side stays open here, so that its reads never see its end: the output
  // is read up to what is expected (the terminal turns LF into CR LF).
  const int pty_held = open(pty.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(pty_held, 0);
  for (const bool to_fifo : {true, false}) {
    for (const char* command : {"encrypt", "decrypt"}) {
      SCOPED_TRACE(command);
      SCOPED_TRACE(to_fifo ? "to a FIFO" : "to a terminal");
      const bool encrypt = std::string(command) == "encrypt";
      const std::string target = to_fifo ? fifo.string() : pty;
      const std::string want = !encrypt  ? "Hello, enkripsi"
                               : to_fifo ? "atVS0o5yFqUwjPRsPCEd\n"
                                         : "atVS0o5yFqUwjPRsPCEd\r\n";
      Child child(
          {command, "--output-file", target, encrypt ? "Hello, enkripsi" : "atVS0o5yFqUwjPRsPCEd"},
          dir_);
      const int fd = to_fifo ? open(fifo.c_str(), O_RDONLY) : terminal;
      ASSERT_GE(fd, 0);
      std::string got;
      char buffer[256];
      for (ssize_t n; got.size() < want.size() && (n = read(fd, buffer, sizeof buffer)) > 0;) {
        got.append(buffer, n);
      }
      if (to_fifo) close(fd);
      const int status = child.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir_ / "stderr");
      EXPECT_EQ(got, want);
      EXPECT_TRUE(S_ISFIFO(StatOf(fifo, false).st_mode));
      EXPECT_TRUE(S_ISCHR(StatOf(pty, false).st_mode));
      EXPECT_EQ(Files(), std::vector<std::string>{"fifo"});
    }
  }
  close(pty_held);
  close(terminal);
}

TEST_F(ToolTest, TwoRunsToOneTargetLeaveOneRunsWholeOutput) {
  std::string a, b;
  for (int i = 0; i < 200000; ++i) {
    a += "first run\n";
    b += "second\n";
  }
  WriteAll(dir_ / "a", a);
  WriteAll(dir_ / "b", b);
  const Result want_a = Run({"encrypt"}, a), want_b = Run({"encrypt"}, b);
  ASSERT_EQ(want_a.status, 0);
  ASSERT_EQ(want_b.status, 0);
  const fs::path target = dir_ / "target";
  for (int round = 0; round < 5; ++round) {
    const std::string run_a = Command({"encrypt", "--output-file", target.string()}) + " <" +
                              Quote((dir_ / "a").string()),
                      run_b = Command({"encrypt", "--output-file", target.string()}) + " <" +
                              Quote((dir_ / "b").string());
    const std::string both = run_a + " & a=$!; " + run_b + " & b=$!; wait $a && wait $b";
    EXPECT_EQ(std::system(both.c_str()), 0);
    const std::string got = ReadAll(target);
    EXPECT_TRUE(got == want_a.out || got == want_b.out) << "round " << round << ": a mixed file";
    EXPECT_EQ(Files(), (std::vector<std::string>{"a", "b", "target"}));
  }
}

// A path that names one of the tool's descriptors (/dev/stdout goes to /proc/self/fd/1) is a
// file already open, maybe for appending: written through, never replaced. The test names the
// descriptor through /proc, where nothing can be replaced, never /dev/stdout itself.
TEST_F(ToolTest, AFileOpenOnADescriptorIsWrittenThroughNotReplaced) {
  fs::create_symlink("/proc/self/fd/1", dir_ / "link");
  for (const std::string& output : {std::string("/proc/self/fd/1"), (dir_ / "link").string()}) {
    SCOPED_TRACE(output);
    const fs::path file = dir_ / "appended";
    WriteAll(file, "first\n");
    const auto inode = StatOf(file).st_ino;
    const std::string cmd =
        Command({"encrypt", "-o", output, "Hello, enkripsi"}) + " >>" + Quote(file.string());
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadAll(file), "first\natVS0o5yFqUwjPRsPCEd\n");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(Files(), (std::vector<std::string>{"appended", "link"}));
  }
}

}  // namespace
}  // namespace enkripsi::testing
