// SPDX-License-Identifier: BSD-2-Clause
// The export at the edges of what a host may pass: texts of many megabytes over every byte value,
// and a key-text source that cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/text_cipher.h"
#include "enkripsi.h"
#include "entry/host_text.h"
#include "keytext/key_text.h"
#include "platform/secret.h"
#include "platform/status.h"

namespace enk::test {
namespace {

using entry::NativeLayout;

TEST(Boundary, ATextOfManyMegabytesIsEncryptedWholeAndDecryptsBack) {
  setenv("ENKRIPSI_KEY_TEXT", "example", 1);
  // "Hello, enkripsi" (known answer under "example", tests/data/enkripsi.vec), then 3 MiB
  // running through every byte value, zero included.
  const std::string known = "Hello, enkripsi", known_out = "atVS0o5yFqUwjPRsPCEd";
  std::string data = known;
  for (std::size_t i = 0; i < (std::size_t{3} << 20); ++i) {
    data.push_back(static_cast<char>((i * 131 + i / 256) & 0xFF));
  }
  std::vector<std::uint64_t> block((NativeLayout::kRecordBytes + data.size() + 1 + 7) / 8 + 1);
  char* input = reinterpret_cast<char*>(block.data()) + NativeLayout::kRecordBytes;
  const std::uint16_t element_size = 1;
  const NativeLayout::Count refs = -1, length = static_cast<NativeLayout::Count>(data.size());
  std::memcpy(input + NativeLayout::kElementSizeAt, &element_size, 2);
  std::memcpy(input + NativeLayout::kRefCountAt, &refs, sizeof refs);
  std::memcpy(input + NativeLayout::kLengthAt, &length, sizeof length);
  std::memcpy(input, data.data(), data.size());

  char* out = nullptr;
  errno = 0;
  ::enkripsi(&out, input);
  ASSERT_EQ(errno, 0);
  const std::string_view text = entry::TextView<NativeLayout>(out);
  ASSERT_EQ(text.size(), 4 * ((data.size() + 2) / 3));
  EXPECT_EQ(out[text.size()], '\0');
  // Each ciphertext byte depends only on the bytes up to it: the known prefix gives its answer.
  EXPECT_EQ(text.substr(0, known_out.size()), known_out);
  EXPECT_TRUE(TextCipher("example").Decrypt(text) == data);
  EXPECT_EQ(std::memcmp(input, data.data(), data.size()), 0);  // the input is only read
  entry::LibraryTexts().Release(out);
}

TEST(Boundary, AnIniFileThatCannotBeReadIsNoSettingAndSaysWhy) {
  // A folder of the ini's name: no key text, no exception, and the problem names the file.
  const auto dir = std::filesystem::temp_directory_path() / "enkripsi-reliability-ini";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "enkripsi.ini");
  SecretString key;
  Status read;
  EXPECT_NO_THROW(read = keytext::ResolveKeyText(nullptr, dir / "enkripsi.ini", key));
  EXPECT_FALSE(read.ok());
  EXPECT_TRUE(key.empty());
  EXPECT_NE(read.message().find((dir / "enkripsi.ini").string()), std::string::npos)
      << read.message();
  EXPECT_NE(read.message().find("(a folder)"), std::string::npos) << read.message();
  EXPECT_FALSE(keytext::ResolveKeyText(nullptr, dir / "missing.ini", key).ok());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace enk::test
