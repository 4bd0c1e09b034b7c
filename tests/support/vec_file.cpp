// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/vec_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace enk::test {
namespace {

// Takes blanks, tabs and carriage returns off both ends, so a file with CRLF line ends reads the
// same as one with LF. A text of nothing else gives the empty string.
std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return std::string(s.substr(first, last - first + 1));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

}  // namespace

const std::string& VecRecord::Text(const std::string& name) const {
  auto it = fields.find(name);
  if (it == fields.end()) {
    throw std::out_of_range("record at line " + std::to_string(line) + " has no " + name);
  }
  return it->second;
}

std::vector<std::uint8_t> VecRecord::Bytes(const std::string& name) const {
  return FromHex(Text(name));
}

long long VecRecord::Number(const std::string& name) const { return std::stoll(Text(name)); }

std::vector<VecRecord> ReadVecFile(const std::string& file) {
  const std::string path = std::string(ENKRIPSI_TEST_DATA_DIR) + "/" + file;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  std::vector<VecRecord> records;
  std::string section;
  VecRecord current;
  // Ends the record in hand. One without fields is dropped, so several blank lines in a row, or a
  // header after a blank line, add no empty records. The reset makes the moved-from record usable
  // again.
  auto flush = [&] {
    if (!current.fields.empty()) records.push_back(std::move(current));
    current = VecRecord{};
  };
  std::string raw;
  for (int line_no = 1; std::getline(in, raw); ++line_no) {
    const std::string line = Trim(raw);
    if (line.empty()) {
      flush();
    } else if (line[0] == '#') {
      // A comment line does not end a record: fields before and after it stay together.
      continue;
    } else if (line.front() == '[' && line.back() == ']') {
      flush();
      section = line.substr(1, line.size() - 2);
    } else {
      const auto eq = line.find('=');
      if (eq == std::string::npos) {
        ADD_FAILURE() << path << ":" << line_no << ": expected 'Name = value'";
        continue;
      }
      // The first field fixes where the record starts and which section it is in.
      if (current.fields.empty()) {
        current.section = section;
        current.line = line_no;
      }
      // The split is at the first '=', so a value keeps its own: "Output = Yw==" gives "Yw==". A
      // name repeated within a record keeps the last value.
      current.fields[Trim(std::string_view(line).substr(0, eq))] =
          Trim(std::string_view(line).substr(eq + 1));
    }
  }
  // The last record may end with the file, with no blank line after it.
  flush();
  return records;
}

std::vector<VecRecord> ReadVecSection(const std::string& file, const std::string& section) {
  std::vector<VecRecord> out;
  for (auto& r : ReadVecFile(file)) {
    if (r.section == section) out.push_back(std::move(r));
  }
  if (out.empty()) ADD_FAILURE() << file << " has no records in [" << section << "]";
  return out;
}

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  std::vector<std::uint8_t> out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The high digit comes first: "4A" gives 4 << 4 | 10 = 74.
    out[i] = static_cast<std::uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
  }
  return out;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace enk::test
