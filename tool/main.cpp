// enkripsi: the command-line tool. Every line it prints is what the enkripsi export returns for
// the same text under the same key text.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crypto/algorithms/ice.h"
#include "crypto/algorithms/sha512.h"
#include "crypto/base64.h"
#include "crypto/secure_wipe.h"
#include "crypto/text_cipher.h"
#include "entry/key_text.h"
#include "tool/batch.h"

#if defined(ENKRIPSI_WITH_DIALOG)
#include "dialog/msg_all.h"
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define ENKRIPSI_ISATTY(fd) _isatty(fd)
#define ENKRIPSI_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define ENKRIPSI_ISATTY(fd) isatty(fd)
#define ENKRIPSI_FILENO(f) fileno(f)
#endif

#ifndef ENKRIPSI_VERSION
#define ENKRIPSI_VERSION "unknown"
#endif

namespace enkripsi::tool {
namespace {

constexpr const char* kUsage =
    "Usage: enkripsi COMMAND [OPTION...] [ARG...]\n"
    "\n"
    "Commands:\n"
    "  encrypt [TEXT...]     print the Base64 text of each TEXT, one per line; with no TEXT,\n"
    "                        one line for each line of standard input (LF or CRLF removed)\n"
    "  decrypt [BASE64...]   print each decrypted text on a line of its own; with no BASE64,\n"
    "                        one for each line of standard input\n"
    "  selftest              run the ICE2 and SHA-512 self-tests\n"
    "  dialog --text T [--caption C] [--icon N] [--style N] [--buttons N]\n"
    "                        show the message box and print the result of the button that\n"
    "                        closed it (1 Ya, 2 Tidak/Cancel/close); icon 0 none,\n"
    "                        1 information, 3 warning, 4 stop; style 0 WinXP, 1 MacOS,\n"
    "                        2 DeepBlue (default), 3 Protein, 4 BlueGlass; buttons 0..255\n"
    "                        (default 2); TEXT [CAPTION] may also be given as arguments\n"
    "\n"
    "Options:\n"
    "  --input-file FILE     take the whole file as one text (encrypt), or as one Base64\n"
    "                        text without its trailing line end (decrypt)\n"
    "  --output-file FILE    write there instead of standard output; with decrypt, the raw\n"
    "                        bytes of exactly one decrypted text, nothing added\n"
    "  --key-file FILE       the key text is the file's bytes without one trailing LF or CRLF\n"
    "  --jobs N              lines of standard input are processed on N threads (default:\n"
    "                        every core); output stays in input order\n"
    "  --help, --version\n"
    "\n"
    "The key text comes from --key-file, else the environment variable ENKRIPSI_KEY_TEXT\n"
    "(set but empty is the empty key text), else a KeyText= line in enkripsi.ini beside this\n"
    "program. Output equals what the enkripsi library returns for the same key text.\n"
    "\n"
    "Exit status: 0 success; 1 failure (no key text, a file that cannot be read or written,\n"
    "text that is not Base64, out of memory); 2 wrong use (unknown command or option,\n"
    "missing or bad value). Errors go to standard error. A failed run leaves no\n"
    "--output-file behind: the file is replaced only when the run succeeds.\n";

constexpr const char* kNoKeyText =
    "no key text configured: give --key-file FILE, set ENKRIPSI_KEY_TEXT, or put a line "
    "KeyText=<key text> into enkripsi.ini beside this program";

struct Options {
  std::string command;
  std::vector<std::string> args;
  std::optional<std::string> input_file, output_file, key_file, text, caption;
  unsigned jobs = 0;
  std::int32_t icon = 0, style = 2, buttons = 2;
};

int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "enkripsi: %s\n", message.c_str());
  return code;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;  // a read error (a folder opens, but cannot be read)
  }
  return !in.bad();
}

void StripOneLineEnd(std::string& s) {
  if (!s.empty() && s.back() == '\n') {
    s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
  }
}

