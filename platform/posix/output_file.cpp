// SPDX-License-Identifier: BSD-2-Clause
// The output file on POSIX systems. Every step after the links are followed is relative to the
// target's folder, held open; the output is written to an unnamed file there (Linux's
// O_TMPFILE) that gets a private name only at the end, just before it is renamed over the
// target, or where the file system has no unnamed files, to a named temporary beside it.
#include "platform/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace enk::platform {
namespace {

#if defined(NAME_MAX)
constexpr std::size_t kNameMax = NAME_MAX;
#else
constexpr std::size_t kNameMax = 255;
#endif

// ---- What a signal must remove ----

// The named temporary (or the private name of the unnamed one) while it exists, in storage the
// handler may read: the folder's descriptor and the name in it. Both change only while signals
// are held, so that the handler sees a name and its file agree.
int g_pending_folder = -1;
char g_pending_name[kNameMax + 1];
volatile std::sig_atomic_t g_has_pending = 0;

extern "C" void RemovePendingAndReraise(int signal_number) {
  const int saved = errno;
  if (g_has_pending) unlinkat(g_pending_folder, g_pending_name, 0);
  errno = saved;
  // The handler was installed to run once: the default action (termination by this signal, as
  // the caller expects to see it) follows as soon as the handler returns.
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Holds every signal while the pending name changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Call with signals held.
void SetPending(int folder, const std::string& name) {
  std::memcpy(g_pending_name, name.c_str(), name.size() + 1);
  g_pending_folder = folder;
  g_has_pending = 1;
}
void ClearPending() { g_has_pending = 0; }

// Every signal whose default action ends the process, apart from SIGKILL, which no handler
// sees (an unnamed temporary is what survives that), and SIGXFSZ, which is ignored.
template <typename Call>
void ForEachEndingSignal(Call call) {
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS}) {
    call(s);
  }
#if defined(__linux__)  // elsewhere these are missing, or ignored by default (SIGIO, SIGPWR)
  call(SIGPOLL);
  call(SIGPWR);
#if defined(SIGSTKFLT)
  call(SIGSTKFLT);
#endif
#endif
#if defined(SIGRTMIN)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) call(s);
#endif
}

