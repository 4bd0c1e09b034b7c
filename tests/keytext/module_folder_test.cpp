// SPDX-License-Identifier: BSD-2-Clause
// The built library reads enkripsi.ini from its own folder, whatever bytes the folder's name
// holds, and, loaded through a symbolic link, from the folder of the file the link names; it
// looks again at each call until it finds a key text, then keeps that. Each case loads a copy
// of the library of its own, so each reads its key text afresh, with ENKRIPSI_KEY_TEXT and
// ENKRIPSI_KEY_FILE unset.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "enkripsi.h"
#include "tests/platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The README's and tests/data/enkripsi.vec's known answer: "Hello, enkripsi" under "example".
constexpr char kKnownInput[] = "Hello, enkripsi";
constexpr char kKnownOutput[] = "atVS0o5yFqUwjPRsPCEd";

void WriteIni(const fs::path& folder, const std::string& key_text) {
  std::ofstream(folder / "enkripsi.ini", std::ios::binary) << "KeyText=" << key_text << "\n";
}

// A copy of the built library in folder (made first), as hosts find it by its SONAME.
fs::path CopyLibrary(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path copy = folder / "libenkripsi.so.0";
  fs::copy_file(ENKRIPSI_LIBRARY_FILE, copy, fs::copy_options::overwrite_existing);
  return copy;
}

struct Answer {
  int error = -1;  // errno after the call: 0, or the failure's code
  std::string text;
};

// Loads the library by that name and encrypts the known input with it. The library stays
// loaded: what it keeps lives in its own storage until the process ends.
Answer CallLibrary(const fs::path& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ADD_FAILURE() << "dlopen: " << ::dlerror();
    return {};
  }
  enkripsi_fn fn = nullptr;
  *reinterpret_cast<void**>(&fn) = ::dlsym(handle, "enkripsi");
  if (!fn) {
    ADD_FAILURE() << "no enkripsi export";
    return {};
  }
  alignas(8) unsigned char storage[ENKRIPSI_TEXT_STORAGE(sizeof kKnownInput)];
  char* out = nullptr;
  errno = 0;
  fn(&out, enkripsi_const_text(storage, kKnownInput, sizeof kKnownInput - 1));
  Answer answer;
  answer.error = errno;
  if (out) answer.text.assign(out, enkripsi_text_length(out));
  return answer;
}

class ModuleFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    ::unsetenv("ENKRIPSI_KEY_TEXT");
    ::unsetenv("ENKRIPSI_KEY_FILE");
  }
  enk::test::ScratchFolder scratch_;
};

TEST_F(ModuleFolder, AnyBytesInTheFolderName) {
  // /proc/self/maps writes a line feed as the four characters "\012", and those four characters
  // themselves as they are; a backslash and a blank are not escaped at all.
  const char* const names[] = {"line\nfeed", "back\\slash", "with space", "literal\\012",
                               "two\n\nfeeds and \\012"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const fs::path folder = scratch_.path() / name;
    const fs::path library = CopyLibrary(folder);
    WriteIni(folder, "example");
    const Answer answer = CallLibrary(library);
    EXPECT_EQ(answer.error, 0);
    EXPECT_EQ(answer.text, kKnownOutput);
  }
}

TEST_F(ModuleFolder, ThroughASymbolicLinkTheIniBesideTheLinkedFileCounts) {
  struct Case {
    const char* name;
    bool relative_link;
    const char* ini_beside_link;    // null: none
    const char* ini_beside_target;  // null: none
    int error;                      // of the call: 0 for the known answer
  };
  const Case cases[] = {
      {"target's ini, absolute link", false, "another key", "example", 0},
      {"target's ini, relative link", true, nullptr, "example", 0},
      {"only the link's ini", false, "example", nullptr, ENKRIPSI_ERR_NO_KEY_TEXT},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = scratch_.path() / ("links" + std::to_string(n++));
    const fs::path link_folder = root / "a";
    const fs::path library = CopyLibrary(root / "b");
    fs::create_directories(link_folder);
    const fs::path link = link_folder / "libenkripsi.so.0";
    fs::create_symlink(c.relative_link ? fs::path("../b/libenkripsi.so.0") : library, link);
    if (c.ini_beside_link) WriteIni(link_folder, c.ini_beside_link);
    if (c.ini_beside_target) WriteIni(library.parent_path(), c.ini_beside_target);
    const Answer answer = CallLibrary(link);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(answer.text, c.error == 0 ? std::string(kKnownOutput) : std::string());
  }
}

// A host whose first call finds no key text gets the one configured after it at its next call,
// without a restart; and once found, the key text stays what it was.
TEST_F(ModuleFolder, AFailedLookUpIsNotKept) {
  const fs::path folder = scratch_.path() / "later";
  const fs::path library = CopyLibrary(folder);
  const Answer none = CallLibrary(library);
  EXPECT_EQ(none.error, ENKRIPSI_ERR_NO_KEY_TEXT);
  EXPECT_EQ(none.text, "");
  EXPECT_EQ(CallLibrary(library).error, ENKRIPSI_ERR_NO_KEY_TEXT);
  WriteIni(folder, "example");
  const Answer found = CallLibrary(library);
  EXPECT_EQ(found.error, 0);
  EXPECT_EQ(found.text, kKnownOutput);
  WriteIni(folder, "another key");
  const Answer kept = CallLibrary(library);
  EXPECT_EQ(kept.error, 0);
  EXPECT_EQ(kept.text, kKnownOutput);
}

// ENKRIPSI_KEY_FILE names the key text's file wherever it is, before the ini beside the library.
TEST_F(ModuleFolder, TheKeyFileVariableComesBeforeTheIni) {
  const fs::path folder = scratch_.path() / "key file";
  const fs::path library = CopyLibrary(folder);
  WriteIni(folder, "another key");
  const fs::path key_file = scratch_.Write("key", "example\r\n");
  ASSERT_EQ(::setenv("ENKRIPSI_KEY_FILE", key_file.c_str(), 1), 0);
  const Answer answer = CallLibrary(library);
  ::unsetenv("ENKRIPSI_KEY_FILE");
  EXPECT_EQ(answer.error, 0);
  EXPECT_EQ(answer.text, kKnownOutput);
}

}  // namespace
