// SPDX-License-Identifier: BSD-2-Clause
// The key-text setting: the ini format, the order of the sources, what a source that cannot be
// used is answered with (the texts hosts and the documents quote), and the process's setting,
// which keeps a key text once found and looks again after a failure.
#include "keytext/key_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// Each source gives a key text of its own; the first source that is set wins, whatever follows
// it. An ini file counts as set when it is there: a missing one passes to the next source.
TEST_F(KeyTextFiles, TheFirstSourceThatIsSetWins) {
  const std::string key_file = Write("key", "from file\n").string();
  const fs::path module_ini = Write("module.ini", "KeyText=from module\n");
  const fs::path system_ini = Write("system.ini", "KeyText=from system\n");
  const fs::path missing = dir_ / "missing.ini";
  const struct {
    bool text, file, module, system;
    const char* want;  // null: not configured
  } cases[] = {
      {true, true, true, true, "from text"},      {true, false, false, false, "from text"},
      {true, false, false, true, "from text"},    {false, true, true, true, "from file"},
      {false, true, false, false, "from file"},   {false, true, false, true, "from file"},
      {false, false, true, true, "from module"},  {false, false, true, false, "from module"},
      {false, false, false, true, "from system"}, {false, false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << c.file << c.module << c.system);
    Sources sources;
    sources.key_text = c.text ? "from text" : nullptr;
    sources.key_file = c.file ? key_file.c_str() : nullptr;
    sources.module_ini = c.module ? module_ini : missing;
    sources.system_ini = c.system ? system_ini : missing;
    SecretString key("left over");
    const Status status = ResolveKeyText(sources, key);
    if (c.want) {
      EXPECT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(std::string(key), c.want);
    } else {
      // Every source, in order, with both ini files that were looked for.
      EXPECT_EQ(status.code(), StatusCode::kNotFound);
      EXPECT_EQ(status.message(),
                "KeyText is not configured: set the environment variable ENKRIPSI_KEY_TEXT, or "
                "ENKRIPSI_KEY_FILE to a file that holds it, or put a line KeyText=<key text> "
                "into " +
                    missing.string() + " or " + missing.string());
      EXPECT_TRUE(key.empty());
    }
  }
  // An ini file not looked for is not named; the module's unknown is named as where it goes.
  SecretString key;
  EXPECT_EQ(ResolveKeyText(Sources{}, key).message(),
            "KeyText is not configured: set the environment variable ENKRIPSI_KEY_TEXT, or "
            "ENKRIPSI_KEY_FILE to a file that holds it, or put a line KeyText=<key text> into "
            "enkripsi.ini beside the library file");
}

// A source that is set or there but cannot be used is the answer, named with why: the sources
// after it are not read.
TEST_F(KeyTextFiles, ASourceThatCannotBeUsedIsTheAnswer) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nobody writes: a blocking open hangs
  const fs::path good_ini = Write("good.ini", "KeyText=from ini\n");
  const std::string large = Write("large", std::string(kMaxFileBytes + 1, 'k')).string();
  const std::string missing = (dir_ / "missing").string();
  const std::string folder = (dir_ / "folder").string();
  const std::string fifo = (dir_ / "fifo").string();
  const struct {
    const char* key_file;
    fs::path module_ini, system_ini;
    StatusCode code;
    std::string message;
  } cases[] = {
      {"", good_ini, good_ini, StatusCode::kUnusable,
       "KeyText is not configured: ENKRIPSI_KEY_FILE is set but empty: set it to the key "
       "file's path, or unset it"},
      {missing.c_str(), good_ini, good_ini, StatusCode::kIo,
       "KeyText is not configured: ENKRIPSI_KEY_FILE: cannot read the key file " + missing +
           ": No such file or directory"},
      {folder.c_str(), good_ini, good_ini, StatusCode::kUnusable,
       "KeyText is not configured: ENKRIPSI_KEY_FILE: cannot read the key file " + folder +
           ": Is a directory"},
      {fifo.c_str(), good_ini, good_ini, StatusCode::kUnusable,
       "KeyText is not configured: ENKRIPSI_KEY_FILE: cannot read the key file " + fifo +
           ": not a regular file"},
      {large.c_str(), good_ini, good_ini, StatusCode::kUnusable,
       "KeyText is not configured: ENKRIPSI_KEY_FILE: cannot read the key file " + large +
           ": larger than 64 KiB, which no key text needs"},
      {nullptr, dir_ / "folder", good_ini, StatusCode::kUnusable,
       "KeyText is not configured: " + folder + " is not a regular file (a folder)"},
      {nullptr, dir_ / "missing.ini", dir_ / "fifo", StatusCode::kUnusable,
       "KeyText is not configured: " + fifo + " is not a regular file (a FIFO)"},
  };
  for (const auto& c : cases) {
    Sources sources;
    sources.key_file = c.key_file;
    sources.module_ini = c.module_ini;
    sources.system_ini = c.system_ini;
    SecretString key("left over");
    const Status status = ResolveKeyText(sources, key);
    EXPECT_EQ(status.code(), c.code) << c.message;
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(key.empty());
  }
}

