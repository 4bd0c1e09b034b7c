#include "entry/key_text.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/immortal.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace enkripsi::entry {
namespace {

// Any object of this binary locates it; an object, unlike a function, converts to void*.
const char kModuleAnchor = 0;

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

}  // namespace

std::optional<std::string> KeyTextFromIni(std::string_view content) {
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
    return std::string(line.substr(1));
  }
  return std::nullopt;
}

std::optional<std::string> ResolveKeyText(const char* env_value,
                                          const std::filesystem::path& ini_path) {
  if (env_value) return std::string(env_value);
  if (ini_path.empty()) return std::nullopt;
  std::ifstream in(ini_path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content;
  try {
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return std::nullopt;  // opened but unreadable (a folder of that name): no setting there
  }
  if (in.bad()) return std::nullopt;
  return KeyTextFromIni(content);
}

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
  Dl_info info{};
  std::error_code ec;
  std::filesystem::path path;
  if (dladdr(&kModuleAnchor, &info) != 0 && info.dli_fname &&
      std::string_view(info.dli_fname).find('/') != std::string_view::npos) {
    path = std::filesystem::absolute(info.dli_fname, ec);
  } else {
    // The main program is named without a folder (or not at all); the kernel knows its file.
    path = std::filesystem::read_symlink("/proc/self/exe", ec);
  }
  return ec ? std::filesystem::path() : path.parent_path();
#endif
}

const std::string* ProcessKeyText() {
  struct Setting {
    std::optional<std::string> value;
  };
  static platform::Immortal<Setting> setting(Setting{[] {
    if (const char* env = std::getenv(kKeyTextVariable)) return ResolveKeyText(env, {});
    const auto dir = ModuleDirectory();
    return ResolveKeyText(nullptr, dir.empty() ? dir : dir / kIniFileName);
  }()});
  return setting->value ? &*setting->value : nullptr;
}

}  // namespace enkripsi::entry
