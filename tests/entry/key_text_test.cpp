#include "entry/key_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace enk::entry {
namespace {

std::optional<std::string> Plain(const std::optional<SecretString>& s) {
  if (!s) return std::nullopt;
  return std::string(s->data(), s->size());
}

TEST(KeyText, IniLines) {
  using namespace std::string_literals;
  struct Case {
    std::string content;
    std::optional<std::string> want;
  } cases[] = {
      {"KeyText=abc\n", "abc"},
      {"[enkripsi]\r\nKeyText=Rahasia!\r\nOther=1\r\n", "Rahasia!"},
      // Blanks around name, "=" and value are skipped, as INI readers skip them.
      {"  keytext \t= two words  \n", "two words"},
      {"KeyText = secret\r\n", "secret"},
      {"KeyText=\t \r\n", ""},
      // Quotes keep what is inside them; a lone or unmatched quote is part of the value.
      {"KeyText = \" secret \"\n", " secret "},
      {"KeyText='\ttab'\n", "\ttab"},
      {"KeyText=\"\"\n", ""},
      {"KeyText=\"open\n", "\"open"},
      {"KeyText=\"mixed'\n", "\"mixed'"},
      {"KeyText=say \"hi\"\n", "say \"hi\""},
      {"KeyText=a=b", "a=b"},  // no line end at the end of the file
      {"KeyText=\n", ""},      // the empty key text
      {"KeyText=first\nKeyText=second\n", "first"},
      {"\xEF\xBB\xBFKeyText=bom\n", "bom"},
      {"KeyText=nul\0inside\n"s, "nul\0inside"s},
      {"KeyTextual=no\n;KeyText=commented\nKey Text=no\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Plain(KeyTextFromIni(c.content)), c.want) << c.content;
}

TEST(KeyText, EnvironmentWinsOverIniEvenWhenEmpty) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("enkripsi_key_text_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto ini = dir / kIniFileName;
  std::ofstream(ini, std::ios::binary) << "KeyText=from ini\r\n";

  EXPECT_EQ(Plain(ResolveKeyText("from env", ini).value), "from env");
  EXPECT_EQ(Plain(ResolveKeyText("", ini).value), "");
  EXPECT_EQ(Plain(ResolveKeyText(nullptr, ini).value), "from ini");
  for (const auto& none : {dir / "missing.ini", std::filesystem::path()}) {
    const KeyTextSetting setting = ResolveKeyText(nullptr, none);
    EXPECT_FALSE(setting.value.has_value());
    // Nothing configured: how to configure it, with the file that was looked for.
    EXPECT_FALSE(setting.unusable);
    EXPECT_NE(setting.problem.find("ENKRIPSI_KEY_TEXT"), std::string::npos) << setting.problem;
    EXPECT_NE(setting.problem.find(none.empty() ? "enkripsi.ini" : none.string()),
              std::string::npos)
        << setting.problem;
  }
  std::filesystem::remove_all(dir);
}

TEST(KeyText, ModuleDirectoryIsTheFolderOfThisProgram) {
  // The core is linked into this test program, so the module is the program itself.
  // The same folder, however the program was started (a relative path keeps its "./").
  EXPECT_TRUE(std::filesystem::equivalent(
      ModuleDirectory(), std::filesystem::read_symlink("/proc/self/exe").parent_path()));
}

// Where /proc/self/map_files cannot be read, the library's path comes from its line of
// /proc/self/maps, which writes a line feed as the four characters "\012" and those four
// characters themselves as they are.
TEST(KeyText, MapsLineGivesTheRealPath) {
  namespace fs = std::filesystem;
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
}  // namespace enk::entry
