// SPDX-License-Identifier: BSD-2-Clause
#include "tests/reliability/key_patterns.h"

#include <algorithm>
#include <cstring>

namespace enk::test {
namespace {

// Turns one test record into named byte patterns and searches a stretch of memory for them.
// KeyPatterns reads the record's fields, lays each value out as bytes, reversed or through Image
// where a native word is wanted, and drops uniform patterns through Plain. FindPatterns then
// reports the names whose bytes occur, and JoinNames makes those names one line for a failure
// message.
std::uint32_t Word32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Native (little-endian on every target we test on) images of 32-bit words.
std::vector<std::uint8_t> Image(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> out(words.size() * 4);
  std::size_t at = 0;
  for (std::uint32_t w : words) {
    std::memcpy(out.data() + at, &w, 4);
    at += 4;
  }
  return out;
}

// True for an empty vector too, since all_of holds on an empty range; an empty pattern would
// otherwise match at the start of any memory.
bool Plain(const std::vector<std::uint8_t>& b) {
  return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; }) ||
         std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0xFF; });
}

}  // namespace

std::vector<KeyPattern> KeyPatterns(const VecRecord& record) {
  std::vector<KeyPattern> out;
  auto add = [&out](std::string name, std::vector<std::uint8_t> bytes) {
    if (!Plain(bytes)) out.push_back({std::move(name), std::move(bytes)});
  };
  const auto digest = record.Bytes("Digest");
  for (std::size_t at = 0; at + 8 <= digest.size(); at += 8) {
    std::vector<std::uint8_t> piece(digest.begin() + at, digest.begin() + at + 8);
    // Passed by value, so the reversal below leaves this pattern as it is.
    add("digest bytes " + std::to_string(at), piece);
    std::reverse(piece.begin(), piece.end());
    add("hash state word " + std::to_string(at / 8), piece);
  }
  const auto key_text = record.Bytes("KeyText");
  if (key_text.size() >= 8) {
    std::vector<std::uint8_t> first(key_text.begin(), key_text.begin() + 8);
    add("key text bytes", first);
    std::reverse(first.begin(), first.end());
    add("key text word", first);
  }
  add("IV", record.Bytes("IV"));
  add("chaining value", record.Bytes("FinalCV"));
  const auto subkeys = record.Bytes("Subkeys");
  // Word32 checks no bounds, so the size must be a multiple of 12: a partial last group would be
  // read past its end.
  for (std::size_t r = 0; r * 12 < subkeys.size(); ++r) {
    const std::uint32_t k0 = Word32(subkeys, 12 * r), k1 = Word32(subkeys, 12 * r + 4),
                        k2 = Word32(subkeys, 12 * r + 8);
    const std::string round = " of round " + std::to_string(r);
    add("subkey" + round, Image({k0, k1, k2}));
    // Each 10-bit half of k2 follows its complement: k2 = 0xC05 gives 0x3FC, 3, 0x3FA, 5.
    add("split salt" + round, Image({~(k2 >> 10) & 0x3FF, k2 >> 10, ~k2 & 0x3FF, k2 & 0x3FF}));
    add("split key" + round, Image({k0 >> 10, k0 & 0x3FF, k1 >> 10, k1 & 0x3FF}));
  }
  return out;
}

std::vector<std::string> FindPatterns(std::span<const std::uint8_t> memory,
                                      const std::vector<KeyPattern>& patterns) {
  std::vector<std::string> found;
  for (const auto& p : patterns) {
    // One hit is enough, so a pattern that occurs several times is named once.
    if (std::search(memory.begin(), memory.end(), p.bytes.begin(), p.bytes.end()) != memory.end()) {
      found.push_back(p.name);
    }
  }
  return found;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace enk::test
