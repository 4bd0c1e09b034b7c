// SPDX-License-Identifier: BSD-2-Clause
// A folder of a test's own under the temporary folder, made afresh and removed with all it holds,
// for the suites that put files, FIFOs and links where the code under test looks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace enk::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "enkripsi-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }

  // A file of that name in the folder with exactly these bytes.
  std::filesystem::path Write(const std::string& name, std::string_view content) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

// A fixture whose tests each get a scratch folder of their own (dir_), and write files into it.
class ScratchFolderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::filesystem::path Write(const std::string& name, std::string_view content) const {
    return scratch_.Write(name, content);
  }

  ScratchFolder scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
};

}  // namespace enk::test
