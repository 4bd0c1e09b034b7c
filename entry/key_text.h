// KeyText, the library's one setting: the raw bytes that the cipher key is derived from. There is
// no built-in value; a deployment sets it, and its value is never logged or shown. Every copy of
// it is held in a container that wipes itself (crypto/secret.h), the file it is read from too.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret.h"

namespace enk::entry {

inline constexpr const char* kKeyTextVariable = "ENKRIPSI_KEY_TEXT";
inline constexpr const char* kIniFileName = "enkripsi.ini";
// A key-text file holds a line or a few: anything larger is not one.
inline constexpr std::size_t kMaxIniBytes = 64 * 1024;

// The value of the first "KeyText=" line of an ini file's content, in any section: the bytes
// after "=" up to the line end (a CR before the LF is not part of it), without the blanks (spaces,
// tabs) around them. The name is matched without regard to case, with blanks before and after
// it. A value in double or single quotes is what stands between them, blanks included.
std::optional<SecretString> KeyTextFromIni(std::string_view content);

// Where the key text comes from, or why there is none.
struct KeyTextSetting {
  std::optional<SecretString> value;
  // Without a value, why: which file could not be used and for what reason, or, when nothing is
  // configured at all, how to configure it and which ini file was looked for.
  std::string problem;
  // True when an ini file was there but could not be used (the problem names it).
  bool unusable = false;
};

// The configured key text: env_value (the environment variable, null when unset) wins, even
// when empty; else the ini file at ini_path, when it is there and has a KeyText line. The file
// is read only if it is a regular file of at most kMaxIniBytes, and its opening never blocks
// (a FIFO or a device in its place is refused, not waited for).
KeyTextSetting ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path);

// The folder of the binary (library or program) that contains this code, by the real path of its
// file (symbolic links resolved), whatever bytes that holds; empty if unknown.
std::filesystem::path ModuleDirectory();

#if !defined(_WIN32)
// The file that a line of /proc/self/maps names, empty for a mapping of no file: with "\012"
// read as the line feed it stands for, unless the inode the line gives is that of the file
// named by the characters as they stand, and without the " (deleted)" of a removed file.
std::filesystem::path MapsLinePath(std::string_view line);
#endif

// KeyText as this process uses it: resolved on first use from ENKRIPSI_KEY_TEXT and enkripsi.ini
// beside the module, then kept for the life of the process.
const KeyTextSetting& ProcessKeyText();

}  // namespace enk::entry
