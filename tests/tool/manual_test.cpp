// SPDX-License-Identifier: BSD-2-Clause
// The manual page and the bash and zsh completions against what the tool itself says: every
// command's options in its --help are those the manual describes and the completions offer.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "tests/tool/tool_run.h"

namespace enk::test {
namespace {

const fs::path kSource = ENKRIPSI_SOURCE_DIR;
const std::vector<std::string> kCommands = {"",      "encrypt",  "decrypt",
                                            "rekey", "selftest", "dialog"};

using Names = std::set<std::string>;

// The output of a shell command, and its exit status.
std::string Capture(const std::string& command, int* status = nullptr) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = pclose(pipe);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// Option names (-o, --output-file) standing on their own in text: not inside a word.
Names OptionNames(const std::string& text) {
  static const std::regex kName("(^|[^A-Za-z0-9-])(--[a-z][a-z-]*|-[A-Za-z])(?![A-Za-z])");
  Names names;
  for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it) {
    names.insert((*it)[2]);
  }
  return names;
}

// The options of a command's --help: the names at the start of its option lines.
Names HelpOptions(const std::string& command) {
  const std::string help =
      Capture(Quote(ENKRIPSI_TOOL).append(" ").append(command).append(" --help"));
  static const std::regex kLine("^ {2,6}(-[A-Za-z], )?(--[a-z][a-z-]*)", std::regex::multiline);
  Names names;
  for (std::sregex_iterator it(help.begin(), help.end(), kLine), end; it != end; ++it) {
    if ((*it)[1].matched) names.insert((*it)[1].str().substr(0, 2));
    names.insert((*it)[2]);
  }
  return names;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t begin = text.find(from);
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find(to, begin + from.size());
  return text.substr(begin + from.size(),
                     end == std::string::npos ? end : end - begin - from.size());
}

// The manual: the tags of the .TP paragraphs of the command's section (.SS), or of OPTIONS.
Names ManualOptions(const std::string& command) {
  std::string section =
      command.empty() ? Between(ReadAll(kSource / "tool/enkripsi.1"), "\n.SH OPTIONS\n", "\n.SH ")
                      : Between(ReadAll(kSource / "tool/enkripsi.1"),
                                std::string("\n.SS ").append(command).append("\n"), "\n.S");
  std::string tags;
  for (std::size_t at = 0; (at = section.find(".TP\n", at)) != std::string::npos;) {
    at += 4;
    tags.append(section, at, section.find('\n', at) - at).append("\n");
  }
  // roff writes a hyphen-minus as "\-".
  std::string plain;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == '\\' && i + 1 < tags.size() && tags[i + 1] == '-') continue;
    plain += tags[i];
  }
  return OptionNames(plain);
}

Names BashOptions(const std::string& command) {
  const std::string label = command.empty() ? "\"\"" : command;
  return OptionNames(Between(ReadAll(kSource / "tool/completions/enkripsi.bash"),
                             std::string("    ").append(label).append(") opts=\""), "\""));
}

Names ZshOptions(const std::string& command) {
  const std::string name = command.empty() ? "top" : command;
  return OptionNames(Between(ReadAll(kSource / "tool/completions/_enkripsi"),
                             std::string(name).append("_options=(\n"), "\n  )"));
}

TEST(Manual, EveryCommandsOptionsAreThoseOfItsHelp) {
  for (const auto& command : kCommands) {
    SCOPED_TRACE(command.empty() ? "the tool" : command);
    const Names help = HelpOptions(command);
    EXPECT_TRUE(help.count("--help") && help.count("-h")) << "--help not found in the help";
    EXPECT_EQ(ManualOptions(command), help) << "enkripsi.1";
    EXPECT_EQ(BashOptions(command), help) << "enkripsi.bash";
    EXPECT_EQ(ZshOptions(command), help) << "_enkripsi";
  }
  EXPECT_EQ(HelpOptions("decrypt").count("--raw"), 1u);
}

TEST(Manual, TheManualRendersWithoutWarnings) {
  int status = -1;
  const std::string warnings =
      Capture("groff -man -Tutf8 -ww -z " + Quote((kSource / "tool/enkripsi.1").string()) + " 2>&1",
              &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(warnings, "");
}

TEST(Completions, BashCompletesCommandsOptionsAndValues) {
  const struct {
    std::string words;  // the words typed so far, the last one being completed
    std::string offered;
  } cases[] = {
      {"enkripsi dec", "decrypt"},
      {"enkripsi -", "-h --help -V --version"},
      {"enkripsi encrypt --out", "--output-file"},
      {"enkripsi -k key decrypt --r", "--raw"},
      {"enkripsi --key-file key encrypt --no", "--no-progress"},
      {"enkripsi dialog --style ", "0 1 2 3 4"},
      {"enkripsi dialog --icon ", "0 1 3 4"},
      {"enkripsi selftest -", "-h --help"},
      {"enkripsi re", "rekey"},
      {"enkripsi rekey --old-key-fd 3 --no-v", "--no-verify"},
      {"enkripsi rekey --verify x:y --old", "--old-key-file --old-key-fd"},
      {"enkripsi encrypt --key-", "--key-file --key-fd"},
  };
  for (const auto& c : cases) {
    // An empty last word is one more word for the completion.
    const std::string words = c.words.back() == ' ' ? c.words + "''" : c.words;
    const std::string script =
        "source " + Quote((kSource / "tool/completions/enkripsi.bash").string()) +
        "; COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));" +
        " _enkripsi; echo \"${COMPREPLY[*]}\"";
    int status = -1;
    EXPECT_EQ(Capture("bash -c " + Quote(script), &status), c.offered + "\n") << c.words;
    EXPECT_EQ(status, 0);
  }
}

TEST(Completions, ZshReadsTheCompletionWithoutError) {
  int status = -1;
  const std::string errors = Capture(
      "zsh -n " + Quote((kSource / "tool/completions/_enkripsi").string()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
}

}  // namespace
}  // namespace enk::test
