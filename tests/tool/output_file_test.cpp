// SPDX-License-Identifier: BSD-2-Clause
// --output-file as the user's file deserves: the real file behind links replaced whole or not at
// all, its mode and owner kept, nothing left behind by a failure, a signal or a file-size limit,
// the result in its folder when that is renamed, the longest names, no link of another user
// followed in a shared folder, FIFOs written in place, and two runs to one file giving one run's
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/tool/tool_run.h"

namespace enk::test {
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

// Where the tool keeps its output until the run succeeds: an unnamed file in the target's
// folder, or where the file system has none, a named temporary beside the target.
enum class Temporary { kUnnamed, kNamed };

const char* NameOf(Temporary t) {
  return t == Temporary::kUnnamed ? "unnamed temporary" : "named temporary";
}

bool HasUnnamedFiles(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// The kinds of temporary this machine lets the tests see: the named one always (through the
// preloaded library that takes the unnamed files away), the unnamed one where the test's own
// folder has them.
std::vector<Temporary> Temporaries(const fs::path& dir) {
  if (HasUnnamedFiles(dir)) return {Temporary::kUnnamed, Temporary::kNamed};
  std::fprintf(stderr, "note: %s has no unnamed files (O_TMPFILE); only named temporaries\n",
               dir.c_str());
  return {Temporary::kNamed};
}

// While it lives, a tool started in this scope gets the kind of temporary asked for.
class UseTemporary {
 public:
  explicit UseTemporary(Temporary t) {
    if (t == Temporary::kUnnamed) return;
    Save("LD_PRELOAD", preload_);
    Save("ASAN_OPTIONS", asan_);
    setenv("LD_PRELOAD", ENKRIPSI_NO_UNNAMED_FILES, 1);
    // A sanitizer's runtime asks to be loaded first; the preloaded library needs none of it.
    setenv("ASAN_OPTIONS", (asan_.value_or("") + ":verify_asan_link_order=0").c_str(), 1);
    active_ = true;
  }
  ~UseTemporary() {
    if (!active_) return;
    Restore("LD_PRELOAD", preload_);
    Restore("ASAN_OPTIONS", asan_);
  }
  UseTemporary(const UseTemporary&) = delete;
  UseTemporary& operator=(const UseTemporary&) = delete;

 private:
  static void Save(const char* name, std::optional<std::string>& value) {
    if (const char* v = std::getenv(name)) value = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  bool active_ = false;
  std::optional<std::string> preload_, asan_;
};

// The files a process holds open, as /proc names them (an unnamed file as "DIR/#INODE
// (deleted)"), each with the /proc entry that reaches it.
std::vector<std::pair<fs::path, fs::path>> OpenFiles(pid_t pid) {
  std::vector<std::pair<fs::path, fs::path>> files;
  std::error_code ec;
  try {
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const fs::path file = fs::read_symlink(e.path(), ec);
      if (!ec) files.emplace_back(file, e.path());
    }
  } catch (const fs::filesystem_error&) {  // a descriptor closed while we looked: look again
  }
  return files;
}

// Whether the tool holds open a file in dir (other than the test's standard streams) that
// already has some of its output: its temporary, named or not.
bool HoldsPartialOutput(pid_t pid, const fs::path& folder) {
  const fs::path dir = fs::canonical(folder);  // as /proc names it
  for (const auto& [file, entry] : OpenFiles(pid)) {
    const std::string name = file.filename().string();
    if (file.parent_path() != dir || name == "stdin" || name == "stdout" || name == "stderr") {
      continue;
    }
    struct stat st {};
    if (stat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) return true;
  }
  return false;
}

// Whether the tool holds open the folder dir or a file in it.
bool HoldsSomethingIn(pid_t pid, const fs::path& folder) {
  const fs::path dir = fs::canonical(folder);
  for (const auto& [file, entry] : OpenFiles(pid)) {
    if (file == dir || file.parent_path() == dir) return true;
  }
  return false;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  for (auto until = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
    if (condition()) return true;
  }
  return false;
}

TEST_F(ToolTest, ASignalMidRunLeavesTheOldFileAndNoTemporary) {
  // SIGQUIT's default writes a core file; none is wanted from these runs.
  struct rlimit no_core {};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &no_core), 0);
  no_core.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  struct Case {
    int signal_number;
    const char* command;
  } cases[] = {{SIGINT, "encrypt"},  {SIGTERM, "decrypt"}, {SIGHUP, "encrypt"},
               {SIGQUIT, "decrypt"}, {SIGUSR1, "encrypt"}, {SIGALRM, "decrypt"},
               {SIGKILL, "encrypt"}};
  for (const Temporary temporary : Temporaries(dir_)) {
    SCOPED_TRACE(NameOf(temporary));
    for (const auto& c : cases) {
      // Only a file that never had a name is gone after SIGKILL.
      if (c.signal_number == SIGKILL && temporary == Temporary::kNamed) continue;
      SCOPED_TRACE(strsignal(c.signal_number));
      for (const auto& f : Files()) fs::remove_all(dir_ / f);  // what an earlier case left
      const fs::path target = dir_ / "target";
      WriteAll(target, "old content\n");
      ASSERT_EQ(chmod(target.c_str(), 0600), 0);
      const bool decrypt = std::string(c.command) == "decrypt";
      std::vector<std::string> args{c.command, "--output-file", target.string()};
      if (decrypt) args.insert(args.end(), {"--input-file", "/dev/stdin"});
      const UseTemporary use(temporary);
      Child child(args, dir_);
      const std::string input = LongInput(decrypt);
      std::thread feeder([&] { child.Write(input); });
      // The input stays open, so the run is mid-way until the signal comes.
      EXPECT_TRUE(WaitFor([&] { return HoldsPartialOutput(child.pid(), dir_); }))
          << "no temporary with output appeared";
      // Named, the temporary is there to see; unnamed, nothing but the target ever is.
      EXPECT_EQ(Files().size(), temporary == Temporary::kNamed ? 2u : 1u);
      child.Signal(c.signal_number);
      const int status = child.Wait();
      child.CloseInput();
      feeder.join();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
      EXPECT_EQ(Files(), std::vector<std::string>{"target"});
      EXPECT_EQ(ReadAll(target), "old content\n");
    }
  }
}

