// SPDX-License-Identifier: BSD-2-Clause
#include "messages.h"

#include <cerrno>
#include <cstring>

#include "keytext/key_text.h"

namespace enk::keytext::messages {
namespace {

using platform::FileKind;

// Builds the texts and status codes that report a missing or unusable key-text setting. Each
// function is stateless and turns paths, a failed read's status and the kind of file found into
// one message. Failures of the setting as a whole begin with the shared prefix below, while
// KeyFileUnusable leaves it out, so that KeyFileVariableUnusable can put it in front exactly once.
constexpr const char* kNotConfigured = "KeyText is not configured: ";

Status Unusable(StatusCode code, const std::filesystem::path& ini_path, const std::string& why) {
  return {code, kNotConfigured + IniShown(ini_path) + " " + why};
}

}  // namespace

std::string IniShown(const std::filesystem::path& ini_path) {
  try {
    // The conversion to the narrow encoding can throw, and a message about a failure must not fail
    // over the path it names.
    return ini_path.string();
  } catch (...) {
    return kIniFileName;
  }
}

Status NotConfigured(const std::filesystem::path& module_ini,
                     const std::filesystem::path& system_ini) {
  std::string s(kNotConfigured);
  s.append("set the environment variable ").append(kVariable);
  s.append(", or ").append(kFileVariable).append(" to a file that holds it");
  s.append(", or put a line KeyText=<key text> into ");
  // The explicit std::string gives both branches of the conditional the same type.
  s.append(module_ini.empty() ? std::string(kIniFileName) + " beside the library file"
                              : IniShown(module_ini));
  if (!system_ini.empty()) s.append(" or ").append(IniShown(system_ini));
  return {StatusCode::kNotFound, s};
}

Status KeyFileVariableEmpty() {
  return {StatusCode::kUnusable, std::string(kNotConfigured) + kFileVariable +
                                     " is set but empty: set it to the key file's path, or "
                                     "unset it"};
}

Status KeyFileVariableUnusable(const Status& read) {
  // The file was asked for: even a missing one is no "nothing configured".
  const StatusCode code = read.code() == StatusCode::kNotFound ? StatusCode::kIo : read.code();
  return {code, kNotConfigured + std::string(kFileVariable) + ": " + read.message()};
}

Status IniUnusable(const std::filesystem::path& ini_path, const Status& read, FileKind kind) {
  // Any other code comes with a message that already tells the reason, so only the prefix is
  // added. kUnusable alone needs kind to tell a wrong file type from an oversized file.
  if (read.code() != StatusCode::kUnusable) return {read.code(), kNotConfigured + read.message()};
  if (kind != FileKind::kRegular) {
    return Unusable(read.code(), ini_path,
                    std::string("is not a regular file (") + platform::Describe(kind) + ")");
  }
  // A regular file that is still kUnusable is reported as over the size limit.
  return Unusable(
      read.code(), ini_path,
      "is larger than " + std::to_string(kMaxFileBytes) + " bytes: too large for a key-text file");
}

Status NoKeyTextLine(const std::filesystem::path& ini_path) {
  return Unusable(StatusCode::kUnusable, ini_path, "has no KeyText= line");
}

std::string KeyFileShown(const std::string& path) { return "the key file " + path; }

Status KeyFileUnusable(const std::string& path, const Status& read, FileKind kind) {
  // Passed on unchanged, code and message alike.
  if (read.code() != StatusCode::kUnusable) return read;
  std::string reason;
  if (kind == FileKind::kFolder) {
    // A folder gets the system's own wording for EISDIR.
    reason = std::strerror(EISDIR);
  } else if (kind != FileKind::kRegular) {
    reason = "not a regular file";
  } else {
    // The shift turns bytes into whole KiB, rounding down: 65536 would show as 64.
    reason.append("larger than ")
        .append(std::to_string(kMaxFileBytes >> 10))
        .append(" KiB, which no key text needs");
  }
  return {read.code(), "cannot read " + KeyFileShown(path) + ": " + reason};
}

}  // namespace enk::keytext::messages
