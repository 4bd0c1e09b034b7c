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

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"
#include "crypto/text_cipher.h"
#include "keytext/key_text.h"
#include "platform/output_file.h"
#include "platform/secret.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"
#include "tool/batch.h"
#include "tool/dialog_command.h"
#include "tool/messages.h"
#include "tool/options.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define ENKRIPSI_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define ENKRIPSI_FILENO(f) fileno(f)
#endif

namespace enk::tool {
namespace {

constexpr const char* kNoKeyText =
    "no key text configured: give --key-file FILE, set ENKRIPSI_KEY_TEXT, or put a line "
    "KeyText=<key text> into enkripsi.ini beside this program";

std::string WriteError(int error) {
  return std::string("error writing the output: ") + std::strerror(error);
}

int SelfTest() {
  const bool ice = Ice2::SelfTest();
  const bool sha = Sha512::SelfTest();
  std::printf("ICE2 self-test: %s\n", ice ? "passed" : "FAILED");
  std::printf("SHA-512 self-test: %s\n", sha ? "passed" : "FAILED");
  return ice && sha ? 0 : 1;
}

std::uint64_t InputSize(std::FILE* f) {
  struct stat st {};
  if (fstat(ENKRIPSI_FILENO(f), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG) {
    return static_cast<std::uint64_t>(st.st_size);
  }
  return 0;
}

// --input-file: the whole file ("-": all of standard input) is one text, streamed through in
// pieces so that memory stays bounded however large it is. Line breaks in a Base64 file are
// skipped, as base64 -d does.
int CryptFile(std::string_view key, bool encrypt, const std::string& path, std::FILE* out,
              bool line_end, bool progress) {
  const bool from_stdin = path == "-";
#if defined(_WIN32)
  if (from_stdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
  if (!from_stdin && platform::NamesClosedDescriptor(path)) {
    errno = EBADF;
    return Fail(CannotRead(path));
  }
  std::FILE* in = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) return Fail(CannotRead(path));
  TextOptions text;
  text.input = encrypt ? TextInput::kWhole : TextInput::kWithoutLineBreaks;
  text.line_end = line_end;
  text.name = from_stdin ? "standard input" : path;
  text.progress = progress;
  text.total_bytes = InputSize(in);
  int rc = kFailed;
  try {
    rc = RunText(in, out, *MakeTextWorker(key, encrypt), text);
  } catch (const std::exception& e) {  // the key cannot be derived: out of memory
    rc = Fail(e.what());
  }
  if (!from_stdin) std::fclose(in);
  return rc;
}

// A bar on standard error helps only where someone watches it, and must not mix into the
// output on the same terminal.
bool ProgressByDefault(bool output_to_stdout) {
  return platform::IsTerminal(stderr) &&
         !(output_to_stdout && platform::SameTerminal(stdout, stderr));
}

// The exit status of a run whose output is complete, once it has reached its file.
int Committed(platform::OutputFile& output) {
  const Status committed = output.Commit();
  return committed ? 0 : Fail(committed.message());
}

int Crypt(const Options& o, bool encrypt) {
  SecretString key;
  if (o.key_file) {
    if (const Status read = keytext::ReadKeyFile(*o.key_file, key); !read) {
      return Fail(read.message());
    }
  } else {
    std::string_view configured;
    const Status& setting = keytext::ProcessKeyText(configured);
    // Nothing configured: the tool's own ways come first in the advice.
    if (setting.code() == StatusCode::kNotFound) return Fail(kNoKeyText);
    if (!setting) return Fail(setting.message());
    key.assign(configured);
  }

  // One decrypted text, its bytes as they are: asked for, or the file of its own it goes to.
  const bool to_file = o.output_file && *o.output_file != "-";
  const bool raw_output = !encrypt && (o.raw || to_file);
  std::vector<std::string> texts = o.args;
  if (o.input_file && !texts.empty()) {
    return Fail("--input-file and arguments exclude each other", kWrongUse);
  }
  const char* kOneText = "decrypt with --raw or --output-file takes exactly one text";
  if (raw_output && texts.size() > 1) return Fail(kOneText, kWrongUse);

  platform::OutputFile output;
  if (!o.output_file) {
    output.OpenStandardOutput();
  } else if (const Status opened = output.Open(*o.output_file); !opened) {
    return Fail(opened.message());
  }
  const bool progress = o.progress.value_or(ProgressByDefault(!to_file));
  if (o.input_file) {
    const int rc = CryptFile(key, encrypt, *o.input_file, output.get(), !raw_output, progress);
    if (rc != 0) return rc;
    return Committed(output);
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
    return Committed(output);
  }
  try {
    if (from_stdin) {
      // Exactly one line of standard input for a raw output, streamed through.
      TextOptions text;
      text.input = TextInput::kOneLine;
      text.line_end = false;
      text.name = "text 1";
      text.not_one_line = kOneText;  // the input's fault: data
      const int rc = RunText(stdin, output.get(), *MakeTextWorker(key, encrypt), text);
      if (rc != 0) return rc;
      return Committed(output);
    }
    TextCipher cipher(key);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string out;
      try {
        out = encrypt ? cipher.Encrypt(texts[i]) : cipher.Decrypt(texts[i]);
      } catch (const NotBase64Error& e) {
        // The texts before it must have reached the output: if they did not, that is the
        // failure to report.
        if (std::fflush(output.get()) != 0) return Fail(WriteError(errno));
        return Fail("text " + std::to_string(i + 1) + ": " + e.what());
      }
      if (!raw_output) out += '\n';
      if (std::fwrite(out.data(), 1, out.size(), output.get()) != out.size()) {
        return Fail(WriteError(errno));
      }
    }
  } catch (const std::exception& e) {  // the key cannot be derived: out of memory
    return Fail(e.what());
  }
  return Committed(output);
}

int Main(int argc, char** argv) {
  Options o;
  if (auto done = ParseCommandLine(argc, argv, o)) return *done;
  if (o.command == "encrypt") return Crypt(o, true);
  if (o.command == "decrypt") return Crypt(o, false);
  if (o.command == "selftest")
    return o.args.empty() ? SelfTest() : Fail("selftest takes no arguments", kWrongUse);
  return RunDialog(o);
}

// Whatever a command printed (help, a version, a result) has reached standard output only once
// it is flushed and closed: a full disk or a closed descriptor is a failure there too. A run
// that failed already has said why; its status stands.
int FinishStandardOutput(int status) {
  errno = 0;
  bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  int reason = errno;
  if (std::fclose(stdout) != 0 && written) {
    written = false;
    reason = errno;
  }
  if (written || status != 0) return status;
  return Fail(std::string("error writing standard output: ") +
              std::strerror(reason != 0 ? reason : EIO));
}

}  // namespace
}  // namespace enk::tool

int main(int argc, char** argv) {
  enk::platform::ReserveStandardDescriptors();
  // A failure no command caught (out of memory, say) still ends with a message and status 1,
  // after the destructors have removed any temporary output.
  int status = enk::tool::kFailed;
  try {
    status = enk::tool::Main(argc, argv);
  } catch (const std::exception& e) {
    status = enk::tool::Fail(e.what());
  }
  return enk::tool::FinishStandardOutput(status);
}