bool ParseInt(const std::string& s, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(s.c_str(), &end, 10);
  return !s.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// Returns an exit code when parsing ends the run (help, version, usage error), else nothing.
std::optional<int> Parse(int argc, char** argv, Options& o) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (!options_done && a.size() > 1 && a[0] == '-') {
      std::string v;
      long long n = 0;
      if (a == "--") {
        options_done = true;
      } else if (a == "--help" || a == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      } else if (a == "--version") {
        std::printf("enkripsi %s\n", ENKRIPSI_VERSION);
        return 0;
      } else if (a == "--input-file" && value(v)) {
        o.input_file = v;
      } else if (a == "--output-file" && value(v)) {
        o.output_file = v;
      } else if (a == "--key-file" && value(v)) {
        o.key_file = v;
      } else if (a == "--text" && value(v)) {
        o.text = v;
      } else if (a == "--caption" && value(v)) {
        o.caption = v;
      } else if (a == "--jobs" && value(v)) {
        if (!ParseInt(v, 1, 1024, n)) return Fail("--jobs wants a number from 1 to 1024", 2);
        o.jobs = static_cast<unsigned>(n);
      } else if ((a == "--icon" || a == "--style" || a == "--buttons") && value(v)) {
        if (!ParseInt(v, INT32_MIN, INT32_MAX, n)) return Fail(a + " wants a number", 2);
        (a == "--icon"    ? o.icon
         : a == "--style" ? o.style
                          : o.buttons) = static_cast<std::int32_t>(n);
      } else {
        return Fail("unknown option or missing value: " + a + " (see --help)", 2);
      }
    } else if (o.command.empty()) {
      o.command = a;
    } else {
      o.args.push_back(a);
    }
  }
  if (o.command.empty()) return Fail("no command given (see --help)", 2);
  return std::nullopt;
}

