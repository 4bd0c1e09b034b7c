// SPDX-License-Identifier: BSD-2-Clause
// --key-file read as key material deserves: its bytes, no copy of them left in freed memory,
// and a clear refusal (without blocking) of what is no key file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "keytext/key_text.h"
#include "tests/platform/scratch_folder.h"
#include "tests/reliability/tracking_allocator.h"

namespace enk::keytext {
namespace {

namespace fs = std::filesystem;
namespace alloc = test::allocator;

class KeyFileTest : public test::ScratchFolderTest {};

TEST_F(KeyFileTest, TheKeyTextIsTheFileWithoutOneLineEnd) {
  const struct {
    std::string content, key;
  } cases[] = {
      {"example\n", "example"},
      {"example\r\n", "example"},
      {"example", "example"},
      {"example\n\n", "example\n"},
      {"", ""},
      {"\n", ""},
      {std::string("a\0b\xff\r", 5), std::string("a\0b\xff\r", 5)},
      {std::string(kMaxFileBytes, 'k'), std::string(kMaxFileBytes, 'k')},
  };
  for (const auto& c : cases) {
    SecretString key("left over");
    const Status read = ReadKeyFile(Write("key", c.content), key);
    EXPECT_TRUE(read.ok()) << read.message();
    EXPECT_TRUE(std::string_view(key) == c.key) << c.content.size() << " bytes";
  }
}

TEST_F(KeyFileTest, WhatIsNoKeyFileIsRefusedWithItsReason) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nobody writes: a blocking open hangs
  const std::string large = Write("large", std::string(kMaxFileBytes + 1, 'k'));
  const struct {
    std::string path, reason;
  } cases[] = {
      {(dir_ / "missing").string(), "No such file or directory"},
      {(dir_ / "folder").string(), "Is a directory"},
      {(dir_ / "fifo").string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {large, "larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SecretString key("left over");
    const Status read = ReadKeyFile(c.path, key);
    const std::string& error = read.message();
    EXPECT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(error.rfind("cannot read the key file " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(key.empty());
  }
}

// Every block that reading the key file frees, and every block the key text lived in once it
// is gone, is looked at for the key text: none may keep it.
TEST_F(KeyFileTest, NoFreedBlockKeepsTheKeyText) {
  for (std::size_t length : {std::size_t{7}, std::size_t{40}, std::size_t{5000}}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    std::string text;
    for (std::size_t i = 0; text.size() < length; ++i) text += static_cast<char>('!' + i * 7 % 90);
    text.resize(length);
    const std::string path = Write("key", text + "\r\n");
    // What the freed blocks of a read hold of the key text.
    const std::string_view probe =
        std::string_view(text).substr(0, std::min<std::size_t>(6, length));
    auto blocks_holding_key = [&] {
      std::size_t holding = 0;
      for (const auto& block : alloc::Quarantined()) {
        const std::string_view bytes(reinterpret_cast<const char*>(block.data), block.size);
        if (bytes.find(probe) != std::string_view::npos) ++holding;
      }
      alloc::ReleaseQuarantine();
      return holding;
    };
    // The search finds what a plain stream read into a string leaves behind: else the check
    // below would prove nothing.
    if (length > 1000) {
      {
        alloc::Window window;
        std::ifstream in(path, std::ios::binary);
        std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(plain.size(), length + 2);
      }
      EXPECT_GT(blocks_holding_key(), 0u);
    }
    bool read = false;
    {
      alloc::Window window;
      SecretString key;
      read = ReadKeyFile(path, key).ok() && std::string_view(key) == text;
    }
    EXPECT_TRUE(read);
    EXPECT_EQ(blocks_holding_key(), 0u);
  }
}

}  // namespace
}  // namespace enk::keytext
