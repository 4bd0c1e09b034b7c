// Where the tool's output goes: standard output, or a named file that appears whole or not at
// all. A regular file (or a new one) is written to a temporary created exclusively beside the
// real file (symbolic links followed), with that file's mode and, where allowed, its owner and
// group; Commit flushes it to the disk and renames it over the file. Every other way out (a
// failure, an exception, SIGINT, SIGTERM or SIGHUP) removes the temporary and leaves the old
// file as it was. Devices, FIFOs and sockets are written in place, never replaced, and so is a
// file named through one of our descriptors (/dev/stdout, /dev/fd/N), which is already open.
#pragma once

#include <cstdio>
#include <string>

namespace enkripsi::tool {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes an uncommitted temporary
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Standard output for "-" (or when the tool was given no file), else the named file. On
  // failure returns false with "cannot write PATH: REASON" in error.
  bool OpenStandardOutput();
  bool Open(const std::string& path, std::string& error);

  std::FILE* get() const noexcept { return file_; }

  // Call once the run has succeeded: everything reaches the file (flushed, and for a file of
  // its own synced and renamed into place). False with the reason in error if it did not.
  bool Commit(std::string& error);

 private:
  bool OpenInPlace(int fd, std::string& error);  // takes fd (-1: open failed, errno says why)
  void Discard() noexcept;

  std::FILE* file_ = nullptr;
  bool owned_ = false;     // file_ is ours to close (not standard output)
  std::string shown_;      // the path as the user gave it, for messages
  std::string target_;     // the real file that the temporary replaces; empty when in place
  std::string temporary_;  // the temporary beside target_, while it exists
};

}  // namespace enkripsi::tool
