// SPDX-License-Identifier: BSD-2-Clause
// enkripsi: the command-line tool. Every line it prints is what the enkripsi export returns for
// the same text under the same key text.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/rekey.h"
#include "crypto/text_cipher.h"
#include "keytext/key_text.h"
#include "platform/output_file.h"
#include "platform/secret.h"
#include "platform/secret_file.h"
#include "platform/status.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"
#include "tool/dialog_command.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "tool/output_stream.h"
#include "tool/pipeline.h"
#include "tool/text_run.h"
#include "tool/text_workers.h"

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

// Every way to configure one, in the order the sources are read.
std::string NoKeyText() {
  std::string s =
      "no key text configured: give --key-file FILE, --key-fd N or --ini FILE, set "
      "ENKRIPSI_KEY_TEXT or ENKRIPSI_KEY_FILE, or put a line KeyText=<key text> into "
      "enkripsi.ini beside this program";
  if (const std::string_view system = keytext::SystemIniPath(); !system.empty()) {
    s.append(" or into ").append(system);
  }
  return s;
}

// A raw output holds one text's bytes as they are, with nothing to tell two texts apart.
constexpr const char* kOneText = "decrypt with --raw or --output-file takes exactly one text";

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

// Standard input as the bytes it holds: Windows would otherwise translate line ends.
std::FILE* BinaryStandardInput() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  return stdin;
}

// A bar on standard error helps only where someone watches it, and must not mix into the
// output on the same terminal.
bool ProgressByDefault(bool output_to_stdout) {
  return platform::IsTerminal(stderr) &&
         !(output_to_stdout && platform::SameTerminal(stdout, stderr));
}

// A key file that holds a KeyText= line is an ini file given by mistake: its whole content would
// become the key text, and every text made under it unreadable under the configured one.
Status KeyFile(const std::string& path, const char* advice, SecretString& key) {
  if (Status read = keytext::ReadKeyFile(path, key); !read) return read;
  if (keytext::KeyTextFromIni(key)) {
    key.clear();
    return {StatusCode::kUnusable,
            "the key file " + path + " holds a KeyText= line, as an ini file does: " + advice};
  }
  return {};
}

Status KeyDescriptor(int fd, const char* option, SecretString& key) {
  return keytext::ReadKeyDescriptor(fd, "descriptor " + std::to_string(fd) + " of " + option, key);
}

// --ini FILE: the key text of the first KeyText= line, as the library reads enkripsi.ini.
Status IniFile(const std::string& path, SecretString& key) {
  SecretString content;
  const Status read =
      platform::ReadSecretFile(path, keytext::kMaxFileBytes, content, "the ini file " + path);
  if (!read) return read;
  std::optional<SecretString> value = keytext::KeyTextFromIni(content);
  if (!value) return {StatusCode::kUnusable, "the ini file " + path + " holds no KeyText= line"};
  key = std::move(*value);
  return {};
}

// The key text: the one option given for it, else the library's setting.
Status ReadKeyText(const Options& o, SecretString& key) {
  if ((o.key_file ? 1 : 0) + (o.key_fd ? 1 : 0) + (o.ini_file ? 1 : 0) > 1) {
    return {StatusCode::kWrongUse, "--key-file, --key-fd and --ini exclude each other"};
  }
  if (o.key_file) {
    return KeyFile(*o.key_file, ("give it as --ini " + *o.key_file).c_str(), key);
  }
  if (o.key_fd) return KeyDescriptor(*o.key_fd, "--key-fd", key);
  if (o.ini_file) return IniFile(*o.ini_file, key);
  std::string_view configured;
  const Status& setting = keytext::ProcessKeyText(configured);
  // Nothing configured: the tool's own ways come first in the advice.
  if (setting.code() == StatusCode::kNotFound) return {StatusCode::kNotFound, NoKeyText()};
  if (!setting) return setting;
  key.assign(configured);
  return {};
}

Status ReadOldKeyText(const Options& o, SecretString& key) {
  if (o.old_key_file && o.old_key_fd) {
    return {StatusCode::kWrongUse, "--old-key-file and --old-key-fd exclude each other"};
  }
  if (o.old_key_fd) return KeyDescriptor(*o.old_key_fd, "--old-key-fd", key);
  if (!o.old_key_file) {
    return {StatusCode::kWrongUse,
            "rekey wants the old key text: --old-key-file FILE or --old-key-fd N"};
  }
  return KeyFile(*o.old_key_file, "put the old key text alone into a file", key);
}

