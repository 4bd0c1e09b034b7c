#include "entry/key_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/immortal.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace enk::entry {
namespace {

// Any object of this binary locates it; an object, unlike a function, converts to void*.
const char kModuleAnchor = 0;

constexpr std::string_view kProblemPrefix = "KeyText is not configured: ";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(s[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  s = SkipBlanks(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The path as a message shows it; a name the narrow encoding cannot hold is shown by its file name.
std::string Shown(const std::filesystem::path& path) {
  try {
    return path.string();
  } catch (...) {
    return kIniFileName;
  }
}

std::string Problem(const std::filesystem::path& path, std::string_view what) {
  std::string s(kProblemPrefix);
  s.append(Shown(path)).append(" ").append(what);
  return s;
}

std::string ReadFailure(const std::filesystem::path& path, const std::error_code& ec) {
  std::string s(kProblemPrefix);
  s.append("cannot read ").append(Shown(path)).append(": ").append(ec.message());
  return s;
}

// Nothing configured: what to do, and where the ini file is looked for.
std::string NotConfigured(const std::filesystem::path& ini_path) {
  std::string s(kProblemPrefix);
  s.append("set the environment variable ").append(kKeyTextVariable);
  s.append(", or put a line KeyText=<key text> into ");
  s.append(ini_path.empty() ? std::string(kIniFileName) + " beside the library file"
                            : Shown(ini_path));
  return s;
}

std::string TooLarge(const std::filesystem::path& path) {
  return Problem(path, "is larger than " + std::to_string(kMaxIniBytes) +
                           " bytes: too large for a key-text file");
}

// An open file, as the ini read needs it on each platform. Opening never waits (for a FIFO's
// writer, say); what is not a regular file is described, not read.
class IniHandle {
 public:
  IniHandle() = default;
  IniHandle(const IniHandle&) = delete;
  IniHandle& operator=(const IniHandle&) = delete;

#if defined(_WIN32)
  ~IniHandle() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  static std::error_code LastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
  }
  // On success, *not_regular is null for a regular file and else says what the file is.
  std::error_code Open(const std::filesystem::path& path, const char** not_regular) {
    *not_regular = nullptr;
    file_ = CreateFileW(path.c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
      const std::error_code ec = LastError();
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ec;
      }
      *not_regular = "a folder";
    } else if (GetFileType(file_) != FILE_TYPE_DISK) {
      *not_regular = "a device";
    }
    return {};
  }
  std::error_code Size(std::uint64_t& size) {
    LARGE_INTEGER n{};
    if (!GetFileSizeEx(file_, &n)) return LastError();
    size = static_cast<std::uint64_t>(n.QuadPart);
    return {};
  }
  std::error_code Read(char* into, std::size_t room, std::size_t& got) {
    DWORD n = 0;
    if (!ReadFile(file_, into, static_cast<DWORD>(room), &n, nullptr)) return LastError();
    got = n;
    return {};
  }
  static bool Missing(const std::error_code& ec) {
    return ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  ~IniHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  static std::error_code LastError() { return {errno, std::generic_category()}; }
  std::error_code Open(const std::filesystem::path& path, const char** not_regular) {
    *not_regular = nullptr;
    // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || ::fstat(fd_, &st_) != 0) return LastError();
    if (!S_ISREG(st_.st_mode)) {
      *not_regular = S_ISDIR(st_.st_mode)    ? "a folder"
                     : S_ISFIFO(st_.st_mode) ? "a FIFO"
                     : S_ISSOCK(st_.st_mode) ? "a socket"
                                             : "a device";
    }
    return {};
  }
  std::error_code Size(std::uint64_t& size) {
    size = static_cast<std::uint64_t>(st_.st_size);
    return {};
  }
  std::error_code Read(char* into, std::size_t room, std::size_t& got) {
    ssize_t n;
    do {
      n = ::read(fd_, into, room);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return LastError();
    got = static_cast<std::size_t>(n);
    return {};
  }
  static bool Missing(const std::error_code& ec) {
    return ec.value() == ENOENT || ec.value() == ENOTDIR;
  }

 private:
  int fd_ = -1;
  struct stat st_ {};
#endif
};

enum class IniFile { kRead, kMissing, kUnusable };

// Reads the whole ini file into content, or says in problem why it cannot be used. Only a
// regular file of at most kMaxIniBytes is read.
IniFile ReadIni(const std::filesystem::path& path, SecretString& content, std::string& problem) {
  IniHandle file;
  const char* not_regular = nullptr;
  std::uint64_t size = 0;
  std::error_code ec = file.Open(path, &not_regular);
  if (ec && IniHandle::Missing(ec)) return IniFile::kMissing;
  if (!ec && not_regular) {
    problem = Problem(path, std::string("is not a regular file (") + not_regular + ")");
    return IniFile::kUnusable;
  }
  if (!ec) ec = file.Size(size);
  if (!ec && size > kMaxIniBytes) {
    problem = TooLarge(path);
    return IniFile::kUnusable;
  }
  // One buffer, allocated once: growing it would leave copies of the content behind.
  std::size_t got = 0;
  if (!ec) content.resize(kMaxIniBytes + 1);
  while (!ec && got < content.size()) {
    std::size_t n = 0;
    ec = file.Read(content.data() + got, content.size() - got, n);
    if (n == 0) break;
    got += n;
  }
  if (ec) {
    problem = ReadFailure(path, ec);
    return IniFile::kUnusable;
  }
  if (got > kMaxIniBytes) {  // it grew while being read
    problem = TooLarge(path);
    return IniFile::kUnusable;
  }
  content.resize(got);
  return IniFile::kRead;
}

#if !defined(_WIN32)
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
#endif

}  // namespace

std::optional<SecretString> KeyTextFromIni(std::string_view content) {
  // A UTF-8 byte order mark, as some editors write, is not part of the first line's name.
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  constexpr std::string_view kName = "KeyText";
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = SkipBlanks(line);
    if (!StartsWithNoCase(line, kName)) continue;
    line = SkipBlanks(line.substr(kName.size()));
    if (line.empty() || line.front() != '=') continue;
    // Blanks around the value are not part of it, as INI readers have it; quotes around the
    // whole value keep what is inside them, blanks included.
    std::string_view value = TrimBlanks(line.substr(1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return SecretString(value);
  }
  return std::nullopt;
}

KeyTextSetting ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path) {
  KeyTextSetting setting;
  if (env_value) {
    setting.value.emplace(env_value);
    return setting;
  }
  SecretString content;
  const IniFile read =
      ini_path.empty() ? IniFile::kMissing : ReadIni(ini_path, content, setting.problem);
  if (read == IniFile::kMissing) setting.problem = NotConfigured(ini_path);
  setting.unusable = read == IniFile::kUnusable;
  if (read != IniFile::kRead) return setting;
  setting.value = KeyTextFromIni(content);
  if (!setting.value) {
    setting.problem = Problem(ini_path, "has no KeyText= line");
    setting.unusable = true;
  }
  return setting;
}

#if !defined(_WIN32)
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
#endif

std::filesystem::path ModuleDirectory() {
#if defined(_WIN32)
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&kModuleAnchor), &module)) {
    return {};
  }
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
#else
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
#endif
}

const KeyTextSetting& ProcessKeyText() {
  static platform::Immortal<KeyTextSetting> setting([] {
    if (const char* env = std::getenv(kKeyTextVariable)) return ResolveKeyText(env, {});
    const auto dir = ModuleDirectory();
    return ResolveKeyText(nullptr, dir.empty() ? dir : dir / kIniFileName);
  }());
  return *setting;
}

}  // namespace enk::entry
