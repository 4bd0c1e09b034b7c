// SPDX-License-Identifier: BSD-2-Clause
// ReadableFile on Windows: CreateFileW, which never waits on what it opens, sharing the file
// with writers and with its removal; a folder cannot be opened this way and is told by its
// attributes, anything that is no disk file (a console, NUL, a pipe) is a device.
#include "readable_file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

namespace enk::platform {
namespace {

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ReadableFile::~ReadableFile() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE && owned_) CloseHandle(AsHandle(handle_));
}

std::error_code ReadableFile::Open(const std::filesystem::path& path, FileKind& kind,
                                   std::uint64_t& size) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const std::error_code error = LastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return error;
    }
    kind = FileKind::kFolder;
    return {};
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  if (GetFileType(file) != FILE_TYPE_DISK) {
    kind = FileKind::kDevice;
    return {};
  }
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(file, &n)) return LastError();
  kind = FileKind::kRegular;
  size = static_cast<std::uint64_t>(n.QuadPart);
  return {};
}

std::error_code ReadableFile::Borrow(int descriptor) {
  // The C runtime's descriptor stands for a HANDLE, read as it is: no text-mode translation.
  const intptr_t handle = descriptor < 0 ? -1 : _get_osfhandle(descriptor);
  if (AsHandle(handle) == INVALID_HANDLE_VALUE) return {EBADF, std::generic_category()};
  handle_ = handle;
  owned_ = false;
  return {};
}

std::error_code ReadableFile::Read(char* into, std::size_t room, std::size_t& got) {
  DWORD n = 0;
  const DWORD asked = room > MAXDWORD ? MAXDWORD : static_cast<DWORD>(room);
  if (!ReadFile(AsHandle(handle_), into, asked, &n, nullptr)) {
    // A pipe whose writer has closed its end is at its end, not broken.
    if (GetLastError() != ERROR_BROKEN_PIPE) return LastError();
    n = 0;
  }
  got = n;
  return {};
}

bool ReadableFile::Missing(const std::error_code& error) noexcept {
  return error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND;
}

}  // namespace enk::platform
