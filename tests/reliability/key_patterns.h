// SPDX-License-Identifier: BSD-2-Clause
// The byte patterns that key-derived state leaves in memory, made from an independent record of
// tests/data/key_material.vec, and a search for them in a stretch of memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/vec_file.h"

namespace enk::test {

struct KeyPattern {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Every pattern of one record: the digest (big-endian 8-byte pieces as the digest buffer holds
// them, and its words as the hash state holds them), the key text as the hash's block buffer
// takes it, the IV, the final feedback register, and each ICE2 subkey as the cipher's schedule
// and its split round keys hold it. Patterns of all zero or all 0xFF bytes are left out: they
// are what wiping writes.
std::vector<KeyPattern> KeyPatterns(const VecRecord& record);

// Names of the patterns found in memory.
std::vector<std::string> FindPatterns(std::span<const std::uint8_t> memory,
                                      const std::vector<KeyPattern>& patterns);

template <class T>
std::span<const std::uint8_t> BytesOf(const T& object) {
  return {reinterpret_cast<const std::uint8_t*>(&object), sizeof object};
}

std::string JoinNames(const std::vector<std::string>& names);

}  // namespace enk::test
