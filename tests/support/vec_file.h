// SPDX-License-Identifier: BSD-2-Clause
// Reader for the known-answer files in tests/data: "# comment" lines, "[Section]" headers,
// and records of "Name = value" lines separated by blank lines.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace enk::test {

struct VecRecord {
  std::string section;
  int line = 0;  // where the record starts, for failure messages
  std::map<std::string, std::string> fields;

  bool Has(const std::string& name) const { return fields.count(name) != 0; }
  const std::string& Text(const std::string& name) const;
  std::vector<std::uint8_t> Bytes(const std::string& name) const;  // the field as hex
  long long Number(const std::string& name) const;
};

// Reads tests/data/<file>; fails the calling test (and returns nothing) if it cannot.
std::vector<VecRecord> ReadVecFile(const std::string& file);
// Only the records of one section.
std::vector<VecRecord> ReadVecSection(const std::string& file, const std::string& section);

std::vector<std::uint8_t> FromHex(std::string_view hex);
std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace enk::test
