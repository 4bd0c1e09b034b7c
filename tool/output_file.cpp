#include "tool/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "tool/messages.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace enkripsi::tool {
namespace {

// The temporary that a signal must remove, in storage the handler may read: a signal handler
// can only unlink a path it finds ready, so the path is copied here while signals are held.
char g_pending_path[4096];
volatile std::sig_atomic_t g_has_pending = 0;

extern "C" void RemovePendingAndReraise(int signal_number) {
  const int saved = errno;
  if (g_has_pending) {
#if defined(_WIN32)
    _unlink(g_pending_path);
#else
    unlink(g_pending_path);
#endif
  }
  errno = saved;
  // The handler was installed to run once: the default action (termination by this signal, as
  // the caller expects to see it) follows as soon as the handler returns.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Holds SIGINT, SIGTERM and SIGHUP while the pending path changes, so that the handler sees a
// path and its file agree.
class SignalsHeld {
 public:
  SignalsHeld() {
#if !defined(_WIN32)
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
#endif
  }
  ~SignalsHeld() {
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
#endif
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
#if !defined(_WIN32)
  sigset_t old_;
#endif
};

void InstallSignalHandlers() {
#if defined(_WIN32)
  std::signal(SIGINT, RemovePendingAndReraise);
  std::signal(SIGTERM, RemovePendingAndReraise);
#else
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored by the caller (nohup): stays ignored
    struct sigaction action {};
    action.sa_handler = RemovePendingAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
  }
#endif
}

void RemoveFile(const std::string& path) {
#if defined(_WIN32)
  _unlink(path.c_str());
#else
  unlink(path.c_str());
#endif
}

#if !defined(_WIN32)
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

// The file a chain of symbolic links ends at (the path itself when it is no link), so that the
// temporary lands beside the real file and the link stays a link. A chain that reaches one of
// our descriptors stops there (descriptor >= 0): that is a file already open, perhaps for
// appending, which must be written through, never replaced.
bool FollowLinks(std::string& path, int& descriptor) {
  for (int hops = 0;; ++hops) {
    if ((descriptor = DescriptorNamed(path)) >= 0) return true;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == 40) {
      errno = ELOOP;
      return false;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<std::size_t>(n));
    if (!link.empty() && link[0] != '/') {
      const std::size_t slash = path.rfind('/');
      link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
    path = link;
  }
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);  // read it back at once: the tool has no other thread yet
  umask(mask);
  return 0666 & ~mask;
}
#endif

// Creates a file of its own beside target (open with O_EXCL: never someone else's file, never
// through a link planted there). Returns its descriptor, or -1 with errno set.
int CreateTemporary(const std::string& target, std::string& path) {
#if defined(_WIN32)
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".enkripsi-%06x", random() & 0xFFFFFFu);
    path = target + suffix;
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
#else
  path = target + ".enkripsi-XXXXXX";
  return mkostemp(path.data(), O_CLOEXEC);
#endif
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::OpenStandardOutput() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  file_ = stdout;
  shown_ = "standard output";
  return true;
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  if (path == "-") return OpenStandardOutput();
  shown_ = path;
  auto fail = [&] {
    error = CannotWrite(path);
    return false;
  };
  if (path.empty()) {  // else the temporary would be made, filled and then fail to be renamed
    errno = ENOENT;
    return fail();
  }
  std::string real = path;
#if defined(_WIN32)
  struct _stat st {};
  const bool exists = _stat(real.c_str(), &st) == 0;
  const bool regular = exists && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  int descriptor = -1;
  if (!FollowLinks(real, descriptor)) return fail();
  if (descriptor >= 0) return OpenInPlace(fcntl(descriptor, F_DUPFD_CLOEXEC, 0), error);
  struct stat st {};
  const bool exists = stat(real.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return fail();
  const bool regular = exists && S_ISREG(st.st_mode);
  // A file the user may not write stays as it is, although its folder would let us replace it.
  if (regular && access(real.c_str(), W_OK) != 0) return fail();
#endif
  if (exists && !regular) {
    // A device, a FIFO or a folder: written in place (a folder fails here, with its reason).
#if defined(_WIN32)
    return OpenInPlace(_open(real.c_str(), _O_WRONLY | _O_BINARY), error);
#else
    return OpenInPlace(open(real.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC), error);
#endif
  }

  InstallSignalHandlers();
  int fd = -1;
  {
    SignalsHeld held;
    std::string temporary;
    fd = CreateTemporary(real, temporary);
    if (fd < 0) return fail();
    if (temporary.size() >= sizeof g_pending_path) {
      RemoveFile(temporary);
      close(fd);
      errno = ENAMETOOLONG;
      return fail();
    }
    std::memcpy(g_pending_path, temporary.c_str(), temporary.size() + 1);
    g_has_pending = 1;
    temporary_ = std::move(temporary);
  }
  target_ = real;
#if !defined(_WIN32)
  // The old file's owner and group where we may set them (root, or a group we are in), and its
  // permission bits; a new file gets what the umask allows.
  if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  if (fchmod(fd, exists ? st.st_mode & 0777 : NewFileMode()) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    Discard();
    return fail();
  }
#endif
  file_ = fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    close(fd);
    errno = saved;
    Discard();
    return fail();
  }
  owned_ = true;
  return true;
}

bool OutputFile::OpenInPlace(int fd, std::string& error) {
  file_ = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    error = CannotWrite(shown_);
    return false;
  }
  owned_ = true;
  return true;
}

bool OutputFile::Commit(std::string& error) {
  errno = 0;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (ok && !temporary_.empty()) {
#if defined(_WIN32)
    ok = _commit(_fileno(file_)) == 0;
#else
    ok = fsync(fileno(file_)) == 0;
#endif
  }
  if (owned_) {
    const int saved = errno;
    ok = std::fclose(file_) == 0 && ok;
    if (!ok && saved != 0) errno = saved;
    owned_ = false;
    file_ = nullptr;
  }
  if (ok && !temporary_.empty()) {
    SignalsHeld held;
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
      errno = ec.value();
      ok = false;
    } else {
      g_has_pending = 0;
      temporary_.clear();
    }
  }
  if (!ok) {
    if (errno == 0) errno = EIO;  // a write failed earlier; its own reason is gone by now
    error = CannotWrite(shown_);
    Discard();
  }
  return ok;
}

void OutputFile::Discard() noexcept {
  if (owned_) std::fclose(file_);
  owned_ = false;
  file_ = nullptr;
  if (!temporary_.empty()) {
    SignalsHeld held;
    RemoveFile(temporary_);
    g_has_pending = 0;
    temporary_.clear();
  }
}

}  // namespace enkripsi::tool
