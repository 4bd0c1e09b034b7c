// SPDX-License-Identifier: BSD-2-Clause
#include "platform/secret_file.h"

#include "readable_file.h"

namespace enk::platform {
namespace {

Status CannotRead(StatusCode code, const std::string& shown, const std::string& reason) {
  return {code, "cannot read " + shown + ": " + reason};
}

Status TooLarge(const std::string& shown, std::size_t limit) {
  return CannotRead(StatusCode::kUnusable, shown,
                    "larger than " + std::to_string(limit) + " bytes");
}

// The rest of what file gives, up to its end, into content.
Status ReadAll(ReadableFile& file, std::size_t limit, SecretString& content,
               const std::string& shown) {
  // One block of the largest size, allocated before the first byte arrives: a block that grew
  // would be freed with part of the secret in it (wiped, but better never written), and one
  // byte more than the limit tells a file that grew meanwhile, or a stream that is too long.
  content.resize(limit + 1);
  std::size_t got = 0;
  std::error_code error;
  while (got < content.size()) {
    std::size_t n = 0;
    if ((error = file.Read(content.data() + got, content.size() - got, n))) break;
    if (n == 0) break;
    got += n;
  }
  if (error || got > limit) {
    content.clear();
    return error ? CannotRead(StatusCode::kIo, shown, error.message()) : TooLarge(shown, limit);
  }
  content.resize(got);
  return {};
}

}  // namespace

const char* Describe(FileKind kind) noexcept {
  switch (kind) {
    case FileKind::kRegular:
      return "a regular file";
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kUnknown:
      break;
  }
  return "a file";
}

Status ReadSecretFile(const std::filesystem::path& path, std::size_t limit, SecretString& content,
                      const std::string& shown, FileKind* kind) {
  content.clear();
  FileKind found = FileKind::kUnknown;
  std::uint64_t size = 0;
  ReadableFile file;
  const std::error_code error = file.Open(path, found, size);
  if (kind) *kind = found;
  if (error) {
    return CannotRead(ReadableFile::Missing(error) ? StatusCode::kNotFound : StatusCode::kIo, shown,
                      error.message());
  }
  if (found != FileKind::kRegular) {
    return CannotRead(StatusCode::kUnusable, shown,
                      std::string("not a regular file (") + Describe(found) + ")");
  }
  if (size > limit) return TooLarge(shown, limit);
  return ReadAll(file, limit, content, shown);
}

Status ReadSecretDescriptor(int descriptor, std::size_t limit, SecretString& content,
                            const std::string& shown) {
  content.clear();
  ReadableFile file;
  if (const std::error_code error = file.Borrow(descriptor)) {
    return CannotRead(StatusCode::kIo, shown, error.message());
  }
  return ReadAll(file, limit, content, shown);
}

}  // namespace enk::platform
