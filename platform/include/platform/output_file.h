// SPDX-License-Identifier: BSD-2-Clause
// Where a program's output goes: standard output, or a named file that appears whole or not at
// all. A regular file (or a new one) is replaced, never written into: the output goes to a file
// of its own in the real file's folder (symbolic links followed), with that file's permission
// bits and, where allowed, its owner and group; Commit flushes it to the disk and renames it
// over the file. Every other way out (a failure, an exception, a signal) leaves the old file as
// it was and no temporary behind.
//
// On Linux the output's file has no name until Commit gives it one (O_TMPFILE), so even SIGKILL
// leaves nothing; where the file system has no unnamed files, a named temporary beside the
// target is removed on every failure and on each signal that would end the program. The folder
// is held open, so that renaming it mid-run moves the result with it. Devices, FIFOs and
// sockets are written in place, never replaced, and so is a file named through one of our
// descriptors (/dev/stdout, /dev/fd/N), which is already open; a name of a standard descriptor
// that the program was started without (platform/std_streams.h) is refused.
//
// posix/output_file.cpp and win32/output_file.cpp hold the two systems' ways, output_file.cpp
// what they share.
#pragma once

#include <cstdio>
#include <string>

#include "platform/status.h"

namespace enk::platform {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes an uncommitted temporary
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Standard output, in binary mode where the system has another.
  void OpenStandardOutput();
  // The named file, or standard output for "-". On failure kIo with "cannot write PATH:
  // REASON", PATH as the caller gave it.
  Status Open(const std::string& path);

  std::FILE* get() const noexcept { return file_; }

  // Call once the run has succeeded: everything reaches the file (flushed, and for a file of
  // its own synced and renamed into place). On failure kIo with "cannot write PATH: REASON"
  // ("standard output" for PATH), and no temporary is left.
  Status Commit();

 private:
  Status OpenNamed(const std::string& path);     // a name of a file, not "-" or empty
  Status OpenInFolder(const std::string& name);  // name in folder_ (POSIX)
  Status Take(int fd);                           // takes fd (-1: open failed, errno says why)
  Status CannotWrite() const;                    // "cannot write PATH: " and errno's text
  bool CloseFile(bool ok);  // closes a file of ours: ok and the close's, errno from the first
  Status CommitFailed();    // the failure of Commit (errno says why), with nothing left behind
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

}  // namespace enk::platform
