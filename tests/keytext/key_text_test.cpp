// The key-text setting: the ini format, the order of the sources, and what an ini file that
// cannot be used is answered with (the texts hosts and the documents quote).
#include "keytext/key_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/scratch_folder.h"

namespace enk::keytext {
namespace {

namespace fs = std::filesystem;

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

class KeyTextFiles : public test::ScratchFolderTest {};

TEST_F(KeyTextFiles, EnvironmentWinsOverIniEvenWhenEmpty) {
  const fs::path ini = Write(kIniFileName, "KeyText=from ini\r\n");
  auto resolved = [](const char* env, const fs::path& path) {
    SecretString key("left over");
    const Status status = ResolveKeyText(env, path, key);
    EXPECT_TRUE(status.ok()) << status.message();
    return std::string(key);
  };
  EXPECT_EQ(resolved("from env", ini), "from env");
  EXPECT_EQ(resolved("", ini), "");
  EXPECT_EQ(resolved(nullptr, ini), "from ini");
  for (const auto& none : {dir_ / "missing.ini", dir_ / "no folder" / kIniFileName, fs::path()}) {
    SecretString key("left over");
    const Status status = ResolveKeyText(nullptr, none, key);
    EXPECT_TRUE(key.empty());
    // Nothing configured: how to configure it, with the file that was looked for.
    EXPECT_EQ(status.code(), StatusCode::kNotFound) << status.message();
    EXPECT_NE(status.message().find("ENKRIPSI_KEY_TEXT"), std::string::npos) << status.message();
    EXPECT_NE(status.message().find(none.empty() ? "enkripsi.ini" : none.string()),
              std::string::npos)
        << status.message();
  }
}

// An ini file that is there but cannot be used is no "not configured": the answer names the
// file and why, and nothing blocks on a FIFO or reads a device without end.
TEST_F(KeyTextFiles, AnIniFileThatCannotBeUsedIsNamedWithWhy) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nobody writes: a blocking open hangs
  fs::create_symlink("/dev/zero", dir_ / "endless");
  const std::string large = "KeyText=" + std::string(kMaxFileBytes, 'k') + "\n";
  const struct {
    fs::path path;
    std::string why;  // what follows "KeyText is not configured: PATH"
  } cases[] = {
      {dir_ / "folder", " is not a regular file (a folder)"},
      {dir_ / "fifo", " is not a regular file (a FIFO)"},
      {dir_ / "endless", " is not a regular file (a device)"},
      {Write("large.ini", large), " is larger than 65536 bytes: too large for a key-text file"},
      {Write("no_line.ini", "[enkripsi]\nOther=1\n"), " has no KeyText= line"},
  };
  for (const auto& c : cases) {
    SecretString key("left over");
    const Status status = ResolveKeyText(nullptr, c.path, key);
    EXPECT_EQ(status.code(), StatusCode::kUnusable) << c.path;
    EXPECT_EQ(status.message(), "KeyText is not configured: " + c.path.string() + c.why);
    EXPECT_TRUE(key.empty());
  }
  // The largest ini file there may be is read.
  const std::string largest = "KeyText=" + std::string(kMaxFileBytes - 9, 'k') + "\n";
  SecretString key;
  const Status status = ResolveKeyText(nullptr, Write("largest.ini", largest), key);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(key.size(), kMaxFileBytes - 9);
}

TEST_F(KeyTextFiles, AnUnreadableIniFileSaysTheSystemsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const fs::path ini = Write(kIniFileName, "KeyText=secret\n");
  fs::permissions(ini, fs::perms::none);
  SecretString key;
  const Status status = ResolveKeyText(nullptr, ini, key);
  EXPECT_EQ(status.code(), StatusCode::kIo);
  EXPECT_EQ(status.message(),
            "KeyText is not configured: cannot read " + ini.string() + ": Permission denied");
}

}  // namespace
}  // namespace enk::keytext