// ENKRIPSI_KEY_FILE reads as a key file does: the bytes without one trailing LF or CRLF, up to
// the same limit.
TEST_F(KeyTextFiles, TheKeyFileVariablesFileLosesOneLineEnd) {
  const struct {
    std::string content, key;
  } cases[] = {
      {"example\n", "example"},
      {"example\r\n", "example"},
      {"example", "example"},
      {"example\n\n", "example\n"},
      {" blanks \t\n", " blanks \t"},
      {"\n", ""},
      {std::string(kMaxFileBytes, 'k'), std::string(kMaxFileBytes, 'k')},
  };
  for (const auto& c : cases) {
    const std::string path = Write("key", c.content).string();
    Sources sources;
    sources.key_file = path.c_str();
    SecretString key;
    const Status status = ResolveKeyText(sources, key);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(std::string_view(key) == c.key) << c.content.size() << " bytes";
  }
}

// The installed tree's configuration folder as GNUInstallDirs makes it of the prefix: /etc for
// /usr, as the Debian packages are built.
TEST(KeyText, TheSystemIniIsTheInstalledTreesConfigurationFile) {
  const std::string prefix = ENKRIPSI_TEST_INSTALL_PREFIX;
  if (std::string(ENKRIPSI_TEST_INSTALL_SYSCONFDIR) != "etc") {
    GTEST_SKIP() << "a configuration folder of its own: " << ENKRIPSI_TEST_INSTALL_SYSCONFDIR;
  }
  std::string etc = prefix + "/etc";
  if (prefix == "/usr") etc = "/etc";
  if (prefix.rfind("/opt/", 0) == 0) etc = "/etc" + prefix;
  EXPECT_EQ(std::string(SystemIniPath()), etc + "/enkripsi/enkripsi.ini");
  if (prefix == "/usr") {
    EXPECT_STREQ(SystemIniPath(), "/etc/enkripsi/enkripsi.ini");
  }
}

// The process's setting through ENKRIPSI_KEY_FILE (the test program's own folder is shared with
// other tests): a failure is answered afresh at each call, the key text once found stays, and
// every thread gets the one key text published.
TEST_F(KeyTextFiles, TheProcessKeepsAFoundKeyTextOnly) {
  ::unsetenv(kVariable);
  const fs::path path = dir_ / "process key";
  ASSERT_EQ(::setenv(kFileVariable, path.c_str(), 1), 0);
  std::string_view key = "left over";
  const Status& missing = ProcessKeyText(key);
  EXPECT_EQ(missing.code(), StatusCode::kIo);
  EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos);
  EXPECT_TRUE(key.empty());
  // The same failure again is the same kept answer: its message stays where it was.
  EXPECT_EQ(&ProcessKeyText(key), &missing);
  fs::create_directories(path);
  const Status& folder = ProcessKeyText(key);
  EXPECT_NE(folder.message().find("Is a directory"), std::string::npos) << folder.message();
  EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos);
  fs::remove(path);

  Write("process key", "example\n");
  std::vector<const char*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (auto& data : seen) {
      threads.emplace_back([&data] {
        std::string_view k;
        if (ProcessKeyText(k).ok() && k == "example") data = k.data();
      });
    }
  }
  for (const char* data : seen) {
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(data, seen[0]);
  }
  // Found once, kept: neither a new file nor a variable changes it.
  Write("process key", "another key\n");
  ASSERT_EQ(::setenv(kVariable, "from the variable", 1), 0);
  const Status& kept = ProcessKeyText(key);
  EXPECT_TRUE(kept.ok());
  EXPECT_EQ(key, "example");
  EXPECT_EQ(key.data(), seen[0]);
  ::unsetenv(kVariable);
  ::unsetenv(kFileVariable);
}

}  // namespace
}  // namespace enk::keytext
