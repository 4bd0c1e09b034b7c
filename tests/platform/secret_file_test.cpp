// SPDX-License-Identifier: BSD-2-Clause
// ReadSecretFile against what can stand at a path: it reads a regular file of at most the
// limit, and refuses everything else at once with the file's name and the reason.
#include "platform/secret_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/platform/scratch_folder.h"

namespace enk::platform {
namespace {

namespace fs = std::filesystem;

// The refusal messages expected below spell this number out as "larger than 100 bytes", so the two
// must change together.
constexpr std::size_t kLimit = 100;

class SecretFileTest : public test::ScratchFolderTest {};

TEST_F(SecretFileTest, ARegularFileIsReadWhole) {
  using namespace std::string_literals;
  // The s suffix keeps the zero byte inside the third text, 6 bytes in all; as a plain literal it
  // would end after "a". The last text is exactly kLimit bytes long, the largest size still
  // accepted.
  const std::string cases[] = {"", "key\n", "a\0b\xff\r\n"s, std::string(kLimit, 's')};
  for (const std::string& content : cases) {
    // Starting with old content shows that a read replaces it, which matters most for the empty
    // file: the result must be empty, not "left over".
    SecretString read("left over");
    FileKind kind = FileKind::kUnknown;
    const Status status = ReadSecretFile(Write("secret", content), kLimit, read, "it", &kind);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(std::string(read), content);
    EXPECT_EQ(kind, FileKind::kRegular);
  }
}

TEST_F(SecretFileTest, WhatIsNoRegularFileOfTheLimitIsRefusedAtOnce) {
  fs::create_directories(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);  // nobody writes: a blocking open hangs
  // The link is followed, so the kind reported is that of the device behind it, one whose content
  // never ends.
  fs::create_symlink("/dev/zero", dir_ / "endless");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "socket").string();
  // Strictly less, because the copy below also takes the terminating zero and sun_path has to hold
  // both.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket's entry in the folder; no listen is needed for that.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The calls to Write in this table run while it is built, so those files exist before the first
  // case is tried. The large one is kLimit + 1 = 101 bytes, one more than is accepted.
  const struct {
    fs::path path;
    StatusCode code;
    FileKind kind;
    std::string reason;
  } cases[] = {
      {dir_ / "missing", StatusCode::kNotFound, FileKind::kUnknown, "No such file or directory"},
      {dir_ / "no folder" / "secret", StatusCode::kNotFound, FileKind::kUnknown,
       "No such file or directory"},
      {Write("file", "x") / "secret", StatusCode::kNotFound, FileKind::kUnknown, "Not a directory"},
      {dir_ / "folder", StatusCode::kUnusable, FileKind::kFolder, "not a regular file (a folder)"},
      {dir_ / "fifo", StatusCode::kUnusable, FileKind::kFifo, "not a regular file (a FIFO)"},
      {dir_ / "endless", StatusCode::kUnusable, FileKind::kDevice, "not a regular file (a device)"},
      {dir_ / "socket", StatusCode::kUnusable, FileKind::kSocket, "not a regular file (a socket)"},
      {Write("large", std::string(kLimit + 1, 's')), StatusCode::kUnusable, FileKind::kRegular,
       "larger than 100 bytes"},
      // Its size says 0, its content is larger: the reading itself holds to the limit.
      {"/proc/self/maps", StatusCode::kUnusable, FileKind::kRegular, "larger than 100 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    SecretString read("left over");
    // Set to a kind that the missing paths must not report, so kUnknown there has to come from the
    // call itself.
    FileKind kind = FileKind::kRegular;
    const Status status =
        ReadSecretFile(c.path, kLimit, read, "the file " + c.path.string(), &kind);
    EXPECT_EQ(status.code(), c.code);
    // The fourth argument is put into the message as it stands, between "cannot read " and the
    // reason.
    EXPECT_EQ(status.message(), "cannot read the file " + c.path.string() + ": " + c.reason);
    EXPECT_EQ(kind, c.kind);
    // A refusal also clears what the string held before, so no caller can take the old text for
    // the file's.
    EXPECT_TRUE(read.empty());
  }
  ::close(listener);
}

TEST_F(SecretFileTest, AFileThatMayNotBeReadSaysTheSystemsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const fs::path path = Write("secret", "key");
  // Only the file loses its permissions. Removing it at the end depends on those of the folder, so
  // the clean-up still works.
  fs::permissions(path, fs::perms::none);
  SecretString read;
  const Status status = ReadSecretFile(path, kLimit, read, "it");
  EXPECT_EQ(status.code(), StatusCode::kIo);
  EXPECT_EQ(status.message(), "cannot read it: Permission denied");
}

}  // namespace
}  // namespace enk::platform
