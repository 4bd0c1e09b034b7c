// SPDX-License-Identifier: BSD-2-Clause
// The format of enkripsi.ini, as INI readers read it: comments, sections and other names are
// passed over; the first KeyText line counts.
#include <cstddef>

#include "keytext/key_text.h"

namespace enk::keytext {
namespace {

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

}  // namespace enk::keytext