// A file-size limit (ulimit -f) reached while the temporary is written is a failure to write,
// as any other, named by the target and the system's reason, whether it is met while the run
// writes or when it ends: the old file stays and the temporary goes.
TEST_F(ToolTest, AFileSizeLimitFailsTheRunAndKeepsTheOldFile) {
  const fs::path target = dir_ / "target";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      // Less than a stdio buffer: written only when the run ends.
      {"a short text argument", {"encrypt", std::string(2200, 'x')}, ""},
      {"a long text argument", {"encrypt", std::string(60000, 'x')}, ""},
      {"lines of standard input", {"encrypt"}, LongInput(false).substr(0, 1 << 20)},
      {"a whole file", {"decrypt", "--input-file", "-"}, LongInput(true).substr(0, 1 << 20)},
  };
  for (const Temporary temporary : Temporaries(dir_)) {
    SCOPED_TRACE(NameOf(temporary));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto& f : Files()) fs::remove_all(dir_ / f);
      WriteAll(target, "old content\n");
      WriteAll(dir_ / "stdin", c.input);
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--output-file", target.string()});
      // One block (512 or 1024 bytes, as the shell counts them): below every output here.
      const std::string cmd =
          "ulimit -f 1 && " + Command(args) + " <" + Quote((dir_ / "stdin").string()) + " >" +
          Quote((dir_ / "stdout").string()) + " 2>" + Quote((dir_ / "stderr").string());
      const UseTemporary use(temporary);
      const int status = std::system(cmd.c_str());
      const std::string err = ReadAll(dir_ / "stderr");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << err;
      EXPECT_EQ(err, "enkripsi: cannot write " + target.string() + ": File too large\n");
      EXPECT_EQ(ReadAll(target), "old content\n");
      EXPECT_EQ(Files(), std::vector<std::string>{"target"});
    }
  }
}

