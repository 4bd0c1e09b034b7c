// SPDX-License-Identifier: BSD-2-Clause
#include "tool/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "tool/messages.h"

#ifndef ENKRIPSI_VERSION
// Turns the command line into an Options object and holds the help texts. Each option is one row
// of a table: its name, whether it takes a value, a mask of the commands that accept it, and a
// function that stores its value. ParseCommandLine looks each option up there and runs that
// function at once, but answers --help and --version, reports errors and checks options against
// the command only once the whole line is read. It returns an exit status when the program is
// done, or nothing when the command is to run. The help texts are kept by hand beside the table,
// so a change to a row needs the same change there.
#define ENKRIPSI_VERSION "unknown"
#endif

namespace enk::tool {
namespace {

// One bit per command, so that an option's row can name several at once: kTexts is 1 | 2 | 16 =
// 19. kAll has to cover each bit; a sixth command would take 32 and make kAll 63, or --help and
// --version would be refused for it.
enum CommandBit : unsigned {
  kEncrypt = 1,
  kDecrypt = 2,
  kSelftest = 4,
  kDialog = 8,
  kRekey = 16,
  kAll = 31,
  kTexts = kEncrypt | kDecrypt | kRekey,  // the commands that take texts under a key text
};

// Accepts s only if strtoll used all of it and the number lies in low..high, both included. errno
// is cleared first because strtoll sets it on overflow but never resets it. The empty string needs
// its own test, since end then points at the terminating null as after a good number. "12x" fails
// because end stops at the x. value is written even on failure, so callers use it only after true.
bool ParseInt(const std::string& s, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Stores an option's value (empty for an option that takes none) into the options; returns the
// usage error, if any.
using Setter = std::string (*)(const std::string& value, Options& o);

// The member is a template argument, not a parameter, so each option gets a plain function that
// fits Setter. Assigning makes the optional hold a value even for "", which keeps an option given
// as empty apart from one not given. When an option is repeated, the last one stands.
template <std::optional<std::string> Options::*kMember>
std::string Text(const std::string& value, Options& o) {
  o.*kMember = value;
  return {};
}

// The value to store is fixed by the table row, so two options can share a member: --progress
// stores true and --no-progress false in the same one, and the later on the line wins.
template <auto kMember, bool kValue>
std::string Switch(const std::string&, Options& o) {
  o.*kMember = kValue;
  return {};
}

// The range is checked before the cast, so the conversion to unsigned loses nothing; on an error
// o.jobs keeps what it had.
std::string Jobs(const std::string& value, Options& o) {
  long long n = 0;
  if (!ParseInt(value, 1, 1024, n)) return "--jobs wants a number from 1 to 1024";
  o.jobs = static_cast<unsigned>(n);
  return {};
}

// Takes the option's name for its message, one parameter more than Setter allows, so the table
// wraps it in a lambda that supplies the name. Only the number's form and range are checked here,
// not whether the descriptor is open.
template <std::optional<int> Options::*kMember>
std::string Descriptor(const char* option, const std::string& value, Options& o) {
  long long n = 0;
  if (!ParseInt(value, 0, INT_MAX, n)) return std::string(option) + " wants a descriptor number";
  o.*kMember = static_cast<int>(n);
  return {};
}

// STORED:VALUE, split where the caller's run checks it: only the colon is looked for here.
std::string Verify(const std::string& value, Options& o) {
  // The colon may stand anywhere, even first or last.
  if (value.find(':') == std::string::npos) return "--verify wants STORED:VALUE";
  // Repeats add up here, in the order given, where most other options keep only the last value.
  o.verify.push_back(value);
  return {};
}

// Any 32-bit number: msgAll takes every value, and the dialog command warns about odd ones.
template <std::int32_t Options::*kMember>
std::string Int32(const char* option, const std::string& value, Options& o) {
  // The bounds are those of the target type, so the cast below is exact: 2147483647 is stored,
  // 2147483648 is refused.
  long long n = 0;
  if (!ParseInt(value, INT32_MIN, INT32_MAX, n)) return std::string(option) + " wants a number";
  o.*kMember = static_cast<std::int32_t>(n);
  return {};
}

// takes_value decides whether the parser may use up the next argument, and commands is a mask of
// CommandBit values that is tested only after the whole line is read. set is a plain function
// pointer, so a lambda used in a row must capture nothing.
struct KnownOption {
  const char* name;  // without "--"
  char short_name;   // 0: none
  bool takes_value;
  unsigned commands;
  Setter set;
};

// Names and letters must be unique, as the first matching row wins. The table lasts as long as the
// program, so pointers to its rows stay valid.
constexpr KnownOption kOptions[] = {
    {"input-file", 0, true, kTexts, Text<&Options::input_file>},
    {"output-file", 'o', true, kTexts, Text<&Options::output_file>},
    {"key-file", 'k', true, kTexts, Text<&Options::key_file>},
    {"key-fd", 0, true, kTexts,
     [](const std::string& v, Options& o) {
       return Descriptor<&Options::key_fd>("--key-fd", v, o);
     }},
    {"ini", 0, true, kTexts, Text<&Options::ini_file>},
    {"old-key-file", 0, true, kRekey, Text<&Options::old_key_file>},
    {"old-key-fd", 0, true, kRekey,
     [](const std::string& v, Options& o) {
       return Descriptor<&Options::old_key_fd>("--old-key-fd", v, o);
     }},
    {"verify", 0, true, kRekey, Verify},
    {"no-verify", 0, false, kRekey, Switch<&Options::no_verify, true>},
    {"jobs", 'j', true, kTexts, Jobs},
    {"progress", 0, false, kTexts, Switch<&Options::progress, true>},
    {"no-progress", 0, false, kTexts, Switch<&Options::progress, false>},
    {"raw", 0, false, kDecrypt | kDialog, Switch<&Options::raw, true>},
    {"text", 0, true, kDialog, Text<&Options::text>},
    {"caption", 0, true, kDialog, Text<&Options::caption>},
    {"icon", 0, true, kDialog,
     [](const std::string& v, Options& o) { return Int32<&Options::icon>("--icon", v, o); }},
    {"style", 0, true, kDialog,
     [](const std::string& v, Options& o) { return Int32<&Options::style>("--style", v, o); }},
    {"buttons", 0, true, kDialog,
     [](const std::string& v, Options& o) { return Int32<&Options::buttons>("--buttons", v, o); }},
    {"help", 'h', false, kAll, Switch<&Options::help, true>},
    {"version", 'V', false, kAll, Switch<&Options::version, true>},
};

// Matches the whole word, case included. 0, for an unknown or empty command, is no command's bit:
// HelpText then shows the general usage and ParseCommandLine reports an error.
unsigned CommandBitOf(std::string_view command) {
  if (command == "encrypt") return kEncrypt;
  if (command == "decrypt") return kDecrypt;
  if (command == "selftest") return kSelftest;
  if (command == "dialog") return kDialog;
  if (command == "rekey") return kRekey;
  return 0;
}

// Starts with an empty line so that it can be added straight after a list of options. The dialog
// and selftest helps leave it out, because they need no key text and explain their exit statuses
// themselves.
constexpr const char* kKeyAndStatus =
    "\n"
    "The key text comes from --key-file, --key-fd or --ini, else the environment variable\n"
    "ENKRIPSI_KEY_TEXT (set but empty is the empty key text), else a KeyText= line in\n"
    "enkripsi.ini beside this program. Output equals what the enkripsi library returns for\n"
    "the same key text.\n"
    "\n"
    "Exit status: 0 success; 1 failure (no key text, a file that cannot be read or written,\n"
    "text that is not Base64, output that cannot be written, out of memory); 2 wrong use\n"
    "(unknown command or option, missing or bad value). Errors go to standard error.\n";

constexpr const char* kOutputOption =
    "  -o, --output-file FILE  write to FILE instead of standard output ('-': standard\n"
    "                        output); a regular FILE (or the file a link names) is replaced,\n"
    "                        keeping its mode, only when the run succeeds; a device or FIFO\n"
    "                        is written in place\n";

constexpr const char* kKeyOptions =
    "  -k, --key-file FILE   the key text is FILE's bytes without one trailing LF or CRLF (a\n"
    "                        regular file of at most 64 KiB; a file with a KeyText= line is\n"
    "                        refused: give an enkripsi.ini as --ini FILE)\n"
    "      --key-fd N        the key text is what the open descriptor N gives up to its end\n"
    "                        (a pipe, or a file as in 3<FILE), by --key-file's rules\n"
    "      --ini FILE        the key text is the first KeyText= line of the ini file FILE, as\n"
    "                        the library reads enkripsi.ini\n";

// Comes last of the three shared pieces, since it ends with the --help line that closes the list
// of options.
constexpr const char* kRunOptions =
    "  -j, --jobs N          lines of standard input are processed on N threads (1 to 1024;\n"
    "                        default: every core); output stays in input order\n"
    "      --progress        show a progress bar on standard error for inputs of 1 MiB or more\n"
    "      --no-progress     show none; by default the bar shows when standard error is a\n"
    "                        terminal and the output does not go to that same terminal\n"
    "  -h, --help            describe this command\n";

// The options common to the commands in kTexts. The first piece is made a std::string because two
// C strings cannot be joined with +.
std::string CommonFileOptions() { return std::string(kOutputOption) + kKeyOptions + kRunOptions; }

std::string Usage() {
  return "Usage: enkripsi COMMAND [OPTION...] [ARG...]\n"
         "\n"
         "Encrypts texts as the enkripsi library does (Base64 of ICE2 in 8-bit cipher feedback,\n"
         "keyed by SHA-512 of the key text), decrypts them, and shows the library's message box.\n"
         "\n"
         "Commands:\n"
         "  encrypt [TEXT...]     print the Base64 text of each TEXT, or of each line of\n"
         "                        standard input\n"
         "  decrypt [BASE64...]   print each decrypted text, or those of the lines of standard\n"
         "                        input\n"
         "  rekey                 turn stored texts made under an old key text into the texts\n"
         "                        of the same values under a new one\n"
         "  selftest              run the ICE2 and SHA-512 self-tests\n"
         "  dialog [TEXT [CAPTION]]\n"
         "                        show the message box; the exit status says which button\n"
         "                        closed it\n"
         "\n"
         "'enkripsi COMMAND --help' describes a command and its options.\n"
         "\n"
         "Options:\n"
         "  -h, --help            describe the tool, or with a command that command\n"
         "  -V, --version         print the version\n" +
         std::string(kKeyAndStatus);
}

std::string EncryptHelp() {
  return "Usage: enkripsi encrypt [OPTION...] [TEXT...]\n"
         "\n"
         "Prints the Base64 text of each TEXT on a line of its own. With no TEXT, each line of\n"
         "standard input (LF or CRLF removed) gives one line of output, in input order.\n"
         "\n"
         "Options:\n"
         "      --input-file FILE take the whole FILE as one text, any bytes ('-': all of\n"
         "                        standard input)\n" +
         CommonFileOptions() + kKeyAndStatus;
}

std::string DecryptHelp() {
  return "Usage: enkripsi decrypt [OPTION...] [BASE64...]\n"
         "\n"
         "Prints each decrypted text on a line of its own. With no BASE64, each line of\n"
         "standard input is one Base64 text. A decrypted text may hold any bytes, a line end\n"
         "too: use --raw (or --output-file FILE) for one text's exact bytes.\n"
         "\n"
         "Options:\n"
         "      --input-file FILE take the whole FILE as one Base64 text ('-': all of standard\n"
         "                        input); line breaks in it are skipped, as base64 -d does\n"
         "      --raw             write exactly the bytes of one decrypted text, no line end\n"
         "                        added (always so with --output-file FILE)\n" +
         CommonFileOptions() + kKeyAndStatus;
}

std::string RekeyHelp() {
  return "Usage: enkripsi rekey (--old-key-file FILE | --old-key-fd N)\n"
         "                      (--verify STORED:VALUE... | --no-verify) [OPTION...]\n"
         "\n"
         "Reads stored Base64 texts made under an old key text, one per line of standard input,\n"
         "and writes in the same order the texts of the same values under the new key text,\n"
         "each as long as the one it replaces. The values are never written anywhere.\n"
         "\n"
         "Decrypting under the wrong key text does not fail, it gives other bytes: re-keying\n"
         "twice, or from the wrong old key text, would destroy every value without a word. So\n"
         "each --verify pair, a stored text and the value it is known to hold, must match under\n"
         "the old key text before anything is written, or the run fails and writes nothing.\n"
         "\n"
         "Options:\n"
         "      --old-key-file FILE  the old key text, by --key-file's rules\n"
         "      --old-key-fd N    the old key text from the open descriptor N, by --key-fd's\n"
         "                        rules\n"
         "      --verify STORED:VALUE\n"
         "                        STORED (up to the first colon, which Base64 never holds) must\n"
         "                        be the text of VALUE (the bytes after it) under the old key\n"
         "                        text; may be given several times\n"
         "      --no-verify       re-key without any such check, a deliberate choice: without\n"
         "                        --verify or --no-verify rekey refuses to run\n"
         "      --input-file FILE take the whole FILE as one stored text ('-': all of standard\n"
         "                        input); line breaks in it are skipped; one line of output\n" +
         CommonFileOptions() +
         "\n"
         "The new key text comes from the options and sources below, as encrypt's does.\n" +
         kKeyAndStatus;
}

std::string SelftestHelp() {
  return "Usage: enkripsi selftest\n"
         "\n"
         "Runs the known-answer self-tests of ICE2 and SHA-512 and prints their results.\n"
         "\n"
         "Options:\n"
         "  -h, --help            describe this command\n"
         "\n"
         "Exit status: 0 both passed; 1 one failed; 2 wrong use.\n";
}

// The statuses listed here differ from the other commands': 1 means that the box gave result 2, so
// failures have 3 and 4 to themselves, while 2 remains wrong use.
std::string DialogHelp() {
  return "Usage: enkripsi dialog [OPTION...] [TEXT [CAPTION]]\n"
         "\n"
         "Shows the library's message box as msgAll does, prints the result of the button that\n"
         "closed it (1 for \"Ya\", 2 for \"Tidak\", \"Cancel\", the close button or Escape) and "
         "exits\n"
         "with a status that says the same.\n"
         "\n"
         "Options:\n"
         "      --text TEXT       the message (or the first argument); may be empty\n"
         "      --caption CAPTION the title (or the second argument)\n"
         "      --icon N          0 none (default), 1 information, 3 warning, 4 stop\n"
         "      --style N         0 WinXP, 1 MacOS, 2 DeepBlue (default), 3 Protein, 4 BlueGlass\n"
         "      --buttons N       0 to 3 buttons, \"Ya\", \"Tidak\", \"Cancel\" (default 2)\n"
         "      --raw             pass the texts' bytes as they are, as code page 1252\n"
         "  -h, --help            describe this command\n"
         "\n"
         "Other values of --icon, --style and --buttons draw a warning and are passed on as\n"
         "msgAll takes them. Texts are taken in the locale's character encoding (UTF-8 in the\n"
         "C locale) and shown through code page 1252; a character it lacks shows as '?'.\n"
         "\n"
         "Exit status: 0 \"Ya\" (result 1); 1 result 2; 2 wrong use; 3 no display could be\n"
         "opened, or the message box's module (package libenkripsi0-dialog) is missing; 4 any\n"
         "other failure (this build has no dialog, the dialog failed, the result could not be\n"
         "printed).\n";
}

// Wants the name without its dashes and in full: "out" does not find output-file. Gives null for
// an unknown name.
const KnownOption* FindLong(std::string_view name) {
  for (const auto& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// The test against 0 keeps rows that have no letter from ever matching.
const KnownOption* FindShort(char c) {
  for (const auto& option : kOptions) {
    if (option.short_name != 0 && option.short_name == c) return &option;
  }
  return nullptr;
}

}  // namespace

// An empty or unknown command gets the general usage, so "enkripsi --help" needs no case of its
// own.
std::string HelpText(std::string_view command) {
  switch (CommandBitOf(command)) {
    case kEncrypt:
      return EncryptHelp();
    case kDecrypt:
      return DecryptHelp();
    case kSelftest:
      return SelftestHelp();
    case kDialog:
      return DialogHelp();
    case kRekey:
      return RekeyHelp();
    default:
      return Usage();
  }
}

// Gives the exit status when nothing is left to do (help or version printed, or wrong use
// reported), and nullopt when the command should run. Options are stored as they are met, so after
// an error o may be partly filled.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& o) {
  // The first usage error is reported once the whole line is read: a --help anywhere wins.
  std::string error;
  bool options_done = false;
  // Options may stand before the command, as in "enkripsi --raw decrypt", so whether each one
  // suits it can be judged only after the loop.
  std::vector<const KnownOption*> given;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" and an empty argument are too short to be options and count as plain words. The
    // first plain word becomes the command, later ones its arguments.
    if (options_done || a.size() < 2 || a[0] != '-') {
      (o.command.empty() ? o.command : o.args.emplace_back()) = a;
      continue;
    }
    // Reached only for the first "--"; a second one is a plain word, because options_done is
    // tested earlier. After it, a text such as "-5" can be given as an argument.
    if (a == "--") {
      options_done = true;
      continue;
    }
    const KnownOption* option = nullptr;
    std::optional<std::string> value;
    if (a[1] == '-') {
      const std::size_t eq = a.find('=');
      // For "--jobs=4" the equals sign is at 6, so 4 characters from position 2 give "jobs" and
      // the rest, "4", is the value. Without an equals sign the count is npos, which takes
      // everything to the end.
      option = FindLong(std::string_view(a).substr(2, eq == std::string::npos ? eq : eq - 2));
      // "--text=" gives an empty value, which is not the same as no value: the next argument is
      // then left alone.
      if (eq != std::string::npos) value = a.substr(eq + 1);
    } else {
      option = FindShort(a[1]);
      // All that follows the letter is its value, as in "-j4". Letters cannot be joined: "-hV" is
      // read as -h with the value "V" and refused.
      if (a.size() > 2) value = a.substr(2);
    }
    // Messages use the long name even if the letter was typed, so "-h1" is reported as --help.
    const std::string shown = option ? "--" + std::string(option->name) : a;
    if (!option) {
      if (error.empty()) error = "unknown option: " + a + " (see --help)";
      continue;
    }
    if (option->takes_value && !value) {
      if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, so "-o -" works, and in "--text
        // --help" the second word is the text and asks for no help.
        value = argv[++i];
      } else if (error.empty()) {
        error = "missing value: " + shown + " (see --help)";
        continue;
      }
    } else if (!option->takes_value && value) {
      if (error.empty()) error = shown + " takes no value";
      continue;
    }
    given.push_back(option);
    // The setter runs even after an earlier error, because a later --help must still take effect;
    // only the first message is kept.
    if (const std::string bad = option->set(value.value_or(""), o); !bad.empty() && error.empty()) {
      error = bad;
    }
  }
  // Tested before version and error, so help wins over both. Waiting for the end of the loop also
  // lets "enkripsi --help encrypt" describe encrypt.
  if (o.help) {
    std::fputs(HelpText(o.command).c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("enkripsi %s\n", ENKRIPSI_VERSION);
    return 0;
  }
  if (!error.empty()) return Fail(error, kWrongUse);
  if (o.command.empty()) return Fail("no command given (see --help)", kWrongUse);
  const unsigned bit = CommandBitOf(o.command);
  if (bit == 0) return Fail("unknown command: " + o.command + " (see --help)", kWrongUse);
  // Reports the first misfit in the order typed. For "encrypt --raw" the row's mask is 2 | 8 = 10,
  // and 10 & 1 is 0, so it is refused; with decrypt, 10 & 2 is 2 and it passes.
  for (const KnownOption* option : given) {
    if ((option->commands & bit) == 0) {
      return Fail(
          o.command + " takes no --" + option->name + " (see enkripsi " + o.command + " --help)",
          kWrongUse);
    }
  }
  // Each option now suits the command by itself. How options combine, such as --verify with
  // --no-verify, has not been looked at.
  return std::nullopt;
}

}  // namespace enk::tool
