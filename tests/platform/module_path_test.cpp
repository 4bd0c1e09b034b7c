// SPDX-License-Identifier: BSD-2-Clause
#include "platform/module_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace enk::platform {
namespace {

namespace fs = std::filesystem;

TEST(ModulePath, ModuleDirectoryIsTheFolderOfThisProgram) {
  // The platform library is linked into this test program, so the module is the program itself.
  // The same folder, however the program was started (a relative path keeps its "./").
  EXPECT_TRUE(fs::equivalent(ModuleDirectory(), fs::read_symlink("/proc/self/exe").parent_path()));
}

// Where /proc/self/map_files cannot be read, the library's path comes from its line of
// /proc/self/maps, which writes a line feed as the four characters "\012" and those four
// characters themselves as they are.
TEST(ModulePath, MapsLineGivesTheRealPath) {
  const fs::path dir = fs::temp_directory_path() / ("enkripsi_maps_" + std::to_string(::getpid()));
  struct Case {
    const char* folder;
    const char* shown;  // the folder as /proc/self/maps shows it
  };
  const Case cases[] = {
      {"line\nfeed", "line\\012feed"},
      {"literal\\012", "literal\\012"},
      {"back\\slash and space", "back\\slash and space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path file = dir / c.folder / "libenkripsi.so.0";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const std::string line = "7f0000001000-7f0000002000 r--p 00000000 08:01 " +
                             std::to_string(st.st_ino) + "    " +
                             (dir / c.shown / "libenkripsi.so.0").string();
    EXPECT_EQ(MapsLinePath(line), file);
    // A file removed since it was mapped: still its folder, the kernel's mark dropped.
    EXPECT_EQ(MapsLinePath(line + " (deleted)"), file);
  }
  EXPECT_EQ(MapsLinePath("7f0000001000-7f0000002000 rw-p 00000000 00:00 0    [heap]"), fs::path());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace enk::platform