void InstallSignalHandlers() {
  ForEachEndingSignal([](int s) {
    // Only where the default action stands: a signal the caller ignores (nohup) stays ignored,
    // and one with a handler already (a sanitizer's, or ours) keeps it.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  });
}

// Past a file-size limit (ulimit -f) a write then fails with EFBIG, as on a full disk, and the
// run fails as for any write error, instead of SIGXFSZ ending the program mid-write. Only for a
// file of its own: written to standard output, the limit ends the program as it ends others,
// and there is nothing of ours to clean up.
void FailWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

// ---- Following links ----

// The descriptor a path names (/dev/stdout ends at /proc/self/fd/1): -1 for any other path.
int DescriptorNamed(const std::string& path) {
  for (const char* folder : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::size_t n = std::strlen(folder);
    if (path.compare(0, n, folder) != 0 || path.size() == n || path.size() > n + 9) continue;
    if (path.find_first_not_of("0123456789", n) != std::string::npos) continue;
    return std::atoi(path.c_str() + n);
  }
  return -1;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameIn(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kPlantedLink =
    "refusing to follow a symbolic link owned by another user in a sticky world-writable "
    "folder";

// The kernel's rule for links in shared folders (fs.protected_symlinks), kept here because links
// are read here, not by the kernel: in a sticky world-writable folder such as /tmp anyone may plant
// a link at the name another user is about to write, so a link there is followed only when it is
// the user's own or the folder owner's. False with the reason when it may not be followed.
bool MayFollow(const std::string& link, uid_t owner, std::string& reason) {
  struct stat folder {};
  if (stat(FolderOf(link).c_str(), &folder) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (!shared || owner == geteuid() || owner == folder.st_uid) return true;
  reason = kPlantedLink;
  return false;
}

// path, a link of size bytes (0 when the system does not say), becomes the path it names.
bool ReadLink(std::string& path, off_t size) {
  std::string link(static_cast<std::size_t>(size > 0 ? size : 255) + 1, '\0');
  const ssize_t n = readlink(path.c_str(), link.data(), link.size());
  if (n < 0) return false;
  link.resize(static_cast<std::size_t>(n));
  if (!link.empty() && link[0] != '/') {
    const std::size_t slash = path.rfind('/');
    link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
  }
  path = link;
  return true;
}

// The file a chain of symbolic links ends at (the path itself when it is no link), so that the
// temporary lands beside the real file and the link stays a link. A chain that reaches one of
// our descriptors stops there (descriptor >= 0): that is a file already open, perhaps for
// appending, which must be written through, never replaced. False with the reason otherwise.
bool FollowLinks(std::string& path, int& descriptor, std::string& reason) {
  for (int hops = 0;; ++hops) {
    if ((descriptor = DescriptorNamed(path)) >= 0) return true;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == 40) {
      reason = std::strerror(ELOOP);
      return false;
    }
    if (!MayFollow(path, st.st_uid, reason)) return false;
    if (!ReadLink(path, st.st_size)) {
      reason = std::strerror(errno);
      return false;
    }
  }
}

// ---- The temporary ----

// The folder held open for every later step. Reading it is needed only to sync it; a folder we
// may only search and write is held without (and its sync is left out).
int OpenFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
  if (fd < 0 && errno == EACCES) return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

std::size_t NameMax(int folder) {
  const long n = fpathconf(folder, _PC_NAME_MAX);
  return n > 0 ? std::min(static_cast<std::size_t>(n), kNameMax) : kNameMax;
}

std::string RandomLetters(std::size_t count) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) letters += kLetters[random() % kLetters.size()];
  return letters;
}

// "TARGET.enkripsi-XXXXXX" with the target's name cut short, at the start of a UTF-8
// character, as far as the folder's longest name requires: a target with the longest name
// there may be gets a temporary too.
std::string TemporaryName(const std::string& target, std::size_t name_max) {
  static constexpr std::string_view kSuffix = ".enkripsi-";
  constexpr std::size_t kRandom = 6;
  const std::size_t room =
      name_max > kSuffix.size() + kRandom ? name_max - kSuffix.size() - kRandom : 0;
  std::size_t keep = std::min(target.size(), room);
  while (keep > 0 && keep < target.size() &&
         (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return target.substr(0, keep).append(kSuffix).append(RandomLetters(kRandom));
}

// Gives name a fresh temporary name beside target until make(name) succeeds or fails for
// another reason than the name being taken; a name made is pending for the handler from the
// moment it exists.
template <typename Make>
bool MakeNamed(int folder, const std::string& target, std::string& name, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(target, NameMax(folder));
    SignalsHeld held;
    if (make(name)) {
      SetPending(folder, name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  name.clear();
  return false;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file without a name in the folder, where the file system has them and /proc can name the
// file later; -1 with errno otherwise.
int CreateUnnamed(int folder) {
#if defined(O_TMPFILE)
  const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstatat(AT_FDCWD, ProcName(fd).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return fd;
  close(fd);
#endif
  errno = EOPNOTSUPP;
  return -1;
}

// The errors with which a file system (or an older kernel) says it has no unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The output's file: unnamed where the file system allows, else a named temporary beside the
// target, created with O_EXCL (never someone else's file, never through a link planted there).
// Returns its descriptor, or -1 with errno set.
int CreateTemporary(int folder, const std::string& target, std::string& name, bool& unnamed) {
  int fd = CreateUnnamed(folder);
  unnamed = fd >= 0;
  if (unnamed || !NoUnnamedFiles(errno)) return fd;
  MakeNamed(folder, target, name, [&](const std::string& n) {
    fd = openat(folder, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  return fd;
}

// A link cannot replace a name, so the unnamed file gets a private name of its own first,
// which PutInPlace then renames over the target. Linking the descriptor itself (AT_EMPTY_PATH)
// takes a privilege; otherwise /proc names it.
bool LinkUnnamed(int fd, int folder, const std::string& target, std::string& name) {
  const std::string proc = ProcName(fd);
  return MakeNamed(folder, target, name, [&](const std::string& n) {
#if defined(AT_EMPTY_PATH)
    if (linkat(fd, "", folder, n.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
#endif
    return linkat(AT_FDCWD, proc.c_str(), folder, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);  // read it back at once: no other thread runs yet
  umask(mask);
  return 0666 & ~mask;
}

// The old file's owner and group where we may set them (root, or a group we are in), and its
// permission bits; a new file gets what the umask allows. Setuid, setgid and sticky bits are
// not carried over: they would be granted to content just made.
bool CopyOwnerAndMode(int fd, const struct stat* old) {
  if (old && fchown(fd, old->st_uid, old->st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), old->st_gid);
  }
  return fchmod(fd, old ? old->st_mode & 0777 : NewFileMode()) == 0;
}

}  // namespace

void OutputFile::OpenStandardOutput() {
  file_ = stdout;
  shown_ = "standard output";
}

Status OutputFile::OpenNamed(const std::string& path) {
  std::string real = path, reason;
  int descriptor = -1;
  if (!FollowLinks(real, descriptor, reason)) {
    return {StatusCode::kIo, "cannot write " + path + ": " + reason};
  }
  if (descriptor >= 0) return Take(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  const std::string name = NameIn(real);
  // "folder/" names no file to replace: opening it says what it is.
  if (name.empty()) return Take(open(real.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if ((folder_ = OpenFolder(FolderOf(real))) < 0) return CannotWrite();
  return OpenInFolder(name);
}

Status OutputFile::OpenInFolder(const std::string& name) {
  auto fail = [&] {
    Status failed = CannotWrite();
    Discard();
    return failed;
  };
  // The name is no link by now; one planted since is neither followed nor replaced through.
  struct stat st {};
  const bool exists = fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return fail();
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a folder: written in place (a folder fails here, with its reason).
    return Take(openat(folder_, name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  }
  // A file the user may not write stays as it is, although its folder would let us replace it.
  if (exists && faccessat(folder_, name.c_str(), W_OK, 0) != 0) return fail();
  target_ = name;
  InstallSignalHandlers();
  FailWritesPastTheSizeLimit();
  const int fd = CreateTemporary(folder_, target_, temporary_, unnamed_);
  if (fd < 0) return fail();
  if (!CopyOwnerAndMode(fd, exists ? &st : nullptr)) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return fail();
  }
  return Take(fd);
}

Status OutputFile::Commit() {
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (ok && !target_.empty()) ok = fsync(fileno(file_)) == 0;
  if (ok && unnamed_) {  // only while it is open can it be named
    ok = LinkUnnamed(fileno(file_), folder_, target_, temporary_);
    unnamed_ = !ok;
  }
  ok = CloseFile(ok);
  if (ok && !target_.empty()) ok = PutInPlace();
  return ok ? Status() : CommitFailed();
}

bool OutputFile::PutInPlace() {
  {
    SignalsHeld held;
    if (renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0) return false;
    ClearPending();
  }
  temporary_.clear();
  // The new name reaches the disk as well. The old file is gone by now whatever this says, so
  // its failure is no failure of the run.
  static_cast<void>(fsync(folder_));
  return true;
}

void OutputFile::Discard() noexcept {
  if (owned_) std::fclose(file_);  // an unnamed temporary goes with its last descriptor
  owned_ = false;
  file_ = nullptr;
  if (!temporary_.empty()) {
    SignalsHeld held;
    unlinkat(folder_, temporary_.c_str(), 0);
    ClearPending();
    temporary_.clear();
  }
  unnamed_ = false;
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

}  // namespace enk::platform
