// Where the tool's output goes: standard output, or a named file that appears whole or not at
// all. A regular file (or a new one) is replaced, never written into: the output goes to a file
// of its own in the real file's folder (symbolic links followed), with that file's permission
// bits and, where allowed, its owner and group; Commit flushes it to the disk and renames it
// over the file. Every other way out (a failure, an exception, a signal) leaves the old file as
// it was and no temporary behind.
//
// On Linux the output's file has no name until Commit gives it one (O_TMPFILE), so even SIGKILL
// leaves nothing; where the file system has no unnamed files, a named temporary beside the
// target is removed on every failure and on each signal that would end the tool. The folder is
// held open, so that renaming it mid-run moves the result with it. Devices, FIFOs and sockets
// are written in place, never replaced, and so is a file named through one of our descriptors
// (/dev/stdout, /dev/fd/N), which is already open.
#pragma once

#include <cstdio>
#include <string>

namespace enk::tool {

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
  bool OpenInFolder(const std::string& name, std::string& error);  // name in folder_ (POSIX)
  bool Take(int fd, std::string& error);  // takes fd (-1: open failed, errno says why)
  bool CloseFile(bool ok);  // closes a file of ours: ok and the close's, errno from the first
  bool PutInPlace();        // the closed temporary renamed over the target; errno on failure
  void Discard() noexcept;

  std::FILE* file_ = nullptr;
  bool owned_ = false;  // file_ is ours to close (not standard output)
  std::string shown_;   // the path as the user gave it, for messages
  // The target's folder, held open so that every later step is relative to it (POSIX; -1 on
  // Windows, where target_ and temporary_ are whole paths).
  int folder_ = -1;
  std::string target_;     // the real file that the temporary replaces; empty when in place
  std::string temporary_;  // the temporary's name while it has one
  bool unnamed_ = false;   // the temporary has no name yet (POSIX)
};

}  // namespace enk::tool
