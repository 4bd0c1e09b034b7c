// How the tool reports trouble: "enkripsi: " and one line on standard error. A message about a
// file names the file and the system's reason, as the other command-line tools do.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace enk::tool {

// Exit statuses: 0 success, 1 a failure (data, files, memory), 2 wrong use.
inline constexpr int kFailed = 1;
inline constexpr int kWrongUse = 2;

inline int Fail(const std::string& message, int status = kFailed) {
  std::fprintf(stderr, "enkripsi: %s\n", message.c_str());
  return status;
}

// "WHAT PATH: REASON", the reason being errno's text as it stands.
inline std::string FileError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}
inline std::string CannotRead(const std::string& path) { return FileError("cannot read", path); }
inline std::string CannotWrite(const std::string& path) { return FileError("cannot write", path); }

}  // namespace enk::tool