// Standard output, or a named file that appears only when the run succeeds: a regular file (or
// a new one) is written beside its place under a temporary name and renamed over it by Finish,
// so a failure leaves the old file, or none, and never a half-written one. Other files
// (devices, pipes) are written in place.
class Output {
 public:
  bool Open(const std::optional<std::string>& path) {
    if (!path) {
#if defined(_WIN32)
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      file_ = stdout;
      return true;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    if (std::filesystem::is_regular_file(status) ||
        status.type() == std::filesystem::file_type::not_found) {
      target_ = *path;
      temporary_ = *path + ".enkripsi-partial";
    }
    file_ = std::fopen((temporary_.empty() ? *path : temporary_).c_str(), "wb");
    owned_ = file_ != nullptr;
    return owned_;
  }
  ~Output() {
    if (owned_) std::fclose(file_);
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }
  std::FILE* get() const { return file_; }
  // Call only when the run succeeded.
  bool Finish() {
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    if (owned_) {
      ok = std::fclose(file_) == 0 && ok;
      owned_ = false;
    }
    if (ok && !temporary_.empty()) {
      std::error_code ec;
      std::filesystem::rename(temporary_, target_, ec);
      ok = !ec;
      if (ok) temporary_.clear();
    }
    return ok;
  }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::string target_, temporary_;
};

int SelfTest() {
  const bool ice = Ice2::SelfTest();
  const bool sha = Sha512::SelfTest();
  std::printf("ICE2 self-test: %s\n", ice ? "passed" : "FAILED");
  std::printf("SHA-512 self-test: %s\n", sha ? "passed" : "FAILED");
  return ice && sha ? 0 : 1;
}

int Dialog(const Options& o) {
  // --text and --caption, or the same as up to two arguments; the text may be empty.
  std::optional<std::string> text = o.text, caption = o.caption;
  std::size_t next = 0;
  if (!text && next < o.args.size()) text = o.args[next++];
  if (!caption && next < o.args.size()) caption = o.args[next++];
  if (!text || next != o.args.size()) {
    return Fail("dialog wants --text T [--caption C] (see --help)", 2);
  }
#if defined(ENKRIPSI_WITH_DIALOG)
  std::string why;
  const std::int32_t result =
      dialog::MsgAll(*text, caption.value_or(""), o.icon, o.style, o.buttons & 0xFF, &why);
  if (result == 0 && !why.empty()) return Fail("cannot show the dialog: " + why);
  std::printf("%d\n", static_cast<int>(result));
  return 0;
#else
  return Fail("this build has no dialog");
#endif
}

std::uint64_t InputSize(std::FILE* f) {
  struct stat st {};
  if (fstat(ENKRIPSI_FILENO(f), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG) {
    return static_cast<std::uint64_t>(st.st_size);
  }
  return 0;
}

// --input-file: the whole file is one text, streamed through in pieces so that memory stays
// bounded however large it is. A decrypted file loses one trailing LF or CRLF first.
int CryptFile(std::string_view key, bool encrypt, const std::string& path, std::FILE* out,
              bool line_end, bool progress) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return Fail("cannot read " + path);
  TextOptions text;
  text.input = encrypt ? TextInput::kWhole : TextInput::kWholeLessOneLineEnd;
  text.line_end = line_end;
  text.name = path;
  text.progress = progress;
  text.total_bytes = InputSize(in);
  int rc = 1;
  try {
    rc = RunText(in, out, *MakeTextWorker(key, encrypt), text);
  } catch (const std::exception& e) {
    rc = Fail(e.what());
  }
  std::fclose(in);
  return rc;
}

// The key text as the tool holds it; overwritten when the run ends.
struct KeyText {
  std::string bytes;
  ~KeyText() { SecureWipe(bytes.data(), bytes.size()); }
};

int Crypt(const Options& o, bool encrypt) {
  KeyText key_holder;
  std::string& key = key_holder.bytes;
  if (o.key_file) {
    if (!ReadFile(*o.key_file, key)) return Fail("cannot read the key file " + *o.key_file);
    StripOneLineEnd(key);
  } else if (const std::string* configured = entry::ProcessKeyText()) {
    key = *configured;
  } else {
    return Fail(kNoKeyText);
  }

  const bool raw_output = !encrypt && o.output_file;  // one decrypted text, bytes as they are
  std::vector<std::string> texts = o.args;
  if (o.input_file && !texts.empty()) {
    return Fail("--input-file and arguments exclude each other", 2);
  }

  Output output;
  if (!output.Open(o.output_file)) return Fail("cannot write " + *o.output_file);
  const bool progress = ENKRIPSI_ISATTY(ENKRIPSI_FILENO(stderr)) != 0;
  if (o.input_file) {
    const int rc = CryptFile(key, encrypt, *o.input_file, output.get(), !raw_output, progress);
    if (rc != 0) return rc;
    if (!output.Finish()) return Fail("error writing the output");
    return 0;
  }
  const bool from_stdin = texts.empty();
#if defined(_WIN32)
  if (from_stdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
  if (from_stdin && !raw_output) {
    BatchOptions batch;
    batch.jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    batch.progress = progress;
    batch.total_bytes = InputSize(stdin);
    const int rc = RunBatch(
        stdin, output.get(), [&key, encrypt] { return MakeTextWorker(key, encrypt); }, batch);
    if (rc != 0) return rc;
    if (!output.Finish()) return Fail("error writing the output");
    return 0;
  }
  try {
    if (from_stdin) {
      // Exactly one line of standard input for a raw output file, streamed through.
      TextOptions text;
      text.input = TextInput::kOneLine;
      text.line_end = false;
      text.name = "text 1";
      const int rc = RunText(stdin, output.get(), *MakeTextWorker(key, encrypt), text);
      if (rc == 2) return Fail("--output-file with decrypt takes exactly one text", 2);
      if (rc != 0) return rc;
      if (!output.Finish()) return Fail("error writing the output");
      return 0;
    }
    if (raw_output && texts.size() != 1) {
      return Fail("--output-file with decrypt takes exactly one text", 2);
    }
    TextCipher cipher(key);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string out;
      try {
        out = encrypt ? cipher.Encrypt(texts[i]) : cipher.Decrypt(texts[i]);
      } catch (const NotBase64Error& e) {
        return Fail("text " + std::to_string(i + 1) + ": " + e.what());
      }
      if (!raw_output) out += '\n';
      if (std::fwrite(out.data(), 1, out.size(), output.get()) != out.size()) {
        return Fail(std::string("error writing the output: ") + std::strerror(errno));
      }
    }
  } catch (const std::exception& e) {  // the key cannot be derived: out of memory
    return Fail(e.what());
  }
  if (!output.Finish()) return Fail("error writing the output");
  return 0;
}

int Main(int argc, char** argv) {
  Options o;
  if (auto done = Parse(argc, argv, o)) return *done;
  if (o.command == "encrypt") return Crypt(o, true);
  if (o.command == "decrypt") return Crypt(o, false);
  if (o.command == "selftest")
    return o.args.empty() ? SelfTest() : Fail("selftest takes no arguments", 2);
  if (o.command == "dialog") return Dialog(o);
  return Fail("unknown command: " + o.command + " (see --help)", 2);
}

}  // namespace
}  // namespace enkripsi::tool

int main(int argc, char** argv) { return enkripsi::tool::Main(argc, argv); }
