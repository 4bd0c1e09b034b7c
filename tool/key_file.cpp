#include "tool/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace enk::tool {
namespace {

#if defined(_WIN32)
constexpr int kOpenFlags = _O_RDONLY | _O_BINARY;
#else
// Non-blocking, so that a FIFO in the key file's place cannot hang the open; the descriptor is
// no terminal of ours and no child inherits it.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace

void StripOneLineEnd(SecretString& text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
}

bool ReadKeyFile(const std::string& path, SecretString& key, std::string& error) {
  key.clear();
  auto fail = [&](const char* reason) {
    error = "cannot read the key file " + path + ": " + (reason ? reason : std::strerror(errno));
    key.clear();
    return false;
  };
  const Descriptor fd(open(path.c_str(), kOpenFlags));
  if (fd.get() < 0) return fail(nullptr);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return fail(nullptr);
  if ((st.st_mode & S_IFMT) == S_IFDIR) {
    errno = EISDIR;
    return fail(nullptr);
  }
  if ((st.st_mode & S_IFMT) != S_IFREG) return fail("not a regular file");
  constexpr const char* kTooLarge = "larger than 64 KiB, which no key text needs";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxKeyFileBytes) return fail(kTooLarge);

  // Read into the container itself, one byte more than the size says so that a file that grew
  // meanwhile is noticed; the container only ever grows within the wiping allocator.
  std::size_t got = 0;
  key.resize(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    if (got == key.size()) {
      if (key.size() > kMaxKeyFileBytes) return fail(kTooLarge);
      key.resize(std::min(key.size() * 2, kMaxKeyFileBytes + 1));
    }
    const auto n = read(fd.get(), key.data() + got, static_cast<unsigned>(key.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(nullptr);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  key.resize(got);
  StripOneLineEnd(key);
  return true;
}

}  // namespace enk::tool