// One run of encrypt, decrypt or rekey: the key text, and what becomes of the texts.
struct CryptRun {
  std::string_view key;
  bool encrypt;
  const WorkerFactory* rekey = nullptr;  // set: rekey's workers, on Base64 input
  bool raw_output;  // one decrypted text's bytes as they are, without a line end
  bool progress;
  std::FILE* out;
  std::string output_name;  // how messages name the output; empty: standard output
};

std::unique_ptr<LineWorker> MakeWorker(const CryptRun& run) {
  return run.rekey ? (*run.rekey)() : MakeTextWorker(run.key, run.encrypt);
}

// Arguments: one text each, all through one keyed cipher.
Status CryptArguments(const CryptRun& run, const std::vector<std::string>& texts) {
  const OutputStream output(run.out, run.output_name);
  TextCipher cipher(run.key);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string out;
    try {
      out = run.encrypt ? cipher.Encrypt(texts[i]) : cipher.Decrypt(texts[i]);
    } catch (const NotBase64Error& e) {
      // The texts before it must have reached the output: if they did not, that is the
      // failure to report.
      if (Status flushed = output.Flush(); !flushed) return flushed;
      return {StatusCode::kInvalid, "text " + std::to_string(i + 1) + ": " + e.what()};
    }
    if (!run.raw_output) out += '\n';
    if (Status written = output.Write(out); !written) return written;
  }
  return {};
}

// Every line of standard input one text, spread over jobs threads (0: one per core).
Status CryptLines(const CryptRun& run, unsigned jobs) {
  std::FILE* in = BinaryStandardInput();
  BatchOptions batch;
  batch.jobs = jobs ? jobs : std::max(1u, std::thread::hardware_concurrency());
  batch.progress = run.progress;
  batch.total_bytes = InputSize(in);
  batch.output_name = run.output_name;
  // A file or a pipe takes the lines' output a megabyte at a time: with the stream's own few
  // kilobytes, the one writer thread spent more time in write calls than every core in the
  // cipher. Nothing has been written to the stream yet; a terminal keeps its buffering.
  if (!platform::IsTerminal(run.out)) {
    static char buffer[std::size_t{1} << 20];
    std::setvbuf(run.out, buffer, _IOFBF, sizeof buffer);
  }
  return RunBatch(
      in, run.out, [&run] { return MakeWorker(run); }, batch);
}

// Exactly one line of standard input for a raw output, streamed through.
Status CryptOneLine(const CryptRun& run) {
  TextOptions text;
  text.input = TextInput::kOneLine;
  text.line_end = false;
  text.name = "text 1";
  text.not_one_line = kOneText;  // the input's fault: data
  text.output_name = run.output_name;
  return RunText(BinaryStandardInput(), run.out, *MakeWorker(run), text);
}

struct CloseFile {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// --input-file: the whole file ("-": all of standard input) is one text, streamed through in
// pieces so that memory stays bounded however large it is. Line breaks in a Base64 file are
// skipped: Base64 is often kept wrapped in lines.
Status CryptFile(const CryptRun& run, const std::string& path) {
  const bool from_stdin = path == "-";
  std::unique_ptr<std::FILE, CloseFile> file;
  if (!from_stdin) {
    if (platform::NamesClosedDescriptor(path)) {
      errno = EBADF;
      return {StatusCode::kIo, CannotRead(path)};
    }
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) return {StatusCode::kIo, CannotRead(path)};
  }
  std::FILE* in = from_stdin ? BinaryStandardInput() : file.get();
  TextOptions text;
  text.input = run.encrypt && !run.rekey ? TextInput::kWhole : TextInput::kWithoutLineBreaks;
  text.line_end = !run.raw_output;
  text.name = from_stdin ? "standard input" : path;
  text.output_name = run.output_name;
  text.progress = run.progress;
  text.total_bytes = InputSize(in);
  return RunText(in, run.out, *MakeWorker(run), text);
}

// The texts, by the way they come in, through the cipher into the output.
Status CryptTexts(const CryptRun& run, const Options& o) {
  if (o.input_file) return CryptFile(run, *o.input_file);
  if (!o.args.empty()) return CryptArguments(run, o.args);
  if (run.raw_output) return CryptOneLine(run);
  return CryptLines(run, o.jobs);
}

