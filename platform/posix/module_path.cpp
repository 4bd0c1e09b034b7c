// SPDX-License-Identifier: BSD-2-Clause
// ModuleDirectory on POSIX systems: the kernel's name of the file mapped where this code's
// data lies (/proc/self/map_files, then /proc/self/maps), else the loader's (dladdr).
#include "platform/module_path.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace enk::platform {
namespace {

// Any object of this binary locates it; an object, unlike a function, converts to void*.
const char kModuleAnchor = 0;

constexpr std::string_view kDeleted = " (deleted)";

// The kernel appends " (deleted)" to the name of a file removed since it was mapped; the folder
// is still the one the file was in.
std::string WithoutDeleted(std::string name) {
  if (name.size() > kDeleted.size() && name.ends_with(kDeleted))
    name.resize(name.size() - kDeleted.size());
  return name;
}

// What a symbolic link holds, byte for byte; empty when it cannot be read.
std::string LinkTarget(const std::string& link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The whole of /proc/self/maps; empty when there is none.
std::string ReadMapsTable() {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string table;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    table.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return table;
}

// The file mapped at address: the raw path from /proc/self/map_files, which the kernel gives
// byte for byte, else the line of /proc/self/maps; empty when unknown.
std::filesystem::path MappedFileOf(const void* address) {
  const std::string table = ReadMapsTable();
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string_view rest = table;
  while (!rest.empty()) {
    // A line feed in a path is written as "\012", so every line is one mapping.
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    unsigned long long start = 0, stop = 0;
    if (std::sscanf(std::string(line.substr(0, 40)).c_str(), "%llx-%llx", &start, &stop) != 2 ||
        at < start || at >= stop) {
      continue;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/map_files/%llx-%llx", start, stop);
    const std::string raw = LinkTarget(name);
    if (!raw.empty() && raw.front() == '/') return WithoutDeleted(raw);
    return MapsLinePath(line);
  }
  return {};
}

}  // namespace

std::filesystem::path MapsLinePath(std::string_view line) {
  // "start-end perms offset device inode   path": only the path holds a '/'.
  const std::size_t slash = line.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view shown = line.substr(slash);
  std::string unescaped;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.substr(i, 4) == "\\012") {
      unescaped += '\n';
      i += 3;
    } else {
      unescaped += shown[i];
    }
  }
  std::string path = WithoutDeleted(unescaped);
  // Nothing else is escaped, so a name that holds the four characters "\012" itself reads the
  // same as one with a line feed there; the inode the line gives tells which of the two it is.
  if (unescaped != shown) {
    unsigned long long inode = 0;
    struct stat st {};
    if (std::sscanf(std::string(line.substr(0, slash)).c_str(), "%*s %*s %*s %*s %llu", &inode) ==
            1 &&
        (::stat(path.c_str(), &st) != 0 || st.st_ino != inode)) {
      std::string as_shown = WithoutDeleted(std::string(shown));
      if (::stat(as_shown.c_str(), &st) == 0 && st.st_ino == inode) path = std::move(as_shown);
    }
  }
  return path;
}

std::filesystem::path ModuleDirectory() {
  // The kernel names each mapped file by its real absolute path, symbolic links resolved:
  // unlike a name given to dlopen, it does not depend on the working directory.
  std::filesystem::path path = MappedFileOf(&kModuleAnchor);
  if (path.empty()) {
    // No /proc: the loader's name of the module, which may be relative to the working directory,
    // resolved the same way where it can be.
    Dl_info info{};
    std::error_code ec;
    if (dladdr(&kModuleAnchor, &info) != 0 && info.dli_fname &&
        std::string_view(info.dli_fname).find('/') != std::string_view::npos) {
      path = std::filesystem::canonical(info.dli_fname, ec);
      if (ec) path = std::filesystem::absolute(info.dli_fname, ec);
    }
    if (ec) path.clear();
  }
  return path.parent_path();
}

}  // namespace enk::platform