// The target's folder renamed while the tool waits for its input: the result, or on failure
// nothing at all, is in the folder under its new name.
TEST_F(ToolTest, TheTargetsFolderRenamedMidRunGetsTheResult) {
  struct Case {
    const char* name;
    const char* command;
    const char* input;
    int status;
    const char* content;  // of the target afterwards
  } cases[] = {
      {"a run that succeeds", "encrypt", "Hello, enkripsi\n", 0, "atVS0o5yFqUwjPRsPCEd\n"},
      {"a run that fails", "decrypt", "not base64!\n", 1, "old content\n"},
  };
  const fs::path folder = dir_ / "folder", moved = dir_ / "moved";
  for (const Temporary temporary : Temporaries(dir_)) {
    SCOPED_TRACE(NameOf(temporary));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      for (const auto& f : Files()) fs::remove_all(dir_ / f);
      fs::create_directories(folder);
      WriteAll(folder / "target", "old content\n");
      const UseTemporary use(temporary);
      Child child({c.command, "--output-file", (folder / "target").string()}, dir_);
      EXPECT_TRUE(WaitFor([&] { return HoldsSomethingIn(child.pid(), folder); }))
          << "the tool never opened its output";
      fs::rename(folder, moved);
      child.Write(c.input);
      child.CloseInput();
      const int status = child.Wait();
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
          << status << " " << ReadAll(dir_ / "stderr");
      EXPECT_EQ(ReadAll(moved / "target"), c.content);
      EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 1);
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

TEST_F(ToolTest, ATargetWithTheLongestNameIsReplaced) {
  // NAME_MAX of the common file systems: the temporary's name must fit beside it.
  const std::string name(255, 'n');
  const fs::path target = dir_ / name;
  for (const Temporary temporary : Temporaries(dir_)) {
    SCOPED_TRACE(NameOf(temporary));
    for (const bool exists : {false, true}) {
      SCOPED_TRACE(exists ? "an old file" : "a new file");
      for (const auto& f : Files()) fs::remove_all(dir_ / f);
      if (exists) WriteAll(target, "old content\n");
      const UseTemporary use(temporary);
      const Result r = Run({"encrypt", "--output-file", target.string(), "Hello, enkripsi"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadAll(target), "atVS0o5yFqUwjPRsPCEd\n");
      EXPECT_EQ(Files(), std::vector<std::string>{name});
    }
  }
}

// In a sticky world-writable folder (such as /tmp) anyone may plant a link at the name the user
// gives. The tool reads links itself, so it keeps the kernel's rule for them itself: such a link
// is followed only when it is the user's own or the folder owner's, at every hop of a chain.
TEST_F(ToolTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "making a link of another user (nobody) takes root and setpriv";
  }
  struct Link {
    const char* name;
    const char* points_to;
    bool by_nobody;  // else by the user running the test
  };
  struct Case {
    const char* name;
    mode_t folder_mode;
    bool folder_of_nobody;
    std::vector<Link> links;  // in the folder; the tool is given the first
    bool followed;
  } cases[] = {
      {"another user's link", 01777, false, {{"out", "../real", true}}, false},
      {"the user's own link", 01777, false, {{"out", "../real", false}}, true},
      {"the folder owner's link", 01777, true, {{"out", "../real", true}}, true},
      {"a folder that is not sticky", 0777, false, {{"out", "../real", true}}, true},
      {"a folder only its group may write", 01775, false, {{"out", "../real", true}}, true},
      {"another user's link further down a chain",
       01777,
       false,
       {{"out", "hop", false}, {"hop", "../real", true}},
       false},
  };
  const fs::path shared = dir_ / "shared", real = dir_ / "real";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(shared);
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WriteAll(real, "old content\n");
    for (const Link& link : c.links) {
      if (link.by_nobody) {
        const std::string cmd = "setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s " +
                                Quote(link.points_to) + " " + Quote((shared / link.name).string());
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      } else {
        fs::create_symlink(link.points_to, shared / link.name);
      }
      ASSERT_EQ(StatOf(shared / link.name, false).st_uid, link.by_nobody ? 65534u : 0u);
    }
    if (c.folder_of_nobody) {
      ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
    const fs::path out = shared / "out";
    const Result r = Run({"encrypt", "--output-file", out.string(), "Hello, enkripsi"});
    if (c.followed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadAll(real), "atVS0o5yFqUwjPRsPCEd\n");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("cannot write " + out.string() +
                           ": refusing to follow a symbolic link owned by another user in a "
                           "sticky world-writable folder"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(ReadAll(real), "old content\n");
    }
    for (const Link& link : c.links) EXPECT_TRUE(fs::is_symlink(shared / link.name)) << link.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(c.links.size()));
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
}  // namespace enk::test
