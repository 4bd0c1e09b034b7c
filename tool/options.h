// SPDX-License-Identifier: BSD-2-Clause
// The tool's command line: a command, its options (long "--name VALUE" or "--name=VALUE", short
// "-o VALUE" or "-oVALUE" for the common ones), and its arguments; "--" ends the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace enk::tool {

struct Options {
  std::string command;
  std::vector<std::string> args;
  std::optional<std::string> input_file, output_file, key_file, text, caption;
  std::optional<std::string> ini_file, old_key_file;
  std::optional<int> key_fd, old_key_fd;  // descriptors the key texts are read from
  std::vector<std::string> verify;        // rekey's --verify STORED:VALUE, as given
  bool no_verify = false;
  unsigned jobs = 0;  // 0: one per core
  std::int32_t icon = 0, style = 2, buttons = 2;
  bool raw = false;
  bool help = false, version = false;  // --help or --version given: the run ends after parsing
  std::optional<bool> progress;  // --progress or --no-progress; unset: decided by the terminal
};

// Fills o from the command line. Returns an exit status when the run ends here (--help,
// --version, wrong use, reported on stderr), else nothing.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& o);

// What --help prints: for one command, or for the tool when command is empty or unknown.
std::string HelpText(std::string_view command);

}  // namespace enk::tool