// encrypt and decrypt. The output reaches its file only when every text has gone well.
Status Crypt(const Options& o, bool encrypt) {
  SecretString key;
  if (Status read = ReadKeyText(o, key); !read) return read;

  // One decrypted text, its bytes as they are: asked for, or the file of its own it goes to.
  const bool to_file = o.output_file && *o.output_file != "-";
  const bool raw_output = !encrypt && (o.raw || to_file);
  if (o.input_file && !o.args.empty()) {
    return {StatusCode::kWrongUse, "--input-file and arguments exclude each other"};
  }
  if (raw_output && o.args.size() > 1) return {StatusCode::kWrongUse, kOneText};

  platform::OutputFile output;
  if (!o.output_file) {
    output.OpenStandardOutput();
  } else if (Status opened = output.Open(*o.output_file); !opened) {
    return opened;
  }
  const CryptRun run{.key = key,
                     .encrypt = encrypt,
                     .raw_output = raw_output,
                     .progress = o.progress.value_or(ProgressByDefault(!to_file)),
                     .out = output.get(),
                     .output_name = to_file ? *o.output_file : std::string()};
  try {
    if (Status done = CryptTexts(run, o); !done) return done;
  } catch (const std::exception& e) {  // the key cannot be derived: out of memory
    return StatusOf(e);
  }
  return output.Commit();
}

// rekey: the guard first, then the stored texts as decrypt reads them, into the output as encrypt
// writes it. Nothing reaches the output file unless the guard holds and every text went well.
Status Rekey(const Options& o) {
  if (!o.args.empty()) {
    return {StatusCode::kWrongUse,
            "rekey takes no arguments: the stored texts come from standard input or --input-file"};
  }
  if (!o.verify.empty() && o.no_verify) {
    return {StatusCode::kWrongUse, "--verify and --no-verify exclude each other"};
  }
  if (o.verify.empty() && !o.no_verify) {
    return {StatusCode::kWrongUse,
            "rekey wants --verify STORED:VALUE, a stored text and the value it holds, to check the "
            "old key text (or --no-verify to re-key without that check)"};
  }
  SecretString old_key, new_key;
  if (Status read = ReadOldKeyText(o, old_key); !read) return read;
  if (Status read = ReadKeyText(o, new_key); !read) return read;
  std::vector<KnownText> verify;
  for (const std::string& pair : o.verify) {
    const std::size_t colon = pair.find(':');
    verify.push_back(
        {std::string_view(pair).substr(0, colon), std::string_view(pair).substr(colon + 1)});
  }

  const bool to_file = o.output_file && *o.output_file != "-";
  try {
    // Checked once here, before any output is opened; each worker checks it again as it is made.
    try {
      const TextRekey guard(old_key, new_key, verify);
    } catch (const KeyMismatchError& e) {
      return {StatusCode::kInvalid, std::string(messages::kOldKeyMismatch) +
                                        ": the value of --verify " + std::to_string(e.Index() + 1) +
                                        " does not give its stored text under the old key text"};
    }
    platform::OutputFile output;
    if (!o.output_file) {
      output.OpenStandardOutput();
    } else if (Status opened = output.Open(*o.output_file); !opened) {
      return opened;
    }
    const WorkerFactory workers = [&] { return MakeRekeyWorker(old_key, new_key, verify); };
    const CryptRun run{.key = new_key,
                       .encrypt = false,
                       .rekey = &workers,
                       .raw_output = false,
                       .progress = o.progress.value_or(ProgressByDefault(!to_file)),
                       .out = output.get(),
                       .output_name = to_file ? *o.output_file : std::string()};
    if (Status done = CryptTexts(run, o); !done) return done;
    return output.Commit();
  } catch (const std::exception& e) {  // a key cannot be derived: out of memory
    return StatusOf(e);
  }
}

int Main(int argc, char** argv) {
  Options o;
  if (auto done = ParseCommandLine(argc, argv, o)) return *done;
  if (o.command == "encrypt" || o.command == "decrypt") {
    return Report(Crypt(o, o.command == "encrypt"));
  }
  if (o.command == "rekey") return Report(Rekey(o));
  if (o.command == "selftest") {
    if (!o.args.empty()) return Report({StatusCode::kWrongUse, "selftest takes no arguments"});
    return SelfTest();
  }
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
  return Report(WriteError("", reason));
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
    status = enk::tool::Report(enk::tool::StatusOf(e));
  }
  return enk::tool::FinishStandardOutput(status);
}
