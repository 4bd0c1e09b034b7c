// KeyText, the library's one setting: the raw bytes that the cipher key is derived from. There is
// no built-in value; a deployment sets it, and its value is never logged or shown.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace enkripsi::entry {

inline constexpr const char* kKeyTextVariable = "ENKRIPSI_KEY_TEXT";
inline constexpr const char* kIniFileName = "enkripsi.ini";

// The value of the first "KeyText=" line of an ini file's content: the raw bytes after "=" up to
// the line end (a CR before the LF is not part of it). The name may be indented, is matched
// without regard to case, and may have blanks before "="; the value is taken as it stands.
std::optional<std::string> KeyTextFromIni(std::string_view content);

// The configured key text: env_value (the environment variable, null when unset) wins, even
// when empty; else the ini file at ini_path, when it is there and has a KeyText line.
std::optional<std::string> ResolveKeyText(const char* env_value,
                                          const std::filesystem::path& ini_path);

// The folder of the binary (library or program) that contains this code; empty if unknown.
std::filesystem::path ModuleDirectory();

// KeyText as this process uses it: resolved on first use from ENKRIPSI_KEY_TEXT and enkripsi.ini
// beside the module, then kept for the life of the process. Null when none is configured.
const std::string* ProcessKeyText();

}  // namespace enkripsi::entry
